/*
 * Checks how TcxGridOutlookRange sorts dates into groups relative to today: the bucket code, the
 * caption, the value that orders a group and the first and last date it covers. Today comes from a
 * function handed to the constructor, so each test pins its own day and the results do not depend
 * on the clock. The expected dates are built with the same encoder the grid code offers and are
 * mostly compared exactly.
 */
#include <gtest/gtest.h>

#include "cls_DateRangeGrouping.h"

namespace {

// The result of the encoder is dereferenced unchecked, so pass only dates that exist.
TDateTime D(int y, int m, int d, int h = 0, int n = 0) { return *GridDate::EncodeDateTime({y, m, d, h, n, 0, 0}); }

// Adding 0.4 of a day makes the clock read 09:36.
TcxGridOutlookRange RangeOn(TDateTime today) {
  return TcxGridOutlookRange([today] { return today + 0.4; });  // a time of day must not matter
}

// The last millisecond of a day as a fraction of it, 23:59:59.999.
constexpr double EndOfDay = (86400000.0 - 1.0) / 86400000.0;

}  // namespace

// The week starts on Monday 13 May. Week groups stop at the first of the month: 1 May is Two Weeks
// Ago, while 30 April, in the same week, is already Last Month. Month codes are 99 plus the months
// back, so June 2023 is 99 + 11 = 110 and May 2023 is 111; from 13 months back everything is 1000,
// an absent date included.
TEST(DateRangeGrouping, BucketsOnThursday16May2024) {
  const TcxGridOutlookRange range = RangeOn(D(2024, 5, 16));
  struct Case {
    TDateTime date;
    int code;
    const char* caption;
  };
  const Case cases[] = {
      {D(2024, 5, 17), -1, "Future"},
      {D(2024, 5, 16, 23, 59), 0, "Today"},
      {D(2024, 5, 15, 8, 0), 1, "Yesterday"},
      {D(2024, 5, 14), 2, "Tuesday"},
      {D(2024, 5, 13), 3, "Monday"},
      {D(2024, 5, 12), 10, "Last Week"},
      {D(2024, 5, 6), 10, "Last Week"},
      {D(2024, 5, 5), 20, "Two Weeks Ago"},
      {D(2024, 5, 5, 10, 0), 20, "Two Weeks Ago"},
      {D(2024, 5, 1), 20, "Two Weeks Ago"},
      {D(2024, 4, 30), 100, "Last Month"},
      {D(2024, 3, 1), 101, "2 Months Ago"},
      {D(2023, 6, 1), 110, "11 Months Ago"},
      {D(2023, 5, 31), 111, "1 Year Ago"},
      {D(2023, 4, 30), 1000, "Older Than 1 Year"},
      {AbsentJsonDate, 1000, "Older Than 1 Year"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(range.GetDateBucket(c.date), c.code) << GridDate::FormatDateTime(c.date, GridDate::TShortDateFormat());
    EXPECT_EQ(range.GetDisplayText(c.date), c.caption) << GridDate::FormatDateTime(c.date, GridDate::TShortDateFormat());
    EXPECT_TRUE(range.Contains(c.date));
  }
}

// The value of a group is its first day: tomorrow for Future, the Monday for a week, the first for
// a month, and 0 for the oldest group.
TEST(DateRangeGrouping, GroupValuesAndRanges) {
  const TcxGridOutlookRange range = RangeOn(D(2024, 5, 16));
  EXPECT_EQ(TcxGridOutlookRange::StartOfWeek(D(2024, 5, 16)), D(2024, 5, 13));
  EXPECT_EQ(TcxGridOutlookRange::StartOfWeek(D(2024, 5, 19)), D(2024, 5, 13));  // Sunday
  EXPECT_EQ(range.GetValue(D(2024, 5, 20)), D(2024, 5, 17));
  EXPECT_EQ(range.GetValue(D(2024, 5, 14, 9, 0)), D(2024, 5, 14));
  EXPECT_EQ(range.GetValue(D(2024, 5, 7)), D(2024, 5, 6));
  EXPECT_EQ(range.GetValue(D(2024, 5, 2)), D(2024, 4, 29));
  EXPECT_EQ(range.GetValue(D(2024, 4, 2)), D(2024, 4, 1));
  EXPECT_EQ(range.GetValue(D(2020, 1, 1)), 0.0);

  // With false the range ends at the last millisecond of its last day, with true at that day's
  // midnight.
  auto r = range.GetRangeValue(D(2024, 5, 8), false);  // last week
  EXPECT_EQ(r.first, D(2024, 5, 6));
  EXPECT_DOUBLE_EQ(r.second, D(2024, 5, 12) + EndOfDay);
  r = range.GetRangeValue(D(2024, 5, 5, 10, 0), false);
  EXPECT_EQ(r.first, D(2024, 4, 29));
  EXPECT_DOUBLE_EQ(r.second, D(2024, 5, 5) + EndOfDay);
  // Sunday 5 May at 10:00 must fall inside its own range, which an end at midnight would miss.
  EXPECT_LE(r.first, D(2024, 5, 5));
  EXPECT_GE(r.second, D(2024, 5, 5, 10, 0));
  r = range.GetRangeValue(D(2024, 4, 10), true);
  EXPECT_EQ(r.first, D(2024, 4, 1));
  EXPECT_EQ(r.second, D(2024, 4, 30));
  r = range.GetRangeValue(D(2024, 5, 20), true);
  EXPECT_EQ(r.second, D(9999, 12, 31));
  r = range.GetRangeValue(D(2000, 1, 1), true);
  EXPECT_EQ(r.first, 0.0);
  // The oldest group ends the day before 1 May 2023, where 1 Year Ago begins.
  EXPECT_EQ(r.second, D(2023, 4, 30));
}

// A week that began on the 30th of the month: its first day of the month is five weeks back
// and gets a group of its own rather than joining "Older Than 1 Year".
TEST(DateRangeGrouping, FiveWeeksAgoHasItsOwnGroup) {
  // Today is itself a Monday, so 2 September is exactly 28 days back and starts the fourth week.
  // Sunday the 1st belongs to the week of 26 August, one further back.
  const TcxGridOutlookRange range = RangeOn(D(2024, 9, 30));  // Monday 30 September
  EXPECT_EQ(range.GetDateBucket(D(2024, 9, 1)), 50);
  EXPECT_EQ(range.GetDisplayText(D(2024, 9, 1)), "Five Weeks Ago");
  EXPECT_EQ(range.GetDateBucket(D(2024, 9, 2)), 40);
  EXPECT_EQ(range.GetDateBucket(D(2024, 8, 31)), 100);
  const TDateTime v = range.GetValue(D(2024, 9, 1));
  EXPECT_LT(v, range.GetValue(D(2024, 9, 2)));      // orders between Four Weeks Ago
  EXPECT_GT(v, range.GetValue(D(2024, 8, 31)));     // and Last Month
  // The week is cut off at the month's start, so this group covers a single day.
  const auto r = range.GetRangeValue(D(2024, 9, 1), true);
  EXPECT_EQ(r.first, D(2024, 9, 1));
  EXPECT_EQ(r.second, D(2024, 9, 1));
}

TEST(DateRangeGrouping, WeekdayNamesComeFromTheProvider) {
  // The second function receives the weekday as a number; Tuesday arrives as 2.
  const TcxGridOutlookRange range([] { return D(2024, 5, 16); }, [](int wd) { return "day" + std::to_string(wd); });
  EXPECT_EQ(range.GetDisplayText(D(2024, 5, 14)), "day2");
}
