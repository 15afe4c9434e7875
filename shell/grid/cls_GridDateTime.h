#pragma once
// Date-time values of the grid: days since 1899-12-30, the fraction being the time of day.
// Qt-free so that the data source, the date ranges and their tests need no widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using TDateTime = double;

// The data source's value for a date that the row does not have.
constexpr TDateTime AbsentJsonDate = -699999.0;

namespace GridDate {

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);
// nullopt for impossible parts (month 13, day 31 of April, hour 25).
std::optional<TDateTime> EncodeDate(int year, int month, int day);
std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int milliSecond = 0);
std::optional<TDateTime> EncodeDateTime(const TDateParts& parts);
TDateParts Decode(TDateTime value);

TDateTime DateOf(TDateTime value);   // midnight of the value's day (also for values before 1899-12-30)
TDateTime TimeOf(TDateTime value);   // the time of day as a fraction
bool HasTime(TDateTime value);        // hour, minute or second not zero (milliseconds ignored)
int IsoWeekday(TDateTime value);      // Monday 1 ... Sunday 7
TDateTime StartOfMonth(TDateTime value, int monthsBack = 0);
TDateTime EndOfMonth(TDateTime value, int monthsBack = 0);  // last day, at 00:00

// The local date and time now.
TDateTime Now();

// The row text forms: "yyyy-mm-dd", "yyyy-mm-ddThh:nn:ss", "hh:nn:ss".
// Empty text and year 0 give AbsentJsonDate; impossible parts give nullopt.
std::optional<TDateTime> DecodeJsonDate(std::string_view text, bool timeOnly);
// Times are always written with ":" whatever the regional settings say.
std::string EncodeJsonDate(TDateTime value, bool timeOnly);

// The user's short date format, which the grid shows dates in and reads typed dates with.
// The pattern is neutral (no platform's syntax): d and dd the day, m and mm the month (one
// letter: no leading zero), yy and yyyy the year; text in single quotes ('' for a quote) and
// every other character stand for themselves. The widget side converts the desktop's format
// into one; the default is dd/mm/yyyy.
class TShortDateFormat {
 public:
  TShortDateFormat();
  // A pattern without a day, a month or a year, or with one twice, gives the default.
  explicit TShortDateFormat(std::string_view pattern);

  const std::string& Pattern() const { return fPattern; }
  std::string Format(TDateTime value) const;  // the date part only
  // Reads a date typed in this format: day, month and year as digit runs, in the pattern's
  // order, between the pattern's separators (blanks around them are allowed). A year of one
  // or two digits is taken within the 100 years from 50 years before the current year.
  // nullopt for anything else, or an impossible date.
  std::optional<TDateTime> Parse(std::string_view text) const;

  bool operator==(const TShortDateFormat& other) const { return fPattern == other.fPattern; }

 private:
  struct TToken {
    char Field = 0;  // 'd', 'm', 'y'; 0 for literal text
    int Width = 0;   // letters of the field
    std::string Text;
  };
  void Compile(std::string_view pattern);

  std::string fPattern;
  std::vector<TToken> fTokens;
};

// Display forms: the date in the given short date format, the long time "hh:nn:ss".
std::string FormatDate(TDateTime value, const TShortDateFormat& shortDate);
std::string FormatTime(TDateTime value);
// The date, and the time when it is not midnight.
std::string FormatDateTime(TDateTime value, const TShortDateFormat& shortDate);
// Reads a date in the short date format, optionally followed by "hh:nn[:ss]", or one of the
// row forms; nullopt otherwise.
std::optional<TDateTime> ParseDisplayDate(std::string_view text, const TShortDateFormat& shortDate);

}  // namespace GridDate
