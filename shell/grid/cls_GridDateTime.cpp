#include "cls_GridDateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace GridDate {
namespace {

constexpr int64_t MsPerDay = 86400000;

// Days from 0001-01-01 (proleptic Gregorian) to the given date; 1899-12-30 is day 693594.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const int64_t EpochOffset = DaysFromCivil(1899, 12, 30);  // 1899-12-30 relative to 1970-01-01

// Splits a value into whole days and milliseconds of the day. Negative values follow the
// usual convention: the integral part is the day, the fraction's magnitude the time.
void Split(TDateTime value, int64_t& day, int64_t& ms) {
  const double intPart = std::trunc(value);
  day = static_cast<int64_t>(intPart);
  ms = static_cast<int64_t>(std::llround(std::fabs(value - intPart) * MsPerDay));
  if (ms >= MsPerDay) {  // rounding reached the next day
    ms -= MsPerDay;
    day += value < 0 ? -1 : 1;
  }
}

bool Digits(std::string_view text, size_t pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

std::optional<TDateTime> EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) - EpochOffset);
}

std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int milliSecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || milliSecond < 0 ||
      milliSecond > 999)
    return std::nullopt;
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + milliSecond) / MsPerDay;
}

std::optional<TDateTime> EncodeDateTime(const TDateParts& p) {
  const auto date = EncodeDate(p.Year, p.Month, p.Day);
  const auto time = EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
  if (!date || !time) return std::nullopt;
  return *date >= 0 ? *date + *time : *date - *time;
}

TDateParts Decode(TDateTime value) {
  int64_t day = 0, ms = 0;
  Split(value, day, ms);
  TDateParts p;
  CivilFromDays(day + EpochOffset, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

bool HasTime(TDateTime value) {
  const TDateParts p = Decode(value);
  return p.Hour != 0 || p.Minute != 0 || p.Second != 0;
}

int IsoWeekday(TDateTime value) {
  // 1899-12-30 was a Saturday (ISO 6).
  int64_t day = 0, ms = 0;
  Split(value, day, ms);
  int64_t w = (day + 5) % 7;
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

TDateTime StartOfMonth(TDateTime value, int monthsBack) {
  const TDateParts p = Decode(value);
  int total = p.Year * 12 + (p.Month - 1) - monthsBack;
  return *EncodeDate(total / 12, total % 12 + 1, 1);
}

TDateTime EndOfMonth(TDateTime value, int monthsBack) {
  const TDateParts p = Decode(value);
  int total = p.Year * 12 + (p.Month - 1) - monthsBack;
  const int y = total / 12, m = total % 12 + 1;
  return *EncodeDate(y, m, DaysInMonth(y, m));
}

TDateTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  TDateParts p{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
               local.tm_sec > 59 ? 59 : local.tm_sec, 0};
  return EncodeDateTime(p).value_or(0.0);
}

std::optional<TDateTime> DecodeJsonDate(std::string_view text, bool timeOnly) {
  if (text.empty()) return AbsentJsonDate;
  if (timeOnly) {
    int h = 0, n = 0, s = 0;
    if (!Digits(text, 0, 2, h) || !Digits(text, 3, 2, n) || !Digits(text, 6, 2, s)) return std::nullopt;
    return EncodeTime(h, n, s);
  }
  int y = 0, m = 0, d = 0;
  if (!Digits(text, 0, 4, y)) return std::nullopt;
  if (y == 0) return AbsentJsonDate;
  if (!Digits(text, 5, 2, m) || !Digits(text, 8, 2, d)) return std::nullopt;
  if (text.find('T') == std::string_view::npos) return EncodeDate(y, m, d);
  int h = 0, n = 0, s = 0;
  if (!Digits(text, 11, 2, h) || !Digits(text, 14, 2, n) || !Digits(text, 17, 2, s)) return std::nullopt;
  return EncodeDateTime({y, m, d, h, n, s, 0});
}

std::string EncodeJsonDate(TDateTime value, bool timeOnly) {
  const TDateParts p = Decode(value);
  const std::string time = TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute) + ":" + TwoDigits(p.Second);
  if (timeOnly) return time;
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0) return std::string(date) + "T" + time;
  return date;
}

std::string FormatDate(TDateTime value) {
  const TDateParts p = Decode(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.Day, p.Month, p.Year);
  return buf;
}

std::string FormatTime(TDateTime value) {
  const TDateParts p = Decode(value);
  return TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute) + ":" + TwoDigits(p.Second);
}

std::string FormatDateTime(TDateTime value) {
  return HasTime(value) ? FormatDate(value) + " " + FormatTime(value) : FormatDate(value);
}

std::optional<TDateTime> ParseDisplayDate(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  int d = 0, m = 0, y = 0;
  if (text.size() >= 10 && text[2] == '/' && text[5] == '/' && Digits(text, 0, 2, d) && Digits(text, 3, 2, m) &&
      Digits(text, 6, 4, y)) {
    TDateParts p{y, m, d, 0, 0, 0, 0};
    if (text.size() > 10) {
      if (text[10] != ' ' || !Digits(text, 11, 2, p.Hour) || text.size() < 16 || text[13] != ':' ||
          !Digits(text, 14, 2, p.Minute))
        return std::nullopt;
      if (text.size() > 16 && (text.size() != 19 || text[16] != ':' || !Digits(text, 17, 2, p.Second)))
        return std::nullopt;
    }
    return EncodeDateTime(p);
  }
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    const auto v = DecodeJsonDate(text, false);
    if (v && *v != AbsentJsonDate) return v;
  }
  return std::nullopt;
}

}  // namespace GridDate
