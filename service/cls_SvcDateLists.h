#pragma once
// Modules "calendar" and "graphing": the session's reports by the day they were inspected,
// and by the month their next thorough examination or next working exam falls due.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace SvcDateLists {

// The date of a "selectedDate": "yyyy-mm-dd", optionally followed by "T" and a time of day
// ("hh:nn", "hh:nn:ss", with fractions); nothing else. Gives "yyyy-mm-dd".
std::optional<std::string> SelectedDay(std::string_view text);

}  // namespace SvcDateLists
