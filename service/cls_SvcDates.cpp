/*
 * Converts between day counts (TDate), their text form and the system clock. Parse and Format are
 * inverses for four-digit years, and the date-time functions build on Format. Local time comes
 * from localtime_r, which fills a caller-owned struct and so shares no buffer between threads.
 */
#include "cls_SvcDates.h"

#include <cstdio>
#include <ctime>

namespace SvcDates {

using namespace std::chrono;

// The fixed length and dash positions make the indexing below valid; signs, blanks and one-digit
// months all fail.
std::optional<TDate> Parse(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const size_t starts[3] = {0, 5, 8};
  const size_t lens[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p)
    for (size_t i = 0; i < lens[p]; ++i) {
      const char c = text[starts[p] + i];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  const year_month_day ymd{year{parts[0]}, month{static_cast<unsigned>(parts[1])},
                           day{static_cast<unsigned>(parts[2])}};
  // Digits alone do not make a date: "2023-02-29" gets this far and is refused here.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

std::string Format(TDate date) {
  const year_month_day ymd{date};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string FormatDateTime(TDate date, int secondsOfDay) {
  char buf[32];
  // 3661 seconds give 1 hour, 61 % 60 = 1 minute and 1 second: "T01:01:01".
  std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", secondsOfDay / 3600, secondsOfDay / 60 % 60,
                secondsOfDay % 60);
  return Format(date) + buf;
}

TDate AddMonths(TDate date, int months) {
  year_month_day ymd = year_month_day{date} + std::chrono::months{months};
  // January 31 plus one month is February 31, which is not ok(), so it becomes February 28 or 29.
  if (!ymd.ok()) ymd = year_month_day{year_month_day_last{ymd.year(), month_day_last{ymd.month()}}};
  return sys_days{ymd};
}

TDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  return sys_days{year_month_day{year{local.tm_year + 1900},
                                 month{static_cast<unsigned>(local.tm_mon + 1)},
                                 day{static_cast<unsigned>(local.tm_mday)}}};
}

std::string FormatLocalDateTime(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  const TDate date = sys_days{year_month_day{year{local.tm_year + 1900},
                                             month{static_cast<unsigned>(local.tm_mon + 1)},
                                             day{static_cast<unsigned>(local.tm_mday)}}};
  return FormatDateTime(date, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

int64_t NowUnix() { return duration_cast<seconds>(system_clock::now().time_since_epoch()).count(); }

}  // namespace SvcDates
