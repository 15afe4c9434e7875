/*
 * Checks search type names, the field object and the list that owns the fields, with no widget
 * involved. NewField makes a field inside the list and returns a plain pointer, which is valid
 * until Delete or the list's end frees the field. TListener hooks the list's OnNotify and stores
 * each call together with the update state at that moment, so a test can check order, item and
 * lock afterwards. Because the list also notifies while it is being destroyed, a listener has to
 * be declared before the list it is attached to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cls_SearchFieldList.h"

namespace {

struct TNote {
  // Null when an update ends. After a removal the field may already be freed, so the pointer is
  // for comparing only, never for reading through.
  TSearchFieldObject* Item;
  TCollectionNotification Action;
  // Taken during the call, since asking the list later would give only its final state.
  bool InUpdate;
};

// Notes every notification the list raises.
struct TListener {
  std::vector<TNote> Notes;
  // The handler captures this, so the listener must neither move nor die while the list can still
  // notify. Attaching replaces the handler set before.
  void Attach(TSearchFieldList& list) {
    list.OnNotify = [this](TSearchFieldList* sender, TSearchFieldObject* item, TCollectionNotification action) {
      Notes.push_back({item, action, sender->InUpdate()});
    };
  }
};

}  // namespace

TEST(KavlinSearchType, NamesMatchWithoutCaseAndUnknownIsNone) {
  // The trailing space in the last case is not trimmed, so that name is unknown. None is thus the
  // answer both for its own name and for a name that is not recognised.
  struct {
    const char* Name;
    TKavlinSearchType Expected;
  } cases[] = {
      {"KavlinSearchNone", KavlinSearchNone},         {"KavlinSearchText", KavlinSearchText},
      {"kavlinsearchdate", KavlinSearchDate},         {"KAVLINSEARCHCHECK", KavlinSearchCheck},
      {"KavlinSearchGuid", KavlinSearchGuid},         {"KavlinSearchDefectSeverity", KavlinSearchDefectSeverity},
      {"KavlinSearchModule", KavlinSearchNone},       {"", KavlinSearchNone},
      {"KavlinSearchDate ", KavlinSearchNone},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchTypeFromName(c.Name), c.Expected) << c.Name;
  // Relies on the enumerators running from 0 to KavlinSearchTypeCount - 1 without a gap.
  for (int i = 0; i < KavlinSearchTypeCount; ++i) {
    const auto t = static_cast<TKavlinSearchType>(i);
    EXPECT_EQ(SearchTypeFromName(SearchTypeName(t)), t);
  }
  // Pins one literal name, because the round trip above would still pass if a name changed in both
  // directions at once.
  EXPECT_EQ(SearchTypeName(KavlinSearchLookup), "KavlinSearchLookup");
}

TEST(SearchFieldObject, NewFieldDefaults) {
  TSearchFieldObject field(false);
  EXPECT_EQ(field.CheckBitPos, -1);
  EXPECT_TRUE(field.UseCalulationAsSecondary);
  EXPECT_EQ(field.SearchType(), KavlinSearchNone);
  // There is no list until the type is set to pick list, so callers must expect null.
  EXPECT_EQ(field.PickListItems(), nullptr);
  EXPECT_FALSE(field.IsClone());
  EXPECT_FALSE(field.PickListEditable);
  EXPECT_FALSE(field.IsMemoField);
  EXPECT_FALSE(field.CalculatedField);
}

TEST(SearchFieldObject, SecondaryFieldFollowsTheCalculation) {
  struct {
    bool Calculated, UseAsSecondary;
    // Only both flags together give the calculation; the other three combinations fall back to the
    // stored "alt".
    const char* Expected;
  } cases[] = {{true, true, "a.x + 1"}, {true, false, "alt"}, {false, true, "alt"}, {false, false, "alt"}};
  for (const auto& c : cases) {
    TSearchFieldObject field(false);
    field.SetSecondaryField("alt");
    field.CalculationSQL = "a.x + 1";
    field.CalculatedField = c.Calculated;
    field.UseCalulationAsSecondary = c.UseAsSecondary;
    EXPECT_EQ(field.SecondaryField(), c.Expected);
  }
}

TEST(SearchFieldObject, PickListIsMadeOnceAndKept) {
  TSearchFieldObject field(false);
  field.SetSearchType(KavlinSearchPickList);
  auto* list = field.PickListItems();
  ASSERT_NE(list, nullptr);
  list->push_back("Red");
  field.SetSearchType(KavlinSearchPickList);
  // The same address, so a pointer taken earlier survives setting the type again.
  EXPECT_EQ(field.PickListItems(), list);
  field.SetSearchType(KavlinSearchText);
  // Moving to another type neither frees nor empties the list.
  ASSERT_NE(field.PickListItems(), nullptr);
  EXPECT_EQ(*field.PickListItems(), std::vector<std::string>{"Red"});
}

TEST(SearchFieldObject, CloneIsDeepAndMarked) {
  TSearchFieldObject field(false);
  field.FieldName = "r.site";
  field.FieldTitle = "Site";
  field.CalculatedField = true;
  field.CalculationSQL = "UPPER(r.site)";
  field.SetSecondaryField("stored");
  field.CheckBitPos = 4;
  field.IsMemoField = true;
  field.PickListEditable = true;
  // Has to come before the items are assigned, as a new field has no list to assign to.
  field.SetSearchType(KavlinSearchPickList);
  field.PickListItems()->assign({"A", "B"});

  auto clone = field.Clone();
  EXPECT_TRUE(clone->IsClone());
  EXPECT_FALSE(field.IsClone());
  EXPECT_EQ(clone->FieldName, "r.site");
  EXPECT_EQ(clone->FieldTitle, "Site");
  EXPECT_EQ(clone->SearchType(), KavlinSearchPickList);
  EXPECT_EQ(clone->CheckBitPos, 4);
  EXPECT_TRUE(clone->IsMemoField);
  EXPECT_TRUE(clone->PickListEditable);
  // The calculation became the clone's stored secondary field.
  clone->CalculatedField = false;
  // With the calculation switched off, the stored value shows. It is no longer the "stored" set on
  // the original.
  EXPECT_EQ(clone->SecondaryField(), "UPPER(r.site)");
  clone->PickListItems()->push_back("C");
  EXPECT_EQ(field.PickListItems()->size(), 2u);
  EXPECT_EQ(clone->PickListItems()->size(), 3u);
}

TEST(SearchFieldList, NotifiesEveryAddAndRemove) {
  TListener listener;  // outlives the list, which notifies as it goes
  TSearchFieldList list;
  listener.Attach(list);
  TSearchFieldObject* a = list.NewField();
  TSearchFieldObject* b = list.NewField();
  EXPECT_FALSE(a->IsClone());
  // From here on a is only an address to compare with.
  list.Delete(0);  // frees a
  // Two adds and one removal, each notified at once because no update is open.
  ASSERT_EQ(listener.Notes.size(), 3u);
  EXPECT_EQ(listener.Notes[0].Item, a);
  EXPECT_EQ(listener.Notes[0].Action, cnAdded);
  EXPECT_EQ(listener.Notes[1].Item, b);
  EXPECT_EQ(listener.Notes[2].Action, cnRemoved);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), b);
}

TEST(SearchFieldList, UpdateLockNotifiesOnceAtTheOutermostEnd) {
  TListener listener;  // outlives the list, which notifies as it goes
  TSearchFieldList list;
  listener.Attach(list);
  // Without a matching BeginUpdate: stays at 0 and notifies once.
  list.EndUpdate();
  // The count must not drop to -1, or the next BeginUpdate would bring it only to 0 and lock
  // nothing.
  EXPECT_EQ(list.UpdateLockCount, 0);
  ASSERT_EQ(listener.Notes.size(), 1u);
  EXPECT_EQ(listener.Notes[0].Item, nullptr);
  EXPECT_EQ(listener.Notes[0].Action, cnAdded);

  listener.Notes.clear();
  list.BeginUpdate();
  list.BeginUpdate();
  list.NewField();
  // The inner end takes the count from 2 to 1 and raises nothing; only the step to 0 notifies.
  list.EndUpdate();
  EXPECT_TRUE(list.InUpdate());
  ASSERT_EQ(listener.Notes.size(), 1u);  // the add, marked as in update
  EXPECT_TRUE(listener.Notes[0].InUpdate);
  list.EndUpdate();
  EXPECT_FALSE(list.InUpdate());
  ASSERT_EQ(listener.Notes.size(), 2u);
  EXPECT_EQ(listener.Notes[1].Item, nullptr);
  EXPECT_FALSE(listener.Notes[1].InUpdate);
}

TEST(SearchFieldList, LookupsAreExactAndFindTheFirst) {
  TSearchFieldList list;
  list.NewField()->FieldName = "Site";
  TSearchFieldObject* first = list.NewField();
  first->FieldName = "Plant";
  list.NewField()->FieldName = "Plant";
  // Indexes 1 and 2 both hold "Plant", and the lower one wins. Unlike the type names, field names
  // are matched with case.
  EXPECT_EQ(list.IndexForField("Plant"), 1);
  EXPECT_EQ(list.ObjectForField("Plant"), first);
  EXPECT_EQ(list.IndexForField("plant"), -1);
  EXPECT_EQ(list.ObjectForField("SITE"), nullptr);
  EXPECT_EQ(list.IndexForField(""), -1);
}

TEST(SearchFieldList, TeardownNotifiesWithInUpdateTrue) {
  TListener listener;
  {
    TSearchFieldList list;
    list.NewField();
    list.NewField();
    // Attached after the adds, so the notes hold nothing but the removals of the teardown.
    listener.Attach(list);
  }
  ASSERT_EQ(listener.Notes.size(), 2u);
  for (const TNote& note : listener.Notes) {
    EXPECT_EQ(note.Action, cnRemoved);
    // Lets a handler that waits for the end of an update leave the half-destroyed list alone.
    EXPECT_TRUE(note.InUpdate);
  }
}
