/*
 * Pins down the text conversions for dates, Base64 and GUIDs, and the rounding of halves to even.
 * Dates are doubles that count days from 1899-12-30, with the time of day as the fraction, and the
 * reader and writer must agree on that count in both directions. Base64 has a lenient decoder and
 * a strict one, which differ on padding, stray characters and empty text. Many tests walk a table
 * of inputs and expected results, with SCOPED_TRACE naming the case that failed.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <locale>

#include "cls_JsonHelpers.h"

namespace {

constexpr double kOct5th2023 = 45204.0;  // 2023-10-05

// Gives a time of day as a fraction of a day, by counting milliseconds: 07:08:09 is 25689 s, and
// 25689000 / 86400000 is about 0.29733.
double Time(int h, int m, int s, double ms = 0) { return ((h * 3600 + m * 60 + s) * 1000 + ms) / 86400000.0; }

// Repeatable test data. The factor 37 is odd, so 256 consecutive indexes give 256 different byte
// values, zero bytes and line break characters among them.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return s;
}

std::string WithoutLineBreaks(std::string s) {
  std::erase(s, '\r');
  std::erase(s, '\n');
  return s;
}

}  // namespace

TEST(DateText, ReadsFieldsByPosition) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0.0},
      {"0000-00-00", 0.0},
      {"0000-00-00T00:00:00", 0.0},
      {"0000-99-99T99:99:99", 0.0},  // year 0 is no date, whatever follows
      {"2023-10-05", kOct5th2023},
      {"2023-10-05T07:08:09", kOct5th2023 + Time(7, 8, 9)},
      {"2023-10-05 07:08:09", kOct5th2023},  // no "T": the date alone
      {"2023/10/05x07.08.09T", kOct5th2023 + Time(7, 8, 9)},  // separators are not checked
      {"2023-10-5", kOct5th2023},  // a short last field is read as far as it goes
      {"2024-02-29", 45351.0},
      {"1899-12-30T12:00:00", 0.5},
      {"1899-12-29", -1.0},
      {"1899-12-29T06:00:00", -1.25},  // before 1899-12-30 the time counts away from zero
      {"0001-01-01", -693593.0},
      {"9999-12-31T23:59:59", 2958465.0 + Time(23, 59, 59)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(StrToDateTimeISO(c.text), c.value);
  }
}

TEST(DateText, RefusesImpossibleDatesAndNonNumbers) {
  // Year 0 excuses fields that are out of range but not fields that are no numbers:
  // "0000-99-99T99:99:99" reads as 0, "0000-xx-00" throws. A "T" after the date demands a complete
  // time, so both a bare "T" and a time without seconds fail. "$7E7" would be 2023 in Pascal's
  // hexadecimal notation, yet only decimal digits count.
  for (const char* text : {"2023-13-05", "2023-00-05", "2023-10-32", "2023-02-29", "2023-10-00",
                           "2023-10-05T24:00:00", "2023-10-05T23:60:00", "2023-10-05T23:59:60", "abcd-10-05",
                           "2023-1x-05", "2023-10-05T07:x8:09", "2023", "2023-10-05T", "0000-xx-00",
                           "2023-10-05T07:08", "$7E7-10-05"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StrToDateTimeISO(text), EConvertError);
  }
}

TEST(DateText, WritesTimeOnlyWhenThereIsAFraction) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {kOct5th2023, "2023-10-05"},                                    // midnight
      {kOct5th2023 + Time(0, 0, 1), "2023-10-05T00:00:01"},           // one second past
      {kOct5th2023 + Time(7, 8, 9), "2023-10-05T07:08:09"},
      {kOct5th2023 + 1e-10, "2023-10-05T00:00:00"},                   // any fraction writes the time
      {kOct5th2023 + Time(0, 0, 0, 999.6), "2023-10-05T00:00:01"},    // rounded to the millisecond
      {kOct5th2023 + Time(0, 0, 0, 999.4), "2023-10-05T00:00:00"},
      {kOct5th2023 + 0.99999999, "2023-10-05T23:59:59"},              // 23:59:59.999
      {kOct5th2023 + 0.999999999, "2023-10-06T00:00:00"},             // rounds into the next day, never 24:00
      {kOct5th2023 + Time(23, 59, 59, 999.4), "2023-10-05T23:59:59"},
      {0.0, "1899-12-30"},
      {0.5, "1899-12-30T12:00:00"},
      {-1.0, "1899-12-29"},
      {-1.25, "1899-12-29T06:00:00"},
      {-0.5, "1899-12-30T12:00:00"},  // the fraction's absolute value is the time
      {-693593.0, "0001-01-01"},
      {2958465.0 + Time(23, 59, 59), "9999-12-31T23:59:59"},
  };
  // Whether a time is written depends on the unrounded value, which is why 1e-10 of a day still
  // gives "T00:00:00". The time is rounded to the millisecond first and then cut to the second:
  // 999.6 ms becomes 1000 ms and shows as 00:00:01, 999.4 ms becomes 999 ms and shows as 00:00:00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTimeToStrISO(c.value), c.text);
  }
  EXPECT_THROW(DateTimeToStrISO(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(DateTimeToStrISO(std::numeric_limits<double>::infinity()), EConvertError);
}

TEST(DateText, RoundTrips) {
  // The dates before 1899-12-30 matter here: 1899-12-29T23:59:59 is about -1.99999, and it
  // survives only if both directions count the time away from zero.
  for (const char* text : {"2023-10-05", "2023-10-05T07:08:09", "2000-02-29T23:59:59", "1850-06-15T08:30:00",
                           "1899-12-29T23:59:59", "0001-01-01T00:00:01", "9999-12-31T23:59:59", "1900-03-01"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DateTimeToStrISO(StrToDateTimeISO(text)), text);
  }
}

// The text goes to the service: neither the C++ global locale nor Qt's default locale may
// change it (Finnish writes times as 7.08.09).
TEST(DateText, IgnoresTheUsersLocale) {
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\1"; }
  };
  // The new locale owns the facet and deletes it with its last reference.
  const std::locale oldGlobal = std::locale::global(std::locale(std::locale::classic(), new Grouping));
  const QLocale oldDefault;
  QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
  // Proves that the Finnish format really differs; with colons in it the test would show nothing.
  ASSERT_FALSE(QLocale().timeFormat(QLocale::LongFormat).contains(':'));
  const std::string text = DateTimeToStrISO(kOct5th2023 + Time(7, 8, 9));
  const double value = StrToDateTimeISO("2023-10-05T07:08:09");
  // Both results are already held in locals, so the comparisons below run under the restored
  // locales.
  QLocale::setDefault(oldDefault);
  std::locale::global(oldGlobal);
  EXPECT_EQ(text, "2023-10-05T07:08:09");
  EXPECT_DOUBLE_EQ(value, kOct5th2023 + Time(7, 8, 9));
}

TEST(RoundHalfEven, RoundsHalvesToEven) {
  const struct {
    long double value;
    int64_t rounded;
  } cases[] = {{0.5L, 0},   {1.5L, 2},   {2.5L, 2},    {-0.5L, 0},    {-1.5L, -2},      {-2.5L, -2},
               {2.49L, 2},  {2.51L, 3},  {-2.51L, -3}, {7.0L, 7},     {-100.5L, -100},  {-101.5L, -102}};
  // Halves such as 2.5 are exact in binary, so these are true ties: 2.5 goes down to 2 and 1.5 up
  // to 2.
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << static_cast<double>(c.value);
}

TEST(Base64, EncodesWithPaddingAndLineBreaks) {
  const struct {
    const char* bytes;
    const char* text;
  } vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) EXPECT_EQ(StreamToBase64(v.bytes), v.text);
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  EXPECT_EQ(StreamToBase64(std::string("\0\xff\xfe", 3)), "AP/+");

  // 57 bytes make 19 groups of four characters, exactly one line of 76. A full line gets its break
  // even when nothing follows, hence 78.
  const std::string line57 = StreamToBase64(Bytes(57));
  ASSERT_EQ(line57.size(), 78u);
  EXPECT_EQ(line57.substr(76), "\r\n");

  // The 58th byte adds one padded group after the break: 76 + 2 + 4 = 82. A last line that is not
  // full gets no break.
  const std::string line58 = StreamToBase64(Bytes(58));
  ASSERT_EQ(line58.size(), 82u);
  EXPECT_EQ(line58.substr(76, 2), "\r\n");
  EXPECT_EQ(line58.find('\r', 78), std::string::npos);

  // Lines are counted over the whole text, across the encoder's blocks.
  const std::string big = StreamToBase64(Bytes(1000));
  size_t start = 0;
  // 1000 bytes give 1336 characters, so the loop meets 17 full lines and leaves 44 characters,
  // which is 1336 % 76.
  for (size_t brk = big.find("\r\n"); brk != std::string::npos; brk = big.find("\r\n", start)) {
    EXPECT_EQ(brk - start, 76u);
    start = brk + 2;
  }
  EXPECT_EQ(big.size() - start, WithoutLineBreaks(big).size() % 76);
}

TEST(Base64, DecodesLeniently) {
  // Only empty text gives no value. Text without a single usable character, such as "!!", decodes
  // to an empty string.
  EXPECT_FALSE(Base64ToStream("").has_value());
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9v\r\nYmFy\r\n", "foobar"},
      {" Zm 9v*Ym\tFy!", "foobar"},   // characters outside the alphabet are skipped
      {"Zm9vYg", "foob"},              // an incomplete final group yields its bytes
      {"Zm9vY", "foo"},                // one character holds no whole byte
      {"Zg==Zm8=", "ffo"},             // "=" ends a group; decoding goes on after it
      {"Zg=Zm8", "ffo"},
      {"====", ""},
      {"!!", ""},
      {"AP/+", std::string("\0\xff\xfe", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = Base64ToStream(c.text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(Base64, RoundTripsWithAndWithoutLineBreaks) {
  // The sizes around 57 and 510 leave each possible remainder of a division by three, so padded
  // and unpadded endings are both met near a line end and in longer data.
  for (size_t n : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 114u, 509u, 510u, 511u, 1020u, 4099u}) {
    SCOPED_TRACE(n);
    const std::string bytes = Bytes(n);
    const std::string text = StreamToBase64(bytes);
    // Empty data cannot make the round trip: it encodes to "", for which the decoder returns no
    // value, and value() would throw.
    if (n == 0) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_EQ(Base64ToStream(text).value(), bytes);
    EXPECT_EQ(Base64ToStream(WithoutLineBreaks(text)).value(), bytes);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Base64ToStream(StreamToBase64(all)).value(), all);
}

TEST(GuidText, AcceptsTheUsualForms) {
  // A GUID is 32 hex digits of either case, with a dash allowed at four fixed places and at most
  // one matching pair of braces or parentheses around it. The cases with a line break make sure
  // that the whole text is matched and not just one line of it.
  const struct {
    const char* text;
    bool guid;
  } cases[] = {
      {"01234567-89ab-cdef-0123-456789ABCDEF", true},
      {"0123456789abcdef0123456789ABCDEF", true},
      {"{01234567-89AB-CDEF-0123-456789ABCDEF}", true},
      {"(01234567-89AB-CDEF-0123-456789ABCDEF)", true},
      {"{0123456789ABCDEF0123456789ABCDEF}", true},
      {"01234567-89AB-CDEF0123-456789ABCDEF", true},  // each dash is optional on its own
      {"00000000-0000-0000-0000-000000000000", true},
      {"{01234567-89AB-CDEF-0123-456789ABCDEF", false},  // opened, not closed
      {"01234567-89AB-CDEF-0123-456789ABCDEF}", false},  // closed, not opened
      {"(01234567-89AB-CDEF-0123-456789ABCDEF}", false},
      {"{(01234567-89AB-CDEF-0123-456789ABCDEF)}", false},
      {"{01234567-89AB-CDEF-0123-456789ABCDEF}}", false},
      {"01234567-89AB-CDEF-0123-456789ABCDEG", false},
      {"01234567-89AB-CDEF-0123-456789ABCDE", false},
      {"01234567-89AB-CDEF-0123-456789ABCDEF0", false},
      {"0123456-789AB-CDEF-0123-456789ABCDEF", false},  // dashes in the wrong places
      {"01234567--89AB-CDEF-0123-456789ABCDEF", false},
      {"01234567-89AB-CDEF-0123-456789ABCDEF-", false},
      {"-01234567-89AB-CDEF-0123-456789ABCDEF", false},
      {" 01234567-89AB-CDEF-0123-456789ABCDEF", false},
      {"01234567-89AB-CDEF-0123-456789ABCDEF\n", false},
      {"x\n01234567-89AB-CDEF-0123-456789ABCDEF", false},
      {"", false},
      {"{}", false},
      {"()", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGuidText(c.text), c.guid) << c.text;
}

TEST(Base64DecodeStrict, AllOrNothing) {
  // Bytes without a value means the text was refused. Line breaks are still skipped, but
  // "Zg==Zm8=", which the lenient decoder reads as "ffo", is refused here, and empty text gives an
  // empty string instead of no value.
  struct TCase { const char* Text; std::optional<std::string> Bytes; };
  const TCase cases[] = {
      {"Q2Fm6Q0K", std::string("Caf\xe9\r\n")},
      {"Zm9v\r\nYmFy", std::string("foobar")},
      {"Zg==", std::string("f")},
      {"", std::string()},
      {"***", std::nullopt},
      {"Zg==Zm8=", std::nullopt},  // text after the padding
      {"Zg===", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64DecodeStrict(c.Text), c.Bytes) << c.Text;
}
