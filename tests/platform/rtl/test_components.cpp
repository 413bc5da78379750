/*
 * Checks ownership, notifications, names and indexes of components, then the pointer list and the
 * string list. Probe components append a line to the shared Log when they are destroyed or
 * notified, so a test can compare a whole sequence of events with a literal vector. The fixture
 * empties Log before each of its tests, and a test clears it again once its setup is done if only
 * later events count. Components created under an owner are freed by it; those without one are
 * deleted by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Classes.h"

namespace {

std::vector<std::string> Log;

// Logs its destruction and the notifications it gets.
class TProbe : public TComponent
{
public:
    TProbe(TComponent* AOwner, const std::string& name) : TComponent(AOwner) { SetName(name); }
    ~TProbe() override
    {
        // The suffix tells a component freed by its owner from one deleted directly: only the
        // first already has csDestroying set when this body runs.
        Log.push_back("free " + Name() + (InState(csDestroying) ? " destroying" : ""));
    }
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        // On removal this runs after the destructor body of AComponent's own class, as "free a"
        // before "b -a" shows, so only its TComponent part may be used here.
        Log.push_back(Name() + (Operation == opInsert ? " +" : " -") + AComponent->Name());
        if (Operation == opRemove && AComponent == Watched)
            Watched = nullptr;
    }
    TComponent* Watched = nullptr;
};

class ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { Log.clear(); }
};

TEST_F(ComponentTest, OwnerFreesWhatItOwnsLastInsertedFirst)
{
    auto* root = new TComponent(nullptr);
    new TProbe(root, "a");
    new TProbe(root, "b");
    new TProbe(root, "c");
    ASSERT_EQ(root->ComponentCount(), 3);
    EXPECT_EQ(root->Components(0)->Name(), "a");
    EXPECT_EQ(root->Components(2)->ComponentIndex(), 2);
    // Building the tree has logged insertion notices already; they would hide the order of the
    // frees.
    Log.clear();
    delete root;
    // There are no lines such as "b -c": siblings get no removal notice when their owner takes all
    // of them down.
    EXPECT_EQ(Log, (std::vector<std::string>{"free c destroying", "free b destroying",
                                             "free a destroying"}));
}

TEST_F(ComponentTest, AFreedComponentLeavesItsOwnerAndItsSiblingsAreTold)
{
    TComponent root(nullptr);
    auto* a = new TProbe(&root, "a");
    auto* b = new TProbe(&root, "b");
    // a is told of b's insertion (b is still unnamed then: its name is set after).
    EXPECT_EQ(Log, (std::vector<std::string>{"a +"}));
    Log.clear();
    delete a;
    EXPECT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(root.Components(0), b);
    EXPECT_EQ(Log, (std::vector<std::string>{"free a", "b -a"}));
    EXPECT_EQ(b->ComponentIndex(), 0);
}

TEST_F(ComponentTest, FreeNotificationTellsAComponentOfAnotherOwner)
{
    auto* holder = new TProbe(nullptr, "holder");
    auto* target = new TProbe(nullptr, "target");
    holder->Watched = target;
    // The two share no owner, so without this registration holder would hear nothing of the
    // deletion and Watched would dangle.
    target->FreeNotification(holder);
    delete target;
    EXPECT_EQ(holder->Watched, nullptr);
    // The link goes both ways: freeing the holder first must not leave a dangling entry.
    auto* other = new TProbe(nullptr, "other");
    other->FreeNotification(holder);
    delete holder;
    // Drops "free holder", so that any notice sent to the freed holder would be the odd line in
    // the final comparison.
    Log.clear();
    delete other;
    EXPECT_EQ(Log, (std::vector<std::string>{"free other"}));
}

TEST_F(ComponentTest, RemoveFreeNotificationStopsTheNotice)
{
    auto* holder = new TProbe(nullptr, "holder");
    auto* target = new TProbe(nullptr, "target");
    holder->Watched = target;
    target->FreeNotification(holder);
    target->RemoveFreeNotification(holder);
    delete target;
    // Watched keeps the old address, which proves that no notice came. It may be compared with
    // null but not dereferenced.
    EXPECT_NE(holder->Watched, nullptr);
    delete holder;
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueInTheOwnerIgnoringCase)
{
    TComponent root(nullptr);
    auto* a = new TComponent(&root);
    a->SetName("Image1");
    auto* b = new TComponent(&root);
    EXPECT_THROW(b->SetName("image1"), EComponentError);
    for (const char* bad : {"1abc", "a b", "a.b", "-"})
        EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
    b->SetName("_ok2");
    EXPECT_EQ(root.FindComponent("IMAGE1"), a);
    EXPECT_EQ(root.FindComponent("_OK2"), b);
    EXPECT_EQ(root.FindComponent(""), nullptr);
    // An empty name is accepted and releases Image1, which b can then take.
    a->SetName("");
    EXPECT_EQ(root.FindComponent("Image1"), nullptr);
    b->SetName("Image1");
    EXPECT_EQ(root.FindComponent("image1"), b);
}

TEST_F(ComponentTest, ComponentsIndexIsChecked)
{
    TComponent root(nullptr);
    new TComponent(&root);
    // With one component only index 0 is valid, so -1 and 1 are the nearest wrong values on either
    // side.
    for (int bad : {-1, 1}) {
        try {
            root.Components(bad);
            ADD_FAILURE();
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), Format("List index out of bounds (%d)", {bad}));
        }
    }
}

TEST_F(ComponentTest, InsertMovesAComponentToItsNewOwner)
{
    TComponent first(nullptr), second(nullptr);
    auto* c = new TComponent(&first);
    second.InsertComponent(c);
    EXPECT_EQ(c->Owner(), &second);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.ComponentCount(), 1);
    // A name taken in the new owner keeps the component where it was.
    c->SetName("Timer");
    auto* clash = new TComponent(&first);
    clash->SetName("timer");
    // The name check has to come before the component leaves its old owner, or a refused insertion
    // would leave it with none.
    EXPECT_THROW(second.InsertComponent(clash), EComponentError);
    EXPECT_EQ(clash->Owner(), &first);
    EXPECT_EQ(first.ComponentCount(), 1);
}

TEST_F(ComponentTest, DesigningReachesOwnedComponents)
{
    TComponent root(nullptr);
    auto* c = new TComponent(&root);
    root.SetDesigning(true);
    EXPECT_TRUE(c->InState(csDesigning));
    root.SetDesigning(false);
    EXPECT_FALSE(c->InState(csDesigning));
}

TEST(Persistent, AssignWithoutSupportRaisesConvertError)
{
    TComponent a(nullptr), b(nullptr);
    EXPECT_THROW(a.Assign(&b), EConvertError);
    try {
        a.Assign(nullptr);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(e.Message().find("Cannot assign a nil to a"), std::string::npos);
    }
}

TEST(List, IndexChecksUseTheListError)
{
    TList<int*> list;
    int x = 0, y = 0;
    list.Add(&x);
    // The list becomes y, x. Inserting at 2, which equals Count, then appends and gives y, x, x;
    // Remove takes out the first x, at index 1, and leaves y, x.
    list.Insert(0, &y);
    list.Insert(2, &x);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], &y);
    EXPECT_EQ(list.IndexOf(&x), 1);
    EXPECT_EQ(list.Remove(&x), 1);
    EXPECT_EQ(list.Last(), &x);
    const int bad[] = {-1, 2};
    for (int i : bad) {
        try {
            list.Items(i);
            ADD_FAILURE();
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), Format("List index out of bounds (%d)", {i}));
        }
    }
    // Two items are left, so 2 would still be a valid place to insert and 3 is the first that is
    // not.
    EXPECT_THROW(list.Insert(3, &x), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    list.Clear();
    EXPECT_THROW(list.First(), EListError);
}

TEST(StringList, TextIndexAndChangeEvent)
{
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    // Both line endings are accepted and the last line needs none. Three lines are stored with a
    // single change event, and Text ends each of them with a plain line feed.
    list.SetText("a\r\nB\nc");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "B");
    EXPECT_EQ(list.IndexOf("b"), 1);
    EXPECT_EQ(list.IndexOf("d"), -1);
    EXPECT_EQ(list.Text(), "a\nB\nc\n");
    list.Delete(0);
    EXPECT_EQ(list.Strings(0), "B");
    EXPECT_THROW(list.Strings(2), EListError);
    TStringList copy;
    copy.Assign(&list);
    EXPECT_EQ(copy.Items(), list.Items());
}

} // namespace
