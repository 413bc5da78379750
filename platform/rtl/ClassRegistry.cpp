/*
 * Keeps the process-wide table of class descriptions that streaming works from. Entries are keyed
 * by C++ type, and a second list holds those that can be found by name, so a class must be
 * described before it is registered. An entry stores only its parent's type; lookups of
 * properties, methods and fields climb that chain until a name matches. The rest builds tagged
 * values and reads them back, raising EReadError when the kind does not fit.
 */
#include <cxxabi.h>

#include <cstdlib>
#include <limits>

#include "rtl/Classes.h"

namespace {

struct TRegistry
{
    // Node-based, so that references to entries stay valid as classes are added.
    std::map<std::type_index, TClassInfo> ByType;
    // Points into ByType, in order of registration; GetClass returns the first match.
    std::vector<const TClassInfo*> Registered;
};

TRegistry& Registry()
{
    // Built on first use. The initialiser below works on the local registry directly, since
    // entering Registry() again while its static is being initialised would be undefined.
    static TRegistry registry;
    // TComponent's own published property, inherited by every described component.
    static const bool componentDescribed = [] {
        std::type_index type = typeid(TComponent);
        // Type and parent type are the same here, which Parent() takes as the top of the chain.
        TClassInfo& info =
            registry.ByType.emplace(type, TClassInfo("TComponent", type, type)).first->second;
        info.IsInstance = [](const TObject* o) {
            return dynamic_cast<const TComponent*>(o) != nullptr;
        };
        TClassBuilder<TComponent>(info)
            .Property(
                "Tag", [](TComponent& c, const TValue& v) { c.Tag = v.AsInteger(); },
                [](TComponent& c) { return TValue::FromInteger(c.Tag); })
            .Default(TValue::FromInteger(0));
        return true;
    }();
    (void)componentDescribed;
    return registry;
}

std::string Demangle(const char* name)
{
    int status = 0;
    // The text comes from malloc, hence the free below; on failure the raw name is returned.
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && text ? text : name;
    std::free(text);
    return out;
}

} // namespace

TClassInfo& ClassRegistry::Describe(std::string Name, std::type_index Type,
                                    std::type_index ParentType)
{
    auto& byType = Registry().ByType;
    auto it = byType.find(Type);
    // Describing a type again returns the existing entry and ignores the new name and parent.
    if (it == byType.end())
        it = byType.emplace(Type, TClassInfo(std::move(Name), Type, ParentType)).first;
    return it->second;
}

void ClassRegistry::Register(std::type_index Type)
{
    TRegistry& r = Registry();
    auto it = r.ByType.find(Type);
    if (it == r.ByType.end())
        throw EClassNotFound(Format(SClassNotFound, {Demangle(Type.name())}));
    // Entries are compared by address, so registering a class twice leaves a single item.
    for (const TClassInfo* info : r.Registered)
        if (info == &it->second)
            return;
    r.Registered.push_back(&it->second);
}

const TClassInfo* GetClass(std::string_view ClassName)
{
    for (const TClassInfo* info : Registry().Registered)
        if (SameText(info->ClassName, ClassName))
            return info;
    return nullptr;
}

const TClassInfo* FindClass(std::string_view ClassName)
{
    const TClassInfo* info = GetClass(ClassName);
    if (!info)
        throw EClassNotFound(Format(SClassNotFound, {ClassName}));
    return info;
}

// typeid gives the dynamic type only; a class that was not described itself is found through
// the described classes it derives from, nearest first.
const TClassInfo* ClassInfoOf(const TObject* Instance)
{
    if (!Instance)
        return nullptr;
    auto& byType = Registry().ByType;
    auto it = byType.find(typeid(*Instance));
    if (it != byType.end())
        return &it->second;
    // Map order says nothing about descent, so a match replaces the best one only when it inherits
    // from it. If TComponent and a class described directly below it both match, the derived one
    // wins whichever comes first.
    const TClassInfo* best = nullptr;
    for (auto& [type, info] : byType)
        if (info.IsInstance && info.IsInstance(Instance) && (!best || info.InheritsFrom(best)))
            best = &info;
    return best;
}

std::string TObject::ClassName() const
{
    auto& byType = Registry().ByType;
    auto it = byType.find(typeid(*this));
    if (it != byType.end())
        return it->second.ClassName;
    // An undescribed ui::TPanel comes out as TPanel.
    std::string name = Demangle(typeid(*this).name());
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

const TClassInfo* TClassInfo::Parent() const
{
    // Looked up at each call, so a base may be described after its subclass. A base without an
    // entry ends the chain, and so does an entry that names itself, without which the walks would
    // not stop.
    auto& byType = Registry().ByType;
    auto it = byType.find(ParentType);
    return it == byType.end() || &it->second == this ? nullptr : &it->second;
}

bool TClassInfo::InheritsFrom(const TClassInfo* Other) const
{
    for (const TClassInfo* c = this; c; c = c->Parent())
        if (c == Other)
            return true;
    return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view Name) const
{
    // The nearest class wins, so a property described again in a subclass hides the inherited one.
    for (const TClassInfo* c = this; c; c = c->Parent())
        for (const TPropInfo& p : c->Properties)
            if (SameText(p.Name, Name))
                return &p;
    return nullptr;
}

bool TClassInfo::FindMethod(std::string_view Name, TObject* Instance, std::any& Method) const
{
    for (const TClassInfo* c = this; c; c = c->Parent())
        for (const auto& [name, bind] : c->Methods)
            if (SameText(name, Name)) {
                // The bound function keeps a raw pointer to Instance, which must be of the
                // described class and outlive it.
                Method = bind(Instance);
                return true;
            }
    return false;
}

bool TClassInfo::SetField(std::string_view Name, TObject* Instance, TComponent* Value,
                          bool& Matched) const
{
    // Matched tells the outcomes apart: no such field gives true with Matched false, a component
    // of the wrong class gives false with Matched true.
    Matched = false;
    for (const TClassInfo* c = this; c; c = c->Parent())
        for (const auto& [name, set] : c->Fields)
            if (SameText(name, Name)) {
                Matched = true;
                return set(Instance, Value);
            }
    return true;
}

std::vector<const TPropInfo*> TClassInfo::AllProperties() const
{
    // Collected from this class upwards, then read in reverse to put ancestors first. The pointers
    // refer into the Properties vectors and may go stale when another property is described.
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = this; c; c = c->Parent())
        chain.push_back(c);
    std::vector<const TPropInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const TPropInfo& p : (*it)->Properties)
            out.push_back(&p);
    return out;
}

// ---- TValue ----

namespace {
[[noreturn]] void InvalidValue()
{
    throw EReadError(SInvalidPropertyValue);
}
} // namespace

TValue TValue::FromInteger(int64_t V)
{
    TValue v;
    v.Kind = vkInteger;
    v.Integer = V;
    return v;
}

TValue TValue::FromFloat(double V)
{
    TValue v;
    v.Kind = vkFloat;
    v.Float = V;
    return v;
}

TValue TValue::FromBoolean(bool V)
{
    TValue v;
    v.Kind = vkBoolean;
    v.Boolean = V;
    return v;
}

TValue TValue::FromIdent(std::string V)
{
    TValue v;
    v.Kind = vkIdent;
    v.Text = std::move(V);
    return v;
}

TValue TValue::FromString(std::string V)
{
    TValue v;
    v.Kind = vkString;
    v.Text = std::move(V);
    return v;
}

TValue TValue::FromSet(std::vector<std::string> V)
{
    TValue v;
    v.Kind = vkSet;
    v.Items = std::move(V);
    return v;
}

TValue TValue::FromList(std::vector<std::string> V)
{
    TValue v;
    v.Kind = vkList;
    v.Items = std::move(V);
    return v;
}

TValue TValue::FromBinary(std::vector<uint8_t> V)
{
    TValue v;
    v.Kind = vkBinary;
    v.Bytes = std::move(V);
    return v;
}

bool TValue::operator==(const TValue& Other) const
{
    // Line is left out, so a value read from a description can equal a default built in code. Kind
    // counts: integer 0 and float 0.0 differ.
    return Kind == Other.Kind && Integer == Other.Integer && Float == Other.Float &&
           Boolean == Other.Boolean && Text == Other.Text && Items == Other.Items &&
           Bytes == Other.Bytes;
}

int TValue::AsInteger() const
{
    // The range is checked before narrowing: 2147483647 passes, 2147483648 raises.
    if (Kind != vkInteger || Integer < std::numeric_limits<int32_t>::min() ||
        Integer > std::numeric_limits<int32_t>::max())
        InvalidValue();
    return static_cast<int>(Integer);
}

int64_t TValue::AsInt64() const
{
    if (Kind != vkInteger)
        InvalidValue();
    return Integer;
}

double TValue::AsFloat() const
{
    // A whole number is accepted too, so 12 reads as 12.0.
    if (Kind == vkInteger)
        return static_cast<double>(Integer);
    if (Kind != vkFloat)
        InvalidValue();
    return Float;
}

bool TValue::AsBoolean() const
{
    if (Kind != vkBoolean)
        InvalidValue();
    return Boolean;
}

const std::string& TValue::AsIdent() const
{
    if (Kind != vkIdent)
        InvalidValue();
    return Text;
}

const std::string& TValue::AsString() const
{
    if (Kind != vkString)
        InvalidValue();
    return Text;
}

const std::vector<std::string>& TValue::AsSet() const
{
    if (Kind != vkSet)
        InvalidValue();
    return Items;
}

const std::vector<std::string>& TValue::AsStrings() const
{
    if (Kind != vkList)
        InvalidValue();
    return Items;
}

const std::vector<uint8_t>& TValue::AsBytes() const
{
    if (Kind != vkBinary)
        InvalidValue();
    return Bytes;
}
