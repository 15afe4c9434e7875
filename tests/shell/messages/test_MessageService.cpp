// The message service's interface: the placeholders of formatted messages and the caption a
// box shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iface_MessageService.h"

namespace {

struct TFormatCase {
  const char* Format;
  std::vector<TFormatArg> Args;
  const char* Expected;
};

// Arguments are used up in order. A placeholder with no argument left, or with an unknown letter,
// stays in the text as written. 2.25 is exact in binary, so one decimal is a true tie and goes to
// the even digit, 2.2; %f without a precision gives two decimals.
TEST(FormatText, Placeholders) {
  const std::vector<TFormatCase> cases = {
      {"plain", {}, "plain"},
      {"%s and %d", {std::string("a"), int64_t{7}}, "a and 7"},
      {"100%% of %s", {std::string("it")}, "100% of it"},
      {"%.1f km, %f", {2.25, 1.0}, "2.2 km, 1.00"},
      {"%x", {int64_t{255}}, "FF"},
      {"%s %s", {std::string("only")}, "only %s"},
      {"%q %", {int64_t{1}}, "%q %"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.Format, c.Args), c.Expected) << c.Format;
}

TEST(MessageCaption, EmptyIsTheApplicationTitle) {
  EXPECT_EQ(MessageCaption(""), "Orvex Report");
  EXPECT_EQ(MessageCaption("Logon Failed"), "Logon Failed");
}

}  // namespace
