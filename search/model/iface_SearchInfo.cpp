/*
 * Converts operators and match types to their names and back. Operator lookup tries the exact
 * table first and then a scan without case, ending in sotNone, whereas an unknown match type comes
 * back as nullopt so the caller can tell it from a real "All".
 */
#include "iface_SearchInfo.h"

#include <array>

#include "cls_NameTable.h"
#include "cls_TextCodec.h"

namespace {

// An entry's index is its enum value, so a new operator goes to the same position in both.
constexpr std::array<std::string_view, SearchOpTypeCount> kOpNames{
    "sotNone",          "sotIsExactly",       "sotIsNot",           "sotIsBlank",      "sotIsNotBlank",
    "sotIsBetween",     "sotContains",        "sotDoesntContain",   "sotSatrtsWith",   "sotEndsWith",
    "sotDoesntStartWith", "sotDoesntEndWith", "sotIsLessThan",      "sotIsGreaterThan", "sotLessThanEqual",
    "sotGreaterThanEqual", "sotIsBefore",     "sotIsAfter",         "sotIsOnOrBefore", "sorIsOnOrAfter",
    "sotMatchesField",  "sotDoesntMatchField"};

constexpr TNameTable kOpTable(kOpNames);

}  // namespace

std::string_view SearchOpTypeName(TSearchOpType Value) {
  // A negative value becomes a huge index here and falls back to sotNone with the too-large ones.
  const auto i = static_cast<size_t>(Value);
  return i < kOpNames.size() ? kOpNames[i] : kOpNames[0];
}

TSearchOpType SearchOpTypeFromName(std::string_view Name) {
  // Written names match exactly; only other texts pay for the case folding.
  if (const int i = kOpTable.Find(Name); i >= 0) return static_cast<TSearchOpType>(i);
  for (size_t i = 0; i < kOpNames.size(); ++i)
    if (TextCodec::EqualsNoCase(kOpNames[i], Name)) return static_cast<TSearchOpType>(i);
  return sotNone;
}

std::string_view SearchMatchTypeName(TSearchMatchType Value) { return Value == mtAnyCriteria ? "Any" : "All"; }

std::optional<TSearchMatchType> SearchMatchTypeFromName(std::string_view Name) {
  if (TextCodec::EqualsNoCase(Name, "All")) return mtAllCriteria;
  if (TextCodec::EqualsNoCase(Name, "Any")) return mtAnyCriteria;
  return std::nullopt;
}
