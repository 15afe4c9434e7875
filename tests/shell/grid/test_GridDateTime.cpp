/*
 * Checks TShortDateFormat, which writes and reads dates by a pattern of day, month and year, and
 * the functions that add a time of day to it. One part goes from date to text, one from text to
 * date, and one sends dates through both and expects the same value back. Reading yields an
 * optional, so text that is no date in the pattern compares equal to nullopt rather than to some
 * default day. ParseDisplayDate takes the pattern's form, with or without a time, and also the
 * ISO-like form of the rows.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cls_GridDateTime.h"

using GridDate::TShortDateFormat;

namespace {

// The encoder's result is dereferenced without a check, so the parts must form a real date.
TDateTime Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) { return *GridDate::EncodeDateTime({y, m, d, h, n, s, 0}); }

}  // namespace

// 5 October is chosen because day and month are both valid when swapped: a wrong order gives a
// different text instead of an error. Both are padded only where the pattern doubles the letter.
TEST(ShortDateFormat, FormatsInThePatternsOrderAndSeparators) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"dd/mm/yyyy", "05/10/2023"},
      {"m/d/yyyy", "10/5/2023"},
      {"dd.mm.yyyy", "05.10.2023"},
      {"yyyy-mm-dd", "2023-10-05"},
      {"yyyy. mm. dd.", "2023. 10. 05."},
      {"d/m/yy", "5/10/23"},
      {"DD/MM/YYYY", "05/10/2023"},
      {"d 'de' m 'de' yyyy", "5 de 10 de 2023"},  // quoted letters are text
      {"dd''mm''yyyy", "05'10'2023"},        // '' is a quote
      {"dd' m 'mm' y 'yyyy", "05 m 10 y 2023"},
      // Not one day, one month and one year: the default.
      {"dd/mm", "05/10/2023"},
      {"dd/mm/yyyy/d", "05/10/2023"},
      {"dddd d/m/yyyy", "05/10/2023"},
      {"", "05/10/2023"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GridDate::FormatDate(Date(2023, 10, 5), TShortDateFormat(c.pattern)), c.expected) << c.pattern;
  // A format made without a pattern uses the same default that unusable patterns fall back to.
  EXPECT_EQ(TShortDateFormat().Pattern(), "dd/mm/yyyy");
  // The time is added only when there is one, so midnight shows as the bare date.
  EXPECT_EQ(GridDate::FormatDateTime(Date(2023, 10, 5, 14, 30), TShortDateFormat("m/d/yyyy")), "10/5/2023 14:30:00");
  EXPECT_EQ(GridDate::FormatDateTime(Date(2023, 10, 5), TShortDateFormat("m/d/yyyy")), "10/5/2023");
}

// Digit counts are lenient but not open: 5 and 05 both read under dd, 005 does not. The order is
// never guessed, so 13/5/2023 fails under m/d/yyyy instead of being read as 13 May.
TEST(ShortDateFormat, ReadsDatesTypedInThePattern) {
  struct Case {
    const char* pattern;
    const char* text;
    std::optional<TDateTime> expected;
  };
  const Case cases[] = {
      {"m/d/yyyy", "10/5/2023", Date(2023, 10, 5)},
      {"m/d/yyyy", "10/05/2023", Date(2023, 10, 5)},
      {"m/d/yyyy", " 10 / 5 / 2023 ", Date(2023, 10, 5)},
      {"m/d/yyyy", "13/5/2023", std::nullopt},   // month 13
      {"m/d/yyyy", "2/29/2023", std::nullopt},   // not a leap year
      {"m/d/yyyy", "2/29/2024", Date(2024, 2, 29)},
      {"m/d/yyyy", "10-5-2023", std::nullopt},   // another separator
      {"m/d/yyyy", "10/5", std::nullopt},
      {"m/d/yyyy", "10/5/2023x", std::nullopt},
      {"m/d/yyyy", "10/5/99", Date(1999, 10, 5)},  // two digits: the century window
      {"m/d/yyyy", "10/5/23", Date(2023, 10, 5)},
      {"dd/mm/yyyy", "05/10/2023", Date(2023, 10, 5)},
      {"dd/mm/yyyy", "5/10/2023", Date(2023, 10, 5)},
      {"dd/mm/yyyy", "005/10/2023", std::nullopt},
      {"dd.mm.yyyy", "5.10.2023", Date(2023, 10, 5)},
      {"dd.mm.yyyy", "05/10/2023", std::nullopt},
      {"yyyy. mm. dd.", "2023. 10. 05.", Date(2023, 10, 5)},
      {"yyyy. mm. dd.", "2023.10.5", Date(2023, 10, 5)},  // the closing separator may be left off
      {"yyyy-mm-dd", "2023-10-05", Date(2023, 10, 5)},
      {"dd/mm/yyyy", "00/10/2023", std::nullopt},
      {"dd/mm/yyyy", "05/10/0000", std::nullopt},
      {"dd/mm/yyyy", "", std::nullopt},
      {"dd/mm/yyyy", "abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TShortDateFormat(c.pattern).Parse(c.text), c.expected) << c.pattern << " | " << c.text;
}

TEST(ShortDateFormat, ReadsBackWhatItWrites) {
  // The patterns all write four-digit years. With two digits a date in 1753 would come back in
  // another century.
  for (const char* pattern : {"dd/mm/yyyy", "m/d/yyyy", "dd.mm.yyyy", "yyyy-mm-dd", "yyyy. mm. dd.", "d 'de' m 'de' yyyy"}) {
    const TShortDateFormat format(pattern);
    // A step of 997 days gives about 3,000 dates for each pattern, spread over days, months and
    // leap years. The steps are whole days, so the values can be compared exactly.
    for (TDateTime d = Date(1753, 1, 1); d <= Date(9999, 12, 31); d += 997) {
      const std::string text = format.Format(d);
      // Stops at the first mismatch instead of reporting thousands.
      ASSERT_EQ(format.Parse(text), d) << pattern << " | " << text;
    }
  }
}

// The hour may have one digit, but minutes need two, so 9:05 reads and 14:3 does not. A space must
// part date and time, and a time alone is no date.
TEST(ShortDateFormat, DisplayTextWithTimeAndTheRowForms) {
  const TShortDateFormat us("m/d/yyyy");
  struct Case {
    const char* text;
    std::optional<TDateTime> expected;
  };
  const Case cases[] = {
      {"10/5/2023 14:30", Date(2023, 10, 5, 14, 30)},
      {"10/5/2023 14:30:15", Date(2023, 10, 5, 14, 30, 15)},
      {" 10/5/2023 9:05 ", Date(2023, 10, 5, 9, 5)},
      {"10/5/2023 25:00", std::nullopt},
      {"10/5/2023 14:3", std::nullopt},
      {"10/5/2023 14:30:15:00", std::nullopt},
      {"10/5/202314:30", std::nullopt},
      {"14:30", std::nullopt},
      // The row forms whatever the format.
      {"2023-10-05", Date(2023, 10, 5)},
      {"2023-10-05T14:30:00", Date(2023, 10, 5, 14, 30)},
      {"0000-00-00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GridDate::ParseDisplayDate(c.text, us), c.expected) << c.text;
  // Before 1899-12-30 the time still counts forward from the day's start.
  const auto early = GridDate::ParseDisplayDate("1/1/1800 06:00", us);
  // The next line dereferences the result, so a failed parse has to end the test here.
  ASSERT_TRUE(early);
  EXPECT_EQ(GridDate::FormatDateTime(*early, us), "1/1/1800 06:00:00");
}
