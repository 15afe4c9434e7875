/*
 * Converts dates and binary data to and from text, checks GUID text and adds months to a date. A
 * date-time is a double that counts days from 1899-12-30, with the time of day as its fraction;
 * the calendar arithmetic counts from 1970-01-01, and kUnixDelta links the two. The date functions
 * throw EConvertError for values they cannot take, while the Base64 decoders report failure as
 * nullopt.
 */
#include "cls_JsonHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
// Days from 0001-01-01 to 1899-12-30, plus one: the day number of 1899-12-30 in a time stamp.
constexpr int64_t kDateDelta = 693594;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixDelta = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last, where it shifts no other month.
  y -= m <= 2;
  // Rounds down for negative years too, so that yoe below stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The term with 153 gives the days before a month counted from March: 31 for April, 61 for May.
  // For 1899-12-30 doy is 304, doe 109511 and era 4, and the result is -25569, the negative of
  // kUnixDelta.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same years from March: -25569 gives era 4, yoe 299 and
// doy 304, hence 1899-12-30.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days first, so that the division by 365 finds the year even on the last day
  // of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Characters [pos, pos + len) of Text, clipped to its end (pos counts from 1).
std::string_view Copy(std::string_view text, size_t pos, size_t len) {
  // Also covers a text too short to contain the field; FieldToInt then gets an empty field and
  // throws.
  if (pos - 1 >= text.size()) return {};
  return text.substr(pos - 1, len);
}

// A decimal integer field: leading blanks, an optional sign, then digits and nothing else.
int FieldToInt(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i == field.size()) throw EConvertError("'" + std::string(field) + "' is not a valid integer value");
  int value = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9')
      throw EConvertError("'" + std::string(field) + "' is not a valid integer value");
    // Cannot overflow, since callers pass fields of at most four characters.
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

double EncodeDate(int year, int month, int day) {
  // The month is tested before DaysInMonth uses it as an array index. As an example, 1900-01-01
  // encodes to 2.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(year, month, day) + kUnixDelta);
}

// Returns a fraction of a day: 06:00:00 is 21600000 of 86400000 milliseconds, or 0.25. A leap
// second, 60, is refused.
double EncodeTime(int hour, int minute, int second) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    throw EConvertError("Invalid argument to time encode");
  return static_cast<double>((hour * 3600 + minute * 60 + second) * 1000) / kMSecsPerDay;
}

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for '=' as well, so both decoders handle padding before they call it.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, where the
// floor -3 is odd and so moves up.
int64_t RoundHalfEven(long double Value) {
  const long double floor = std::floor(Value);
  const long double diff = Value - floor;
  auto result = static_cast<int64_t>(floor);
  if (diff > 0.5L || (diff == 0.5L && (result % 2) != 0)) ++result;
  return result;
}

// Fields are read at fixed positions; the separators between them are not checked, and whatever
// follows the seconds is ignored. Without a 'T' the text is a date alone. An empty text gives 0.0.
double StrToDateTimeISO(std::string_view Text) {
  if (Text.empty()) return 0.0;
  const int year = FieldToInt(Copy(Text, 1, 4));
  const int month = FieldToInt(Copy(Text, 6, 2));
  const int day = FieldToInt(Copy(Text, 9, 2));
  if (Text.find('T') == std::string_view::npos) {
    // Year 0 stands for no date and is tested before EncodeDate, which would throw for it, so
    // "0000-00-00" reads as 0.0.
    if ((year & 0xFFFF) == 0) return 0.0;
    return EncodeDate(year, month, day);
  }
  const int hour = FieldToInt(Copy(Text, 12, 2));
  const int minute = FieldToInt(Copy(Text, 15, 2));
  const int second = FieldToInt(Copy(Text, 18, 2));
  if ((year & 0xFFFF) == 0) return 0.0;
  const double date = EncodeDate(year, month, day);
  const double time = EncodeTime(hour, minute, second);
  // Before 1899-12-30 the time counts away from zero, like the date.
  return date >= 0 ? date + time : date - time;
}

std::string DateTimeToStrISO(double Value) {
  // Below 1e11 days the millisecond count stays under 8.64e18, which fits in 64 bits.
  if (!std::isfinite(Value) || std::fabs(Value) >= 1e11) throw EConvertError("Invalid date-time value");
  // Judged before rounding, so 1.9999999999 still counts as having a time and prints as
  // 1900-01-01T00:00:00.
  const bool hasTime = Value - std::trunc(Value) != 0.0;
  // The time of day is taken from the value rounded to the millisecond, and the date from the
  // same rounded count, so the two never disagree (no "24:00:00").
  const int64_t msecs = RoundHalfEven(static_cast<long double>(Value) * kMSecsPerDay);
  const int64_t stampDate = kDateDelta + msecs / kMSecsPerDay;
  // Division truncates toward zero and the remainder is taken from the magnitude: -1.25 gives day
  // -1 and 21600000 milliseconds, which is 06:00 on 1899-12-29.
  const int64_t time = (msecs < 0 ? -msecs : msecs) % kMSecsPerDay;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  // Anything before 0001-01-01 leaves year, month and day at 0, and the date prints as 0000-00-00.
  if (stampDate > 0) CivilFromDays(stampDate - kDateDelta - kUnixDelta, year, month, day);
  char text[64];
  if (!hasTime && year >= 0 && year <= 9999) {
    // Written digit by digit: stored searches write a date per criterion, and a formatted
    // print cost more than all the rest of one.
    const auto y = static_cast<unsigned>(year);
    const char digits[] = {static_cast<char>('0' + y / 1000),     static_cast<char>('0' + y / 100 % 10),
                           static_cast<char>('0' + y / 10 % 10),  static_cast<char>('0' + y % 10),
                           '-',
                           static_cast<char>('0' + month / 10),   static_cast<char>('0' + month % 10),
                           '-',
                           static_cast<char>('0' + day / 10),     static_cast<char>('0' + day % 10)};
    return std::string(digits, sizeof digits);
  }
  if (!hasTime) {
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
  } else {
    const int64_t secs = time / 1000;
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(year), month, day,
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  }
  return text;
}

// The lenient decoder: characters outside the alphabet are skipped, so line breaks do no harm. An
// empty text gives nullopt, but a text with no usable character gives an empty string. "TWE="
// decodes to "Ma".
std::optional<std::string> Base64ToStream(std::string_view Text) {
  if (Text.empty()) return std::nullopt;
  std::string bytes;
  bytes.reserve(Text.size() / 4 * 3 + 3);
  unsigned group = 0;  // characters of the current group so far
  unsigned pending = 0;
  for (const char c : Text) {
    if (c == '=') {
      // Padding ends a group and the next character starts a new one, so encoded pieces joined
      // together still decode.
      group = 0;
      continue;
    }
    const int v = Base64Value(c);
    if (v < 0) continue;
    switch (group) {
      case 0:
        pending = static_cast<unsigned>(v) << 2;
        break;
      case 1:
        bytes.push_back(static_cast<char>(pending | (static_cast<unsigned>(v) >> 4)));
        pending = (static_cast<unsigned>(v) & 0x0F) << 4;
        break;
      case 2:
        bytes.push_back(static_cast<char>(pending | (static_cast<unsigned>(v) >> 2)));
        pending = (static_cast<unsigned>(v) & 0x03) << 6;
        break;
      case 3:
        bytes.push_back(static_cast<char>(pending | static_cast<unsigned>(v)));
        break;
    }
    group = (group + 1) % 4;
  }
  return bytes;
}

// Unlike Base64ToStream, accepts only white space besides the alphabet and padding, and nothing
// but white space or more padding after the first '='. An empty text is valid and gives an empty
// result.
std::optional<std::string> Base64DecodeStrict(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0, pad = 0;
  for (const char c : Text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    const int v = Base64Value(c);
    if (v < 0 || pad > 0) return std::nullopt;
    // acc is never cleared; older bits drop off the top, and bits tells how many of the lowest
    // ones are still unwritten.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  if (pad > 2) return std::nullopt;
  return out;
}

std::string StreamToBase64(std::string_view Stream) {
  std::string text;
  const size_t chars = (Stream.size() + 2) / 3 * 4;
  text.reserve(chars + chars / 76 * 2);
  size_t lineLength = 0;
  auto put = [&](char c) {
    text.push_back(c);
    // The break follows each full line at once, even the last: 57 bytes give exactly 76 characters
    // and then a line break.
    if (++lineLength == 76) {
      text += "\r\n";
      lineLength = 0;
    }
  };
  const auto* p = reinterpret_cast<const unsigned char*>(Stream.data());
  size_t left = Stream.size();
  for (; left >= 3; p += 3, left -= 3) {
    const unsigned v = (p[0] << 16) | (p[1] << 8) | p[2];
    put(kBase64Alphabet[v >> 18]);
    put(kBase64Alphabet[(v >> 12) & 0x3F]);
    put(kBase64Alphabet[(v >> 6) & 0x3F]);
    put(kBase64Alphabet[v & 0x3F]);
  }
  if (left > 0) {
    // One or two bytes remain and are padded with zero bits. The single byte "M" gives "TQ==".
    const unsigned v = (p[0] << 16) | (left == 2 ? p[1] << 8 : 0);
    put(kBase64Alphabet[v >> 18]);
    put(kBase64Alphabet[(v >> 12) & 0x3F]);
    put(left == 2 ? kBase64Alphabet[(v >> 6) & 0x3F] : '=');
    put('=');
  }
  return text;
}

// Braces or parentheses are optional but must come as a matching pair. Each dash is optional by
// itself, so 32 hex digits in a row also pass, while a dash anywhere else fails the digit test.
bool IsGuidText(std::string_view Text) {
  char closing = 0;
  if (!Text.empty() && (Text.front() == '{' || Text.front() == '(')) {
    closing = Text.front() == '{' ? '}' : ')';
    if (Text.size() < 2 || Text.back() != closing) return false;
    Text = Text.substr(1, Text.size() - 2);
  }
  // 8-4-4-4-12 hex digits; a dash may follow each of the first four groups.
  static constexpr std::array<size_t, 5> groups{8, 4, 4, 4, 12};
  size_t i = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    for (size_t n = 0; n < groups[g]; ++n, ++i)
      if (i >= Text.size() || !IsHex(Text[i])) return false;
    if (g + 1 < groups.size() && i < Text.size() && Text[i] == '-') ++i;
  }
  // Refuses anything left over after the last group.
  return i == Text.size();
}

// Drops the time of day; the result is always a whole date.
double IncDateMonths(double Date, int64_t Months) {
  // 0001-01-01 and 9999-12-31 as date-times.
  constexpr double kFirst = -693593.0, kLast = 2958465.0;
  // The upper bound is one day past the last date, so that any time on 9999-12-31 is let in.
  if (!std::isfinite(Date) || Date < kFirst || Date >= kLast + 1.0) throw EConvertError("Invalid date value");
  constexpr int64_t kMonthSpan = 12 * 10000;
  if (Months < -kMonthSpan || Months > kMonthSpan) throw EConvertError("Invalid argument to date encode");
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(static_cast<int64_t>(std::trunc(Date)) - kUnixDelta, year, month, day);
  // Months are counted from year 0, January being 0. For 2024-01-31 plus one month the index is
  // 24289, which gives year 2024 and month 2, and the day is cut from 31 to 29.
  const int64_t index = year * 12 + (month - 1) + Months;
  // Rounds down for a negative index, so that newMonth stays within 1 to 12 and the year check
  // below can refuse the date.
  const int64_t newYear = index >= 0 ? index / 12 : (index - 11) / 12;
  const int newMonth = static_cast<int>(index - newYear * 12) + 1;
  if (newYear < 1 || newYear > 9999) throw EConvertError("Invalid argument to date encode");
  const int newDay = std::min(static_cast<int>(day), DaysInMonth(newYear, newMonth));
  return EncodeDate(static_cast<int>(newYear), newMonth, newDay);
}
