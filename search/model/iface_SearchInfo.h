#pragma once
// What the criteria model and its editor frames share without knowing each other's classes:
// the operator and match-type enumerations, the editor mode, and the editor a model node asks
// for the values the user typed.

#include <optional>
#include <string>
#include <string_view>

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
