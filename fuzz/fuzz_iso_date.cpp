// The ISO date text of the web API. Reading throws nothing but EConvertError; a date that reads
// writes out as a text that reads back as the same value. The first eight bytes also serve as
// a date-time value to write: it writes or says it cannot, and its text reads back as itself,
// within the second the text keeps.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "cls_JsonHelpers.h"

namespace {

constexpr double kLastDay = 2958466.0;  // 10000-01-01: the texts have four-digit years

std::string WithoutMidnight(std::string text) {
  if (text.size() == 19 && text.compare(10, 9, "T00:00:00") == 0) text.resize(10);
  return text;
}

void ReadText(std::string_view text) {
  double value = 0.0;
  try {
    value = StrToDateTimeISO(text);
  } catch (const EConvertError&) {
    return;
  }
  FUZZ_CHECK(std::isfinite(value));
  if (value == 0.0) return;
  FUZZ_CHECK(value > -693594.0 && value < kLastDay);
  const std::string written = DateTimeToStrISO(value);
  FUZZ_CHECK(written.size() == 10 || written.size() == 19);
  FUZZ_CHECK(StrToDateTimeISO(written) == value);
}

void WriteValue(double value) {
  std::string written;
  try {
    written = DateTimeToStrISO(value);
  } catch (const EConvertError&) {
    FUZZ_CHECK(!std::isfinite(value) || std::fabs(value) >= 1e11);
    return;
  }
  FUZZ_CHECK(std::isfinite(value));
  // Only dates of years 1 to 9999 read back; the rest is written but has no four-digit year.
  if (value <= -693593.0 || value >= kLastDay - 1.0) return;
  double back = 0.0;
  try {
    back = StrToDateTimeISO(written);
  } catch (const EConvertError&) {
    std::fprintf(stderr, "%.17g wrote \"%s\", which does not read\n", value, written.c_str());
    FUZZ_CHECK(false);
  }
  // The text is what counts: -0.25 and 0.25 are both 1899-12-30T06:00:00, and a time that
  // rounds to midnight is written as "T00:00:00" though the value read back has none.
  FUZZ_CHECK(WithoutMidnight(DateTimeToStrISO(back)) == WithoutMidnight(written));
  // The text keeps whole seconds of the time rounded to the millisecond.
  if (value >= 0.0 || value <= -1.0) FUZZ_CHECK(std::fabs(back - value) < 1.0 / 86400.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size >= sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    WriteValue(value);
  }
  return 0;
}
