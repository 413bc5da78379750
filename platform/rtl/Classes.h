#pragma once
// The component model: objects, persistent objects, components with an owner that frees what
// it owns, lists, and component streaming from the text form of a form description.
//
// Streaming in short:
//   1. Describe each class once, at start-up, with its published properties, events, methods
//      and fields (inherited by the classes described below it):
//        DescribeClass<TLabel, TGraphicControl>("TLabel")
//            .Property("Caption", [](TLabel& o, const TValue& v) { o.SetCaption(v.AsString()); })
//            .Property("Font.Color", [](TLabel& o, const TValue& v) { ... })
//            .Event("OnClick", &TLabel::OnClick);
//        DescribeClass<Tfrmmain, TForm>("Tfrmmain")
//            .Field("Image1", &Tfrmmain::Image1)
//            .Method("FormCreate", &Tfrmmain::FormCreate);
//   2. Register the classes that descriptions may create by name: RegisterClass<TLabel>().
//   3. Read: ReadComponentRes(text, root) sets the root's properties and creates its children.
// Describe and register from an explicit start-up function: static initialisers in a static
// library are dropped by the linker when nothing else in their file is referenced.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

DECLARE_EXCEPTION(EComponentError, Exception);
DECLARE_EXCEPTION(EParserError, Exception);
DECLARE_EXCEPTION(EClassNotFound, EStreamError);
DECLARE_EXCEPTION(EMethodNotFound, EStreamError);

inline constexpr const char* SInvalidPropertyValue = "Invalid property value";
inline constexpr const char* SAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* SDuplicateName = "A component named %s already exists";
inline constexpr const char* SInvalidName = "'%s' is not a valid component name";
inline constexpr const char* SClassNotFound = "Class %s not found";

class TObject
{
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    // The name given to DescribeClass for this object's own class, else its C++ type name
    // without namespaces.
    std::string ClassName() const;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TFiler;

class TPersistent : public TObject
{
public:
    // Copies Source into this object. The default hands over to Source->AssignTo, whose
    // default raises EConvertError "Cannot assign a %s to a %s" (source "nil" when null).
    virtual void Assign(TPersistent* Source);
    // Extra properties streamed beside the published ones (Filer->DefineBinaryProperty).
    virtual void DefineProperties(TFiler* Filer) {}

protected:
    virtual void AssignTo(TPersistent* Dest);
};

enum TOperation
{
    opInsert,
    opRemove
};

using TComponentState = unsigned;
inline constexpr TComponentState csLoading = 1u << 0;
inline constexpr TComponentState csReading = 1u << 1;
inline constexpr TComponentState csWriting = 1u << 2;
inline constexpr TComponentState csDestroying = 1u << 3;
inline constexpr TComponentState csDesigning = 1u << 4;

class TComponent;
using TGetChildProc = std::function<void(TComponent* Child)>;

// A component is owned by its owner, which frees it (last inserted first) when the owner is
// freed; a component freed on its own leaves its owner's list. Derived destructors run before
// the owned components are freed by ~TComponent; a destructor that needs its owned components
// gone (or csDestroying set) first calls Destroying() and DestroyComponents() itself.
class TComponent : public TPersistent
{
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    // A valid identifier (or empty), unique among the owner's components ignoring letter case;
    // else EComponentError.
    void SetName(const std::string& NewName);
    int Tag = 0;

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // EListError "List index out of bounds (%d)" outside 0..ComponentCount-1.
    TComponent* Components(int Index) const;
    int ComponentIndex() const;
    // The owned component of that name (letter case ignored), or null.
    TComponent* FindComponent(std::string_view AName) const;

    TComponentState ComponentState() const { return FComponentState; }
    bool InState(TComponentState Flags) const { return (FComponentState & Flags) != 0; }
    void SetDesigning(bool Value);

    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    // Tells this component with Notification(AComponent, opRemove) when AComponent is freed
    // (and AComponent when this one is).
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);
    // Frees every owned component, the last inserted first.
    void DestroyComponents();
    // Sets csDestroying on this component and on everything it owns.
    void Destroying();

    // Called on every component of a description once all are read and references resolved;
    // the default clears csLoading.
    virtual void Loaded();
    // opInsert / opRemove of AComponent into / from the owner's list, passed on to every owned
    // component; opRemove also when a free-notified component goes.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // The reader calls it with the enclosing component of a child in a description.
    virtual void SetParentComponent(TComponent* Value) {}
    virtual TComponent* GetParentComponent() const { return nullptr; }
    // The writer's children of this component; the default has none.
    virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root) {}
    // Owner of children read inside this component; null gives them to the root being read.
    virtual TComponent* GetChildOwner() { return nullptr; }

protected:
    void SetState(TComponentState Flags) { FComponentState |= Flags; }
    void ClearState(TComponentState Flags) { FComponentState &= ~Flags; }

private:
    friend class TReader;
    friend class TWriter;

    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState = 0;
};

// A list with the class library's index check: EListError "List index out of bounds (%d)".
template <typename T> class TList
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    T Items(int Index) const
    {
        Check(Index);
        return FItems[static_cast<size_t>(Index)];
    }
    void SetItems(int Index, T Item)
    {
        Check(Index);
        FItems[static_cast<size_t>(Index)] = Item;
    }
    T operator[](int Index) const { return Items(Index); }
    int Add(T Item)
    {
        FItems.push_back(Item);
        return Count() - 1;
    }
    void Insert(int Index, T Item)
    {
        if (Index != Count())
            Check(Index);
        FItems.insert(FItems.begin() + Index, Item);
    }
    void Delete(int Index)
    {
        Check(Index);
        FItems.erase(FItems.begin() + Index);
    }
    int IndexOf(const T& Item) const
    {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i] == Item)
                return static_cast<int>(i);
        return -1;
    }
    // Removes the first occurrence; returns its former index or -1.
    int Remove(const T& Item)
    {
        int i = IndexOf(Item);
        if (i >= 0)
            FItems.erase(FItems.begin() + i);
        return i;
    }
    T First() const { return Items(0); }
    T Last() const { return Items(Count() - 1); }
    void Clear() { FItems.clear(); }
    void SetCapacity(int Capacity) { FItems.reserve(static_cast<size_t>(Capacity)); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    void Check(int Index) const
    {
        if (Index < 0 || Index >= Count())
            throw EListError(Format(SListIndexError, {Index}));
    }
    std::vector<T> FItems;
};

// A list of UTF-8 strings; IndexOf ignores ASCII letter case. OnChange after every change.
class TStringList : public TPersistent
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    const std::string& Strings(int Index) const;
    void SetStrings(int Index, const std::string& S);
    const std::string& operator[](int Index) const { return Strings(Index); }
    int Add(const std::string& S);
    void Insert(int Index, const std::string& S);
    void Delete(int Index);
    void Clear();
    int IndexOf(std::string_view S) const;
    // The items, each followed by a line break; SetText splits at "\n" (a "\r" before it
    // dropped).
    std::string Text() const;
    void SetText(std::string_view Text);
    void Assign(TPersistent* Source) override;
    void Assign(const std::vector<std::string>& Items);
    const std::vector<std::string>& Items() const { return FItems; }

    TNotifyEvent OnChange;

private:
    void Check(int Index) const;
    void Changed();
    std::vector<std::string> FItems;
};

// ---- Component streaming ----

// A value read from a description.
class TValue
{
public:
    enum TKind
    {
        vkNil,     // nil
        vkInteger, // 12, -3, $FF
        vkFloat,   // 1.5, 2E3
        vkBoolean, // True, False
        vkIdent,   // alClient, FormCreate
        vkString,  // 'text'#1234 (UTF-8)
        vkSet,     // [fsBold, fsItalic]
        vkList,    // ('a' 'b')
        vkBinary   // {0A1B}
    };

    TKind Kind = vkNil;
    int64_t Integer = 0;
    double Float = 0;
    bool Boolean = false;
    std::string Text;               // vkIdent, vkString
    std::vector<std::string> Items; // vkSet (identifiers), vkList (strings)
    std::vector<uint8_t> Bytes;     // vkBinary
    int Line = 0;                   // where the value stands in the description

    static TValue FromInteger(int64_t V);
    static TValue FromFloat(double V);
    static TValue FromBoolean(bool V);
    static TValue FromIdent(std::string V);
    static TValue FromString(std::string V);
    static TValue FromSet(std::vector<std::string> V);
    static TValue FromList(std::vector<std::string> V);
    static TValue FromBinary(std::vector<uint8_t> V);
    bool operator==(const TValue& Other) const;

    // Each raises EReadError "Invalid property value" when the value is of another kind.
    int AsInteger() const;                             // vkInteger within 32 bits
    int64_t AsInt64() const;                           // vkInteger
    double AsFloat() const;                            // vkFloat or vkInteger
    bool AsBoolean() const;                            // vkBoolean
    const std::string& AsIdent() const;                // vkIdent
    const std::string& AsString() const;               // vkString
    const std::vector<std::string>& AsSet() const;     // vkSet
    const std::vector<std::string>& AsStrings() const; // vkList
    const std::vector<uint8_t>& AsBytes() const;       // vkBinary
    // An identifier looked up in a table (letter case ignored).
    template <typename E> E AsEnum(std::initializer_list<std::pair<const char*, E>> Names) const
    {
        return AsEnumOf<E>(Names);
    }
    // The same over a table that also serves the writing.
    template <typename E, std::size_t N> E AsEnum(const std::pair<const char*, E> (&Names)[N]) const
    {
        return AsEnumOf<E>(Names);
    }

private:
    template <typename E, typename Table> E AsEnumOf(const Table& Names) const
    {
        const std::string& id = AsIdent();
        for (const auto& [name, value] : Names)
            if (SameText(id, name))
                return value;
        throw EReadError(SInvalidPropertyValue);
    }
};

class TClassInfo;

// A published property: a value, a reference to a component by name (set when loading
// ends), or an event bound to a published method of the root by name.
struct TPropInfo
{
    enum TKind
    {
        pkValue,
        pkReference,
        pkEvent
    };
    std::string Name;
    TKind Kind = pkValue;
    std::function<void(TObject*, const TValue&)> SetValue;
    std::function<TValue(TObject*)> GetValue; // optional; the writer writes what it has
    bool HasDefault = false;                  // the writer skips a value equal to Default
    TValue Default;
    // pkReference: false when the component is not of the property's class.
    std::function<bool(TObject*, TComponent*)> SetReference;
    std::function<TComponent*(TObject*)> GetReference;
    // pkEvent: false when the method is not of the event's type.
    std::function<bool(TObject*, const std::any&)> SetEvent;
};

class TClassInfo
{
public:
    TClassInfo(std::string Name, std::type_index Type, std::type_index ParentType)
        : ClassName(std::move(Name)), Type(Type), ParentType(ParentType)
    {
    }

    std::string ClassName;
    std::type_index Type;
    std::type_index ParentType;
    // Null for classes that cannot be made from a description (abstract, or no constructor
    // taking the owner).
    std::function<TComponent*(TComponent* AOwner)> Create;
    std::function<bool(const TObject*)> IsInstance;

    // The described class of ParentType, or null.
    const TClassInfo* Parent() const;
    bool InheritsFrom(const TClassInfo* Other) const;
    // Own entries first, then the ancestors'; names compared ignoring letter case.
    const TPropInfo* FindProperty(std::string_view Name) const;
    // A published method bound to Instance, as a std::function of the method's own signature.
    bool FindMethod(std::string_view Name, TObject* Instance, std::any& Method) const;
    bool SetField(std::string_view Name, TObject* Instance, TComponent* Value, bool& Matched) const;
    // Properties of this class and its ancestors in the order they were described, ancestors
    // first (the writer's order).
    std::vector<const TPropInfo*> AllProperties() const;

    std::vector<TPropInfo> Properties;
    std::map<std::string, std::function<std::any(TObject*)>, std::less<>> Methods;
    std::map<std::string, std::function<bool(TObject*, TComponent*)>, std::less<>> Fields;
};

namespace ClassRegistry {
TClassInfo& Describe(std::string Name, std::type_index Type, std::type_index ParentType);
void Register(std::type_index Type);
} // namespace ClassRegistry

template <typename T> class TClassBuilder
{
public:
    explicit TClassBuilder(TClassInfo& Info) : FInfo(Info) {}

    // A published property; Name may be dotted ("Font.Color").
    TClassBuilder& Property(std::string Name, std::function<void(T&, const TValue&)> Set,
                            std::function<TValue(T&)> Get = {})
    {
        TPropInfo p;
        p.Name = std::move(Name);
        p.SetValue = [Set](TObject* o, const TValue& v) { Set(static_cast<T&>(*o), v); };
        if (Get)
            p.GetValue = [Get](TObject* o) { return Get(static_cast<T&>(*o)); };
        FInfo.Properties.push_back(std::move(p));
        return *this;
    }

    // The default value of the property described last: the writer leaves that value out.
    TClassBuilder& Default(TValue Value)
    {
        FInfo.Properties.back().HasDefault = true;
        FInfo.Properties.back().Default = std::move(Value);
        return *this;
    }

    // A reference to another component of the description, by name, set after all are read.
    template <typename C>
    TClassBuilder& Reference(std::string Name, std::function<void(T&, C*)> Set,
                             std::function<C*(T&)> Get = {})
    {
        TPropInfo p;
        p.Name = std::move(Name);
        p.Kind = TPropInfo::pkReference;
        p.SetReference = [Set](TObject* o, TComponent* c) {
            C* typed = dynamic_cast<C*>(c);
            if (c && !typed)
                return false;
            Set(static_cast<T&>(*o), typed);
            return true;
        };
        if (Get)
            p.GetReference = [Get](TObject* o) -> TComponent* { return Get(static_cast<T&>(*o)); };
        FInfo.Properties.push_back(std::move(p));
        return *this;
    }

    // An event held in a std::function field of the class (or of a base of it).
    template <typename E, typename Owner> TClassBuilder& Event(std::string Name, E Owner::*Field)
    {
        TPropInfo p;
        p.Name = std::move(Name);
        p.Kind = TPropInfo::pkEvent;
        p.SetEvent = [Field](TObject* o, const std::any& m) {
            const E* handler = std::any_cast<E>(&m);
            if (!handler)
                return false;
            static_cast<T&>(*o).*Field = *handler;
            return true;
        };
        FInfo.Properties.push_back(std::move(p));
        return *this;
    }

    // A published method: a handler that events of a description may name.
    template <typename R, typename Owner, typename... Args>
    TClassBuilder& Method(const std::string& Name, R (Owner::*Member)(Args...))
    {
        FInfo.Methods[Name] = [Member](TObject* o) -> std::any {
            T* self = static_cast<T*>(o);
            return std::function<R(Args...)>([self, Member](Args... args) -> R {
                return (self->*Member)(std::forward<Args>(args)...);
            });
        };
        return *this;
    }

    // A published field of a root class that the reader sets to the child of that name.
    template <typename C, typename Owner>
    TClassBuilder& Field(const std::string& Name, C* Owner::*Member)
    {
        FInfo.Fields[Name] = [Member](TObject* o, TComponent* c) {
            C* typed = dynamic_cast<C*>(c);
            if (!typed)
                return false;
            static_cast<T&>(*o).*Member = typed;
            return true;
        };
        return *this;
    }

    TClassInfo& Info() { return FInfo; }

private:
    TClassInfo& FInfo;
};

// Describes class T (derived from Base) under Name; describing it again adds to the entry.
template <typename T, typename Base> TClassBuilder<T> DescribeClass(std::string Name)
{
    static_assert(std::is_base_of_v<Base, T> && std::is_base_of_v<TObject, Base>);
    TClassInfo& info = ClassRegistry::Describe(std::move(Name), typeid(T), typeid(Base));
    info.IsInstance = [](const TObject* o) { return dynamic_cast<const T*>(o) != nullptr; };
    if constexpr (std::is_base_of_v<TComponent, T> && !std::is_abstract_v<T> &&
                  std::is_constructible_v<T, TComponent*>)
        info.Create = [](TComponent* owner) -> TComponent* { return new T(owner); };
    return TClassBuilder<T>(info);
}

// Makes described classes findable by name for descriptions (EClassNotFound when T was not
// described).
template <typename T> void RegisterClass()
{
    ClassRegistry::Register(typeid(T));
}
template <typename... T> void RegisterClasses()
{
    (RegisterClass<T>(), ...);
}
// A registered class by name (letter case ignored), or null.
const TClassInfo* GetClass(std::string_view ClassName);
// As GetClass, but EClassNotFound "Class %s not found".
const TClassInfo* FindClass(std::string_view ClassName);
// The description of the object's class or of its nearest described base, or null.
const TClassInfo* ClassInfoOf(const TObject* Instance);

using TStreamProc = std::function<void(TStream& Stream)>;

class TFiler
{
public:
    virtual ~TFiler() = default;
    // ReadData gets a stream over the stored bytes; WriteData fills the value when HasData.
    virtual void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                                      const TStreamProc& WriteData, bool HasData) = 0;
    TComponent* Root() const { return FRoot; }

protected:
    TComponent* FRoot = nullptr;
};

// Reads the text form of a description into Root: the header's class must be Root's class
// (or an ancestor of it); Root's properties are set, children are created in the order of the
// description, owned by Root (or by their parent's GetChildOwner()), given their enclosing
// component through SetParentComponent and stored in Root's published field of their name.
// When all is read, references are resolved and Loaded() called on every component read,
// Root first. Errors of syntax, unknown classes and properties and missing methods raise
// EParserError / EClassNotFound / EReadError / EMethodNotFound with the line number; errors
// raised by a property's setter pass unchanged, among them the bare EReadError "Invalid
// property value" of a value of the wrong kind. Components created before an error stay with
// their owner.
void ReadComponentRes(std::string_view Text, TComponent* Root);
// Creates the root from the registered class that the description names, owned by AOwner.
TComponent* ReadComponent(std::string_view Text, TComponent* AOwner);

// The text form of Root and, through GetChildren, its children: every property with a getter
// whose value is not its default, references by name (null ones left out), then the extra
// properties that DefineProperties writes. Events are not written.
std::string WriteComponentRes(TComponent* Root);
