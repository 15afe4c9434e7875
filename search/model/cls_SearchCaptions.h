/*
 * Expands one macro list into an enum, a getter and a setter per text, so the enum value doubles
 * as the index into the text array. Reads go straight to that array through Text. The generated
 * setters all hand over to SetText, the one place where a change is told from a repeat. Between
 * BeginUpdate and EndUpdate the reports wait and a single one follows at the end. OnChange
 * receives just the sender, so a handler has to read again whatever texts it shows.
 */
#pragma once
// Every text the criteria editor shows or prints, in one object so a host can rename the whole
// editor at once; each real change re-captions the editor through OnChange.

#include <array>
#include <functional>
#include <string>
#include <string_view>

// The 43 texts: property name and default, in declared order.
#define ORVEX_SEARCH_CAPTIONS(X)                       \
  X(Category, "Search Category")                       \
  X(SearchButton, "Search Now")                        \
  X(MatchAllGroups, "Match All Groups")                \
  X(MatchAnyRows, "Match Any Row")                     \
  X(MatchAnyGroup, "Match Any Group")                  \
  X(MatchAllRows, "Match All Rows")                    \
  X(NewRow, "New Row")                                 \
  X(FieldName, "Field Name")                           \
  X(Operation, "Operation")                            \
  X(Criteria, "Criteria")                              \
  X(CaptionOr, "Or")                                   \
  X(CaptionAnd, "And")                                 \
  X(DeleteGroup, "Delete group?")                      \
  X(DeleteRow, "Delete row?")                          \
  X(DeleteOr, "Delete \"or\" option?")                 \
  X(DeleteCaption, "Confirm")                          \
  X(CaptionDelete, "Delete")                           \
  X(NewGroup, "New Group")                             \
  X(IsExactly, "Is exactly")                           \
  X(IsNot, "Is not")                                   \
  X(IsBetween, "Is between")                           \
  X(IsBlank, "Is blank")                               \
  X(IsNotBlank, "Is not blank")                        \
  X(Contains, "Contains")                              \
  X(DoesntContain, "Doesn't contain")                  \
  X(StartsWith, "Starts with")                         \
  X(EndsWith, "Ends with")                             \
  X(DoesntStartWith, "Doesn't start with")             \
  X(DoesntEndWith, "Doesn't end with")                 \
  X(IsLessThan, "Is less than")                        \
  X(IsGreaterThan, "Is greater than")                  \
  X(IsLessThanEqual, "Is less than or equal to")       \
  X(IsGreaterThanEqual, "Is greater than or equal to") \
  X(IsBeforeThe, "Is before the")                      \
  X(IsAfterThe, "Is after the")                        \
  X(IsOnOrBeforeThe, "Is on or before the")            \
  X(IsOnOrAfterThe, "Is on or after the")              \
  X(IsThe, "Is the")                                   \
  X(IsNotThe, "Is not the")                            \
  X(MachesField, "Matches field")                      \
  X(DoesntMatchField, "Doesn't match field")           \
  X(IsTicked, "is ticked")                             \
  X(IsNotTicked, "is not ticked")

// Values run from 0 in list order, so an entry inserted in the middle shifts those after it; a
// stored number would then mean another text.
enum class TSearchCaption {
#define ORVEX_CAPTION_ENUM(name, text) name,
  ORVEX_SEARCH_CAPTIONS(ORVEX_CAPTION_ENUM)
#undef ORVEX_CAPTION_ENUM
};
// Must equal the number of entries in the list: it sizes fTexts, and an entry beyond it would make
// Text index past the array.
constexpr int SearchCaptionCount = 43;

class TSearchCaptionData {
 public:
  using TNotifyEvent = std::function<void(TSearchCaptionData* Sender)>;

  TSearchCaptionData();

  TNotifyEvent OnChange;
  bool InUpdate() const { return fInUpdate; }

  // Not counted: the first EndUpdate ends it, and always reports one change.
  void BeginUpdate() { fInUpdate = true; }
  void EndUpdate();

  // Returns a reference into the array without a range check. The reference shows later changes to
  // the same text, so copy it where the old wording has to survive a SetText.
  const std::string& Text(TSearchCaption Which) const { return fTexts[static_cast<size_t>(Which)]; }
  // Stores and reports a real change (exact comparison); in update mode the report waits.
  void SetText(TSearchCaption Which, std::string Value);
  static std::string_view DefaultText(TSearchCaption Which);

// Pastes the name into both members: IsBlank yields IsBlank() and SetIsBlank(Value). The value is
// taken by copy and moved on, so a temporary is not copied a second time.
#define ORVEX_CAPTION_PROPERTY(name, text)                                          \
  const std::string& name() const { return Text(TSearchCaption::name); }           \
  void Set##name(std::string Value) { SetText(TSearchCaption::name, std::move(Value)); }
  ORVEX_SEARCH_CAPTIONS(ORVEX_CAPTION_PROPERTY)
#undef ORVEX_CAPTION_PROPERTY

 private:
  // Indexed by the enum's value, from Category at 0 to IsNotTicked at 42.
  std::array<std::string, SearchCaptionCount> fTexts;
  bool fInUpdate = false;
};
