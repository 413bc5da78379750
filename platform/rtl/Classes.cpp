/*
 * Implements the ownership tree of components and a string list that reports its changes. A
 * component enters its owner's list on construction; on destruction it marks itself and its
 * children, tells the components linked to it, frees what it owns and then leaves its owner.
 * Free-notification links are stored on both sides, so either end can cut them before it goes.
 * Insertions and removals travel down the tree through Notification.
 */
#include "rtl/Classes.h"

#include <algorithm>

namespace {

bool IsValidIdent(std::string_view s)
{
    // Plain ASCII ranges, independent of the locale: Label1 passes, 1Label and Font.Color do not.
    auto alpha = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (s.empty() || !alpha(s[0]))
        return false;
    return std::all_of(s.begin(), s.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

void EraseOne(std::vector<TComponent*>& list, TComponent* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

} // namespace

// ---- TPersistent ----

void TPersistent::Assign(TPersistent* Source)
{
    // The source gets the chance to copy itself into this object; if it does not override
    // AssignTo, the error names both classes.
    if (Source)
        Source->AssignTo(this);
    else
        throw EConvertError(Format(SAssignError, {"nil", ClassName()}));
}

void TPersistent::AssignTo(TPersistent* Dest)
{
    throw EConvertError(Format(SAssignError, {ClassName(), Dest->ClassName()}));
}

// ---- TComponent ----

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    Destroying();
    // The list is read afresh each round because a notified component may change it. The link back
    // is erased first, so the other side no longer lists this one while it reacts.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        EraseOne(other->FFreeNotifies, this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    // Null when the owner is freeing this component through DestroyComponents.
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName)
{
    if (NewName == FName)
        return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError(Format(SInvalidName, {NewName}));
    if (FOwner && !NewName.empty()) {
        TComponent* existing = FOwner->FindComponent(NewName);
        // Finding itself is allowed, so label1 can be renamed to Label1.
        if (existing && existing != this)
            throw EComponentError(Format(SDuplicateName, {NewName}));
    }
    FName = NewName;
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(Format(SListIndexError, {Index}));
    return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const
{
    if (!FOwner)
        return -1;
    auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view AName) const
{
    // Unnamed components share the empty name and would otherwise match.
    if (AName.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, AName))
            return c;
    return nullptr;
}

void TComponent::SetDesigning(bool Value)
{
    if (Value)
        SetState(csDesigning);
    else
        ClearState(csDesigning);
    for (TComponent* c : FComponents)
        c->SetDesigning(Value);
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    if (AComponent->FOwner == this)
        return;
    // Checked before anything changes, so a clash leaves the component with its former owner.
    if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
        throw EComponentError(Format(SDuplicateName, {AComponent->FName}));
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    // During construction the new component is still a plain TComponent, so a dynamic_cast to its
    // derived class in a handler gives null.
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    if (AComponent->FOwner != this)
        return;
    // Sent while the component is still in the list, so it receives the notice too.
    Notification(AComponent, opRemove);
    EraseOne(FComponents, AComponent);
    AComponent->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
        AComponent->FFreeNotifies.end())
        AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    if (!AComponent)
        return;
    EraseOne(FFreeNotifies, AComponent);
    EraseOne(AComponent->FFreeNotifies, this);
}

void TComponent::DestroyComponents()
{
    // Taken out of the list before it is freed, so the owner is not notified of it.
    while (!FComponents.empty()) {
        // Read from the end each time, since a destructor may free siblings and shorten the list.
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        last->FOwner = nullptr;
        delete last;
    }
}

void TComponent::Destroying()
{
    if (InState(csDestroying))
        return;
    SetState(csDestroying);
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::Loaded()
{
    ClearState(csLoading);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    // The link goes even when the component only leaves its owner and lives on. The size test in
    // the loop below covers a shrinking list: if the call at index 4 of 5 leaves 2 items, indexes
    // 3 and 2 are skipped and 1 is next.
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Backwards, since a notified component may free owned components of ours.
    for (size_t i = FComponents.size(); i-- > 0;)
        if (i < FComponents.size())
            FComponents[i]->Notification(AComponent, Operation);
}

// ---- TStringList ----

void TStringList::Check(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Format(SListIndexError, {Index}));
}

void TStringList::Changed()
{
    if (OnChange)
        OnChange(this);
}

const std::string& TStringList::Strings(int Index) const
{
    Check(Index);
    return FItems[static_cast<size_t>(Index)];
}

void TStringList::SetStrings(int Index, const std::string& S)
{
    Check(Index);
    FItems[static_cast<size_t>(Index)] = S;
    Changed();
}

int TStringList::Add(const std::string& S)
{
    FItems.push_back(S);
    Changed();
    return Count() - 1;
}

void TStringList::Insert(int Index, const std::string& S)
{
    // An index equal to Count appends: in a list of 3, index 3 is allowed and 4 raises EListError.
    if (Index != Count())
        Check(Index);
    FItems.insert(FItems.begin() + Index, S);
    Changed();
}

void TStringList::Delete(int Index)
{
    Check(Index);
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list changes nothing, so OnChange is not called.
    if (FItems.empty())
        return;
    FItems.clear();
    Changed();
}

int TStringList::IndexOf(std::string_view S) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i], S))
            return static_cast<int>(i);
    return -1;
}

std::string TStringList::Text() const
{
    std::string out;
    for (const std::string& s : FItems)
        out += s + "\n";
    return out;
}

void TStringList::SetText(std::string_view Text)
{
    // Built apart from the list and assigned whole, so OnChange fires once. A closing line break
    // adds no empty item, while an empty line in the middle is kept.
    std::vector<std::string> items;
    size_t i = 0;
    while (i < Text.size()) {
        size_t j = Text.find('\n', i);
        if (j == std::string_view::npos)
            j = Text.size();
        std::string_view line = Text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        items.emplace_back(line);
        i = j + 1;
    }
    Assign(items);
}

void TStringList::Assign(TPersistent* Source)
{
    // A null source fails the cast too and ends in the base class's error.
    if (auto* other = dynamic_cast<TStringList*>(Source))
        Assign(other->FItems);
    else
        TPersistent::Assign(Source);
}

void TStringList::Assign(const std::vector<std::string>& Items)
{
    FItems = Items;
    Changed();
}
