/*
 * Converts between TDateTime values, calendar parts, row texts and the user's short date format.
 * Encoding and decoding go through a day count relative to 1970-01-01, shifted by EpochOffset to
 * the 1899-12-30 origin. Before that origin the time is subtracted from the day instead of added,
 * and Split, EncodeDateTime and ParseDisplayDate all depend on this convention. TShortDateFormat
 * compiles its pattern once into tokens that both Format and Parse walk. Input that cannot be read
 * gives nullopt, while a missing row date gives AbsentJsonDate.
 */
#include "cls_GridDateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace GridDate {
namespace {

constexpr int64_t MsPerDay = 86400000;

// Days from 0001-01-01 (proleptic Gregorian) to the given date; 1899-12-30 is day 693594.
int64_t DaysFromCivil(int y, int m, int d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day comes last, where it shifts no other month.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399. One era is 400 years, or
  // 146097 days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The term (153 * n + 2) / 5 is the number of days before month n counted from March: April, n =
  // 1, gives 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}

// The inverse of DaysFromCivil: it moves the origin to 0000-03-01, splits off the 400-year era,
// then finds the year, the day of the year and the month.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. Without that, the last day of an era, 146096,
  // would give year 400; with it, 145999 / 365 gives 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Equals -25569, so subtracting it from a 1970-based count gives a TDateTime, and adding it goes
// back.
const int64_t EpochOffset = DaysFromCivil(1899, 12, 30);  // 1899-12-30 relative to 1970-01-01

// Splits a value into whole days and milliseconds of the day. Negative values follow the
// usual convention: the integral part is the day, the fraction's magnitude the time.
void Split(TDateTime value, int64_t& day, int64_t& ms) {
  // Truncates towards zero, so -1.25 becomes day -1 and 21600000 ms, which is 06:00 on 1899-12-29.
  const double intPart = std::trunc(value);
  day = static_cast<int64_t>(intPart);
  // Rounded because most times have no exact binary fraction; truncating could lose a millisecond
  // and show the second before.
  ms = static_cast<int64_t>(std::llround(std::fabs(value - intPart) * MsPerDay));
  if (ms >= MsPerDay) {  // rounding reached the next day
    ms -= MsPerDay;
    day += value < 0 ? -1 : 1;
  }
}

// Needs exactly count ASCII digits inside the text; a text that is too short fails, and out is
// then left as it was.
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

// The month is checked before DaysInMonth is asked, and the year range keeps every valid date
// within four year digits.
bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// For example, 1970-01-01 is day 0 of the count and gives 0 + 25569 = 25569.
std::optional<TDateTime> EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) - EpochOffset);
}

// The result is at least 0 and below 1, so adding it never reaches the next day: 06:00 gives
// 21600000 / 86400000 = 0.25. Hour 24 and second 60 are refused.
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
  // Mirrors Split: 1899-12-29 06:00 is -1 - 0.25 = -1.25. Adding the time would give -0.75, which
  // decodes as 18:00 on 1899-12-30.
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

// Truncation, not floor: -1.25 belongs to day -1, whereas floor would give -2.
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
  // Day 0 gives 5 and thus ISO 6; day 2, 1900-01-01, gives 0 and thus Monday.
  int64_t w = (day + 5) % 7;
  // The remainder keeps the sign of a negative day: day -6 gives -1, which becomes 6 and so
  // Sunday.
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

TDateTime StartOfMonth(TDateTime value, int monthsBack) {
  const TDateParts p = Decode(value);
  // Counting in months makes the step over a year end plain arithmetic: one month back from
  // January 2024 is 24288 - 1 = 24287, which is year 2023, month index 11, so December. The result
  // must lie in the years 1 to 9999, because the optional is dereferenced directly.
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
  // tm counts years from 1900 and months from 0. A leap second is held at 59, since EncodeTime
  // refuses 60 and the result would fall back to 0.
  TDateParts p{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
               local.tm_sec > 59 ? 59 : local.tm_sec, 0};
  return EncodeDateTime(p).value_or(0.0);
}

// Reads the fields at fixed offsets; whatever follows the seconds, such as a fraction, is ignored.
std::optional<TDateTime> DecodeJsonDate(std::string_view text, bool timeOnly) {
  // The absent value cannot be mistaken for a real date: the earliest one, 0001-01-01, is -693593.
  if (text.empty()) return AbsentJsonDate;
  if (timeOnly) {
    int h = 0, n = 0, s = 0;
    if (!Digits(text, 0, 2, h) || !Digits(text, 3, 2, n) || !Digits(text, 6, 2, s)) return std::nullopt;
    return EncodeTime(h, n, s);
  }
  int y = 0, m = 0, d = 0;
  if (!Digits(text, 0, 4, y)) return std::nullopt;
  // Tested before month and day are read, so "0000-00-00" counts as absent and not as an
  // impossible date.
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
  // Midnight is written as a bare date: 45356 gives "2024-03-05" and 45356.25 gives
  // "2024-03-05T06:00:00".
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0) return std::string(date) + "T" + time;
  return date;
}

// ---------------------------------------------------------------------------------------------
// The short date format

namespace {

constexpr std::string_view DefaultShortDate = "dd/mm/yyyy";

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
inline char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

// Up to maxDigits digits at pos; false when there is none.
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  // The limit lets fields stand next to each other: with the pattern ddmmyyyy, "05032024" is read
  // as 5, 3 and 2024.
  while (pos < text.size() && digits < maxDigits && IsDigitChar(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

// A year typed with one or two digits lies in the century from 50 years before this year.
int WidenYear(int year) {
  // If this year is 2030 the window starts at 1980: 80 stays 1980, while 79 first gives 1979 and
  // moves on to 2079.
  const int windowStart = Decode(Now()).Year - 50;
  int full = windowStart / 100 * 100 + year;
  if (full < windowStart) full += 100;
  return full;
}

std::string Padded(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

}  // namespace

TShortDateFormat::TShortDateFormat() { Compile(DefaultShortDate); }

TShortDateFormat::TShortDateFormat(std::string_view pattern) {
  Compile(pattern);
  int counts[3] = {0, 0, 0};
  for (const TToken& t : fTokens)
    if (t.Field) ++counts[t.Field == 'd' ? 0 : t.Field == 'm' ? 1 : 2];
  // Compiling again replaces the pattern text as well as the tokens, so Pattern() and the
  // comparison see the default, not the rejected text.
  if (counts[0] != 1 || counts[1] != 1 || counts[2] != 1) Compile(DefaultShortDate);
}

void TShortDateFormat::Compile(std::string_view pattern) {
  fPattern = std::string(pattern);
  fTokens.clear();
  // Adjacent literal characters share one token, so "dd/mm/yyyy" becomes five tokens: day, "/",
  // month, "/", year.
  auto literal = [this](char c) {
    if (fTokens.empty() || fTokens.back().Field) fTokens.emplace_back();
    fTokens.back().Text += c;
  };
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    const char f = FoldChar(c);
    if (c == '\'') {
      // Quoted text; '' inside or outside quotes is one quote.
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        literal('\'');
        i += 2;
        continue;
      }
      for (++i; i < pattern.size(); ++i) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            literal('\'');
            ++i;
            continue;
          }
          break;
        }
        literal(pattern[i]);
      }
      // Steps over the closing quote. When the quote is never closed, i is already at the end and
      // the outer loop stops.
      ++i;
      continue;
    }
    if (f == 'd' || f == 'm' || f == 'y') {
      size_t run = 0;
      while (i + run < pattern.size() && FoldChar(pattern[i + run]) == f) ++run;
      TToken t;
      t.Field = f;
      if (f == 'y')
        t.Width = run <= 2 ? 2 : 4;
      else
        t.Width = run >= 2 ? 2 : 1;
      // Day and month names have no place in a short date: three or more letters count twice,
      // which sends the pattern back to the default.
      fTokens.push_back(t);
      if (f != 'y' && run > 2) fTokens.push_back(t);
      i += run;
      continue;
    }
    literal(c);
    ++i;
  }
}

std::string TShortDateFormat::Format(TDateTime value) const {
  const TDateParts p = Decode(value);
  std::string out;
  for (const TToken& t : fTokens) {
    switch (t.Field) {
      case 'd': out += Padded(p.Day, t.Width); break;
      case 'm': out += Padded(p.Month, t.Width); break;
      // Two digits drop the century; Parse restores it through WidenYear, which fits only years
      // inside its window.
      case 'y': out += t.Width == 2 ? Padded(p.Year % 100, 2) : Padded(p.Year, 4); break;
      default: out += t.Text; break;
    }
  }
  return out;
}

// Walks tokens and text side by side and succeeds only when the whole text is used up. Field
// widths are not enforced, so "5/3/2024" fits dd/mm/yyyy; whether the day exists is left to
// EncodeDate.
std::optional<TDateTime> TShortDateFormat::Parse(std::string_view text) const {
  size_t pos = 0;
  SkipBlanks(text, pos);
  int day = 0, month = 0, year = 0;
  bool matched = true;
  for (size_t k = 0; k < fTokens.size() && matched; ++k) {
    const TToken& t = fTokens[k];
    if (t.Field) {
      SkipBlanks(text, pos);
      int value = 0, digits = 0;
      if (!ReadNumber(text, pos, t.Field == 'y' ? 4 : 2, value, digits)) {
        matched = false;
        break;
      }
      if (t.Field == 'd') day = value;
      if (t.Field == 'm') month = value;
      // The number of digits typed decides, not the value: "24" is widened, "0024" stays year 24.
      if (t.Field == 'y') year = digits <= 2 ? WidenYear(value) : value;
      continue;
    }
    // Literal text: its blanks are optional, its other characters must be there. A trailing
    // separator (as in "yyyy. mm. dd.") may be left off.
    bool fieldsLeft = false;
    for (size_t r = k + 1; r < fTokens.size(); ++r) fieldsLeft = fieldsLeft || fTokens[r].Field;
    for (const char c : t.Text) {
      if (IsBlank(c)) continue;
      SkipBlanks(text, pos);
      // Leaves matched true: for "yyyy. mm. dd." the text "2024. 3. 5" is complete without its
      // last dot.
      if (pos >= text.size() && !fieldsLeft) break;
      if (pos >= text.size() || FoldChar(text[pos]) != FoldChar(c)) {
        matched = false;
        break;
      }
      ++pos;
    }
  }
  SkipBlanks(text, pos);
  if (!matched || pos != text.size()) return std::nullopt;
  return EncodeDate(year, month, day);
}

std::string FormatDate(TDateTime value, const TShortDateFormat& shortDate) { return shortDate.Format(value); }

std::string FormatTime(TDateTime value) {
  const TDateParts p = Decode(value);
  return TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute) + ":" + TwoDigits(p.Second);
}

std::string FormatDateTime(TDateTime value, const TShortDateFormat& shortDate) {
  return HasTime(value) ? FormatDate(value, shortDate) + " " + FormatTime(value) : FormatDate(value, shortDate);
}

std::optional<TDateTime> ParseDisplayDate(std::string_view text, const TShortDateFormat& shortDate) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // The row forms "yyyy-mm-dd" and "yyyy-mm-ddThh:nn:ss" are always understood.
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-' && (text.size() == 10 || text[10] == 'T')) {
    const auto v = DecodeJsonDate(text, false);
    // A year 0 is not accepted as typed input; it goes on to the short format instead of returning
    // the absent value.
    if (v && *v != AbsentJsonDate) return v;
  }
  // The date is everything before a time "h:nn" or "h:nn:ss" that ends the text.
  std::string_view datePart = text;
  std::optional<TDateTime> time;
  if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    size_t start = colon;
    while (start > 0 && IsDigitChar(text[start - 1])) --start;
    // A time needs a date and a blank before it, so "12:30" alone is refused.
    if (start == 0 || !IsBlank(text[start - 1])) return std::nullopt;
    const std::string_view timePart = text.substr(start);
    int h = 0, n = 0, s = 0;
    size_t pos = 0;
    int digits = 0;
    if (!ReadNumber(timePart, pos, 2, h, digits) || pos >= timePart.size() || timePart[pos] != ':') return std::nullopt;
    ++pos;
    // Minutes, and seconds if present, need two digits, while the hour may have one: "6:30" is
    // read, "6:3" is not.
    if (!ReadNumber(timePart, pos, 2, n, digits) || digits != 2) return std::nullopt;
    if (pos < timePart.size()) {
      if (timePart[pos] != ':') return std::nullopt;
      ++pos;
      if (!ReadNumber(timePart, pos, 2, s, digits) || digits != 2 || pos != timePart.size()) return std::nullopt;
    }
    time = EncodeTime(h, n, s);
    if (!time) return std::nullopt;
    datePart = text.substr(0, start);
  }
  std::optional<TDateTime> date = shortDate.Parse(datePart);
  // Reached for a row date with a typed time, such as "2024-03-05 6:30", which the first test
  // passes over because a blank and not a T follows the date.
  if (!date) {
    while (!datePart.empty() && IsBlank(datePart.back())) datePart.remove_suffix(1);
    if (datePart.size() == 10 && datePart[4] == '-' && datePart[7] == '-') {
      const auto v = DecodeJsonDate(datePart, false);
      if (v && *v != AbsentJsonDate) date = v;
    }
  }
  if (!date) return std::nullopt;
  if (!time) return date;
  // Uses the same sign rule as EncodeDateTime, so Decode gives back the time that was typed.
  return *date >= 0 ? *date + *time : *date - *time;
}

}  // namespace GridDate
