/*
 * Checks the caption store: its built-in texts, and the way its setters and update mode drive the
 * change callback. Each test builds its own TSearchCaptionData, so no state passes between them.
 * The first compares a table with both the enum order and the default texts; the other two count
 * OnChange calls around setters and BeginUpdate/EndUpdate pairs.
 */
#include <gtest/gtest.h>

#include "cls_SearchCaptions.h"

TEST(SearchCaptions, TheDefaults) {
  // The table must stay in enum order. Because it is sized by SearchCaptionCount, an extra row
  // fails to compile, while a forgotten row is zero-filled and then trips the index check in the
  // loop.
  const std::pair<TSearchCaption, const char*> expected[SearchCaptionCount] = {
      {TSearchCaption::Category, "Search Category"},
      {TSearchCaption::SearchButton, "Search Now"},
      {TSearchCaption::MatchAllGroups, "Match All Groups"},
      {TSearchCaption::MatchAnyRows, "Match Any Row"},
      {TSearchCaption::MatchAnyGroup, "Match Any Group"},
      {TSearchCaption::MatchAllRows, "Match All Rows"},
      {TSearchCaption::NewRow, "New Row"},
      {TSearchCaption::FieldName, "Field Name"},
      {TSearchCaption::Operation, "Operation"},
      {TSearchCaption::Criteria, "Criteria"},
      {TSearchCaption::CaptionOr, "Or"},
      {TSearchCaption::CaptionAnd, "And"},
      {TSearchCaption::DeleteGroup, "Delete group?"},
      {TSearchCaption::DeleteRow, "Delete row?"},
      {TSearchCaption::DeleteOr, "Delete \"or\" option?"},
      {TSearchCaption::DeleteCaption, "Confirm"},
      {TSearchCaption::CaptionDelete, "Delete"},
      {TSearchCaption::NewGroup, "New Group"},
      {TSearchCaption::IsExactly, "Is exactly"},
      {TSearchCaption::IsNot, "Is not"},
      {TSearchCaption::IsBetween, "Is between"},
      {TSearchCaption::IsBlank, "Is blank"},
      {TSearchCaption::IsNotBlank, "Is not blank"},
      {TSearchCaption::Contains, "Contains"},
      {TSearchCaption::DoesntContain, "Doesn't contain"},
      {TSearchCaption::StartsWith, "Starts with"},
      {TSearchCaption::EndsWith, "Ends with"},
      {TSearchCaption::DoesntStartWith, "Doesn't start with"},
      {TSearchCaption::DoesntEndWith, "Doesn't end with"},
      {TSearchCaption::IsLessThan, "Is less than"},
      {TSearchCaption::IsGreaterThan, "Is greater than"},
      {TSearchCaption::IsLessThanEqual, "Is less than or equal to"},
      {TSearchCaption::IsGreaterThanEqual, "Is greater than or equal to"},
      {TSearchCaption::IsBeforeThe, "Is before the"},
      {TSearchCaption::IsAfterThe, "Is after the"},
      {TSearchCaption::IsOnOrBeforeThe, "Is on or before the"},
      {TSearchCaption::IsOnOrAfterThe, "Is on or after the"},
      {TSearchCaption::IsThe, "Is the"},
      {TSearchCaption::IsNotThe, "Is not the"},
      {TSearchCaption::MachesField, "Matches field"},
      {TSearchCaption::DoesntMatchField, "Doesn't match field"},
      {TSearchCaption::IsTicked, "is ticked"},
      {TSearchCaption::IsNotTicked, "is not ticked"},
  };
  TSearchCaptionData captions;
  for (int i = 0; i < SearchCaptionCount; ++i) {
    // Matching each row's enumerator to its index proves that the table covers the values 0 to
    // SearchCaptionCount - 1 without a gap or a repeat.
    EXPECT_EQ(static_cast<int>(expected[i].first), i);
    EXPECT_EQ(captions.Text(expected[i].first), expected[i].second) << i;
  }
  // The named getter has to agree with what Text gives for the same enumerator.
  EXPECT_EQ(captions.MachesField(), "Matches field");
  EXPECT_FALSE(captions.InUpdate());
}

TEST(SearchCaptions, OnChangeOnlyForARealChangeOutsideUpdate) {
  TSearchCaptionData captions;
  int changes = 0;
  // The handler captures by reference, so captions and changes must both outlive the calls. It
  // also checks that the sender is the very object that changed.
  captions.OnChange = [&](TSearchCaptionData* sender) {
    EXPECT_EQ(sender, &captions);
    ++changes;
  };
  captions.SetCategory("Search Category");  // equal: nothing
  EXPECT_EQ(changes, 0);
  captions.SetCategory("search category");  // case counts
  EXPECT_EQ(changes, 1);
  captions.SetIsTicked("ticked");
  EXPECT_EQ(changes, 2);
  captions.SetNewRow("");  // empty is a value like any other
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(captions.NewRow(), "");

  changes = 0;
  // In update mode the setters store their values but stay silent. Three calls on two captions add
  // up to one notification, raised by EndUpdate.
  captions.BeginUpdate();
  captions.SetCategory("Report Type");
  captions.SetSearchButton("Go");
  captions.SetSearchButton("Go");
  EXPECT_EQ(changes, 0);
  captions.EndUpdate();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(captions.Category(), "Report Type");
}

TEST(SearchCaptions, EndUpdateAlwaysNotifiesAndBeginUpdateDoesNotCount) {
  TSearchCaptionData captions;
  captions.BeginUpdate();
  captions.EndUpdate();  // unassigned: only leaves update mode
  EXPECT_FALSE(captions.InUpdate());

  int changes = 0;
  captions.OnChange = [&](TSearchCaptionData*) { ++changes; };
  captions.BeginUpdate();
  captions.EndUpdate();
  EXPECT_EQ(changes, 1);

  changes = 0;
  // Update mode is a flag rather than a depth: after two BeginUpdate calls a single EndUpdate
  // leaves it and notifies once. Code that nests updates therefore gets its notifications back at
  // the first EndUpdate.
  captions.BeginUpdate();
  captions.BeginUpdate();
  captions.EndUpdate();
  EXPECT_FALSE(captions.InUpdate());
  EXPECT_EQ(changes, 1);
  // Update mode has ended, so this setter notifies at once and takes the count from 1 to 2.
  captions.SetOperation("Op");
  EXPECT_EQ(changes, 2);
}
