#pragma once
// What the criteria model and its editor frames share without knowing each other's classes:
// the operator and match-type enumerations, the editor mode, the editor a model node asks for
// the values the user typed, and the host the row and group frames reach.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TSearchCaptionData;
class TSearchFieldList;

// Names travel in stored and sent criteria exactly as spelled here (the two misspellings too).
enum TSearchOpType {
  sotNone,
  sotIsExactly,
  sotIsNot,
  sotIsBlank,
  sotIsNotBlank,
  sotIsBetween,
  sotContains,
  sotDoesntContain,
  sotSatrtsWith,
  sotEndsWith,
  sotDoesntStartWith,
  sotDoesntEndWith,
  sotIsLessThan,
  sotIsGreaterThan,
  sotLessThanEqual,
  sotGreaterThanEqual,
  sotIsBefore,
  sotIsAfter,
  sotIsOnOrBefore,
  sorIsOnOrAfter,
  sotMatchesField,
  sotDoesntMatchField,
};
constexpr int SearchOpTypeCount = 22;

enum TSearchMatchType { mtAllCriteria, mtAnyCriteria };

// stNormal: dates are picked with date editors; stScheduleJob: typed as masked text.
enum TSearchGUIType { stNormal, stScheduleJob };

// The operator's name as written, and back without ASCII case; an unknown name reads as
// sotNone, so no value outside the enumeration is ever held.
std::string_view SearchOpTypeName(TSearchOpType Value);
TSearchOpType SearchOpTypeFromName(std::string_view Name);

// "All" / "Any", and back without ASCII case (nullopt for any other text).
std::string_view SearchMatchTypeName(TSearchMatchType Value);
std::optional<TSearchMatchType> SearchMatchTypeFromName(std::string_view Name);

// Implemented by the row and group frames; the model never owns one.
class ISearchEditor {
 public:
  // Copies what the frame shows into the model node it edits.
  virtual void PostEditValues() = 0;
  virtual ~ISearchEditor() = default;
};

// One lookup entry: its text and the identifier the criterion stores.
struct TSearchLookupItem {
  std::string Text;
  int32_t Id = 0;
};

// The search entry frame as its rows and groups see it. Held by plain pointer: the frames never
// own or count it, and the entry frame frees them all before it goes. Never deleted through
// this interface.
class ISearchInfo {
 public:
  virtual TSearchGUIType GetSearchGUIType() = 0;
  virtual TSearchCaptionData& GetCaptions() = 0;
  // The searchable fields of the current category.
  virtual TSearchFieldList& GetSearchFields() = 0;
  // Runs the search now.
  virtual void TriggerSearchExecute() = 0;
  // Regular expressions; empty means no restriction.
  virtual std::string GetFrequencyMask() = 0;
  virtual std::string GetDateMask() = 0;
  // Add the field's entries to ItemList; they never empty it.
  virtual void GetPickListData(const std::string& FieldName, std::vector<std::string>& ItemList) = 0;
  virtual void GetLookupData(const std::string& FieldName, std::vector<TSearchLookupItem>& ItemList) = 0;

 protected:
  virtual ~ISearchInfo() = default;
};
