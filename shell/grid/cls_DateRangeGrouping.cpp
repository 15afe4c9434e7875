/*
 * Sorts a date into a bucket relative to the current day and derives the group's caption, its
 * representative value and its first and last day from that bucket. GetDateBucket makes the
 * decision; GetDisplayText, GetValue and GetRangeValue start from its code and so must agree on
 * what the codes mean. The current day is read from the clock on each call and not kept, so the
 * same date can change its bucket after midnight.
 */
#include "cls_DateRangeGrouping.h"

#include <cmath>

// An empty function counts as not given: the clock falls back to GridDate::Now and the day names
// to English.
TcxGridOutlookRange::TcxGridOutlookRange(TClock clock, TWeekdayName weekdayName)
    : fClock(clock ? std::move(clock) : TClock(GridDate::Now)),
      fWeekdayName(weekdayName ? std::move(weekdayName) : TWeekdayName(EnglishWeekdayName)) {}

std::string TcxGridOutlookRange::EnglishWeekdayName(int isoWeekday) {
  static const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  return isoWeekday >= 1 && isoWeekday <= 7 ? names[isoWeekday - 1] : "";
}

TDateTime TcxGridOutlookRange::Today() const { return GridDate::DateOf(fClock()); }

TDateTime TcxGridOutlookRange::StartOfWeek(TDateTime d) { return d - (GridDate::IsoWeekday(d) - 1); }

// The tests run from newest to oldest, each checking only a lower bound, so their order decides.
// Week buckets win over months: on Wednesday the 1st, the Monday before has code 2, not Last
// Month.
int TcxGridOutlookRange::GetDateBucket(TDateTime d) const {
  const TDateTime t = Today();
  const TDateTime w = StartOfWeek(t);
  if (d >= t + 1) return bcFuture;
  if (d >= t) return bcToday;
  if (d >= t - 1) return bcYesterday;
  if (d >= w) return GridDate::IsoWeekday(t) - GridDate::IsoWeekday(d);
  if (d >= w - 7) return bcLastWeek;
  if (d >= GridDate::StartOfMonth(t, 0)) {
    const TDateTime day = GridDate::DateOf(d);
    // Whole weeks before this week's Monday w, times ten: w - 14 gives trunc(13 / 7) + 1 = 2, code
    // 20, and w - 15 gives code 30.
    return 10 * (static_cast<int>(std::trunc((w - day - 1) / 7)) + 1);
  }
  // Code 99 + k means k calendar months back, so 100 is last month and 111 is twelve months back;
  // GetValue and GetRangeValue undo it with code - 99.
  for (int k = 1; k <= 12; ++k)
    if (d >= GridDate::StartOfMonth(t, k)) return 99 + k;
  return bcOlder;
}

std::string TcxGridOutlookRange::BucketCaption(int code, TDateTime d, const TWeekdayName& weekdayName) {
  switch (code) {
    case bcFuture: return "Future";
    case bcToday: return "Today";
    case bcYesterday: return "Yesterday";
    case bcLastWeek: return "Last Week";
    case bcTwoWeeks: return "Two Weeks Ago";
    case bcThreeWeeks: return "Three Weeks Ago";
    case bcFourWeeks: return "Four Weeks Ago";
    // The first days of a month whose weeks began on the 30th or 31st of the month before.
    case bcFiveWeeks: return "Five Weeks Ago";
    case bcLastMonth: return "Last Month";
    case bcOneYear: return "1 Year Ago";
    case bcOlder: return "Older Than 1 Year";
    default: break;
  }
  if (code >= 2 && code <= 6) return weekdayName ? weekdayName(GridDate::IsoWeekday(d)) : EnglishWeekdayName(GridDate::IsoWeekday(d));
  if (code >= 101 && code <= 110) return std::to_string(code - 99) + " Months Ago";
  return {};
}

// Accepts every date, since bcOlder catches whatever the other buckets leave.
bool TcxGridOutlookRange::Contains(TDateTime) const { return true; }

std::string TcxGridOutlookRange::GetDisplayText(TDateTime aDate) const {
  return BucketCaption(GetDateBucket(aDate), aDate, fWeekdayName);
}

TDateTime TcxGridOutlookRange::GetValue(TDateTime aDate) const {
  const int code = GetDateBucket(aDate);
  const TDateTime t = Today();
  const TDateTime w = StartOfWeek(t);
  if (code == bcFuture) return t + 1;
  if (code >= 0 && code <= 6) return t - code;
  if (code >= bcLastWeek && code <= bcFiveWeeks) return w - 7 * (code / 10);
  if (code >= bcLastMonth && code <= bcOneYear) return GridDate::StartOfMonth(t, code - 99);
  return 0.0;
}

std::pair<TDateTime, TDateTime> TcxGridOutlookRange::GetRangeValue(TDateTime aDate, bool ignoreTime) const {
  const int code = GetDateBucket(aDate);
  const TDateTime t = Today();
  const TDateTime w = StartOfWeek(t);
  std::pair<TDateTime, TDateTime> r;
  if (code == bcFuture) {
    r = {t + 1, *GridDate::EncodeDate(9999, 12, 31)};
  } else if (code >= 0 && code <= 6) {
    r = {t - code, t - code};
  } else if (code >= bcLastWeek && code <= bcFourWeeks) {
    const int k = code / 10;
    r = {w - 7 * k, w - 7 * k + 6};
  } else if (code == bcFiveWeeks) {
    // Only the days of this month belong here; the days before are Last Month's.
    r = {GridDate::StartOfMonth(t, 0), w - 29};
  } else if (code >= bcLastMonth && code <= bcOneYear) {
    r = {GridDate::StartOfMonth(t, code - 99), GridDate::EndOfMonth(t, code - 99)};
  } else {
    // Ends on the day before the twelve-month window of GetDateBucket begins.
    r = {0.0, GridDate::EndOfMonth(t, 13)};
  }
  if (!ignoreTime) r.second += (86400000.0 - 1.0) / 86400000.0;
  return r;
}
