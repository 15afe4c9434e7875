#pragma once
// Calendar dates as the web API writes them: "yyyy-mm-dd", date-times "yyyy-mm-ddThh:nn:ss".

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace SvcDates {

using TDate = std::chrono::sys_days;

std::optional<TDate> Parse(std::string_view text);  // "yyyy-mm-dd", nothing else
std::string Format(TDate date);
std::string FormatDateTime(TDate date, int secondsOfDay);
// The same day of the month that many months later (or earlier); the month's last day
// when the month is shorter.
TDate AddMonths(TDate date, int months);
TDate LocalToday();
int64_t NowUnix();
// The instant as the service's local date and time, "yyyy-mm-ddThh:nn:ss".
std::string FormatLocalDateTime(int64_t unixSeconds);

}  // namespace SvcDates
