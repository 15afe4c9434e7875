#pragma once
// Date-time values of the grid: days since 1899-12-30, the fraction being the time of day.
// Qt-free so that the data source, the date ranges and their tests need no widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Display forms of the user's short date ("dd/mm/yyyy") and long time ("hh:nn:ss").
std::string FormatDate(TDateTime value);
std::string FormatTime(TDateTime value);
std::string FormatDateTime(TDateTime value);  // the date, and the time when it is not midnight
// Reads "dd/mm/yyyy" (optionally followed by "hh:nn[:ss]") or the row forms; nullopt otherwise.
std::optional<TDateTime> ParseDisplayDate(std::string_view text);

}  // namespace GridDate
