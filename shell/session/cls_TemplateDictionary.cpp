/*
 * Fills the report-type dictionary from the logon reply's list, passing over elements it cannot
 * use and counting them.
 */
#include "cls_TemplateDictionary.h"

#include <cmath>
#include <optional>


namespace {

// A report type: an integer, or a number without fraction, within 32 bits.
std::optional<int32_t> ReportType(const TJson& value) {
  // Unsigned values are tested first because they count as integers too, and a huge one read as
  // signed could turn negative.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u <= INT32_MAX) return static_cast<int32_t>(u);
  } else if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    // The range is checked before the cast, which is undefined outside it: 7.0 gives 7, 7.5 gives
    // nothing.
    if (std::isfinite(d) && d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX) return static_cast<int32_t>(d);
  }
  return std::nullopt;
}

}  // namespace

int AddTemplateList(TTemplateDictionary& Dictionary, const TJson* TemplateList) {
  if (!TemplateList || !TemplateList->is_array()) return 0;
  int skipped = 0;
  for (const TJson& item : *TemplateList) {
    const TJson* type = item.is_object() ? Json::Find(item, "reportType") : nullptr;
    const TJson* title = item.is_object() ? Json::Find(item, "reportTitle") : nullptr;
    const auto reportType = type ? ReportType(*type) : std::nullopt;
    // A repeated type counts as skipped too: 7 "A" followed by 7 "B" keeps "A" and answers 1.
    if (!reportType || !title || !title->is_string() ||
        !Dictionary.try_emplace(*reportType, title->get<std::string>()).second)
      ++skipped;
  }
  return skipped;
}
