/*
 * Checks UTF-8 validation, conversion to and from Windows-1252, and case folding limited to ASCII
 * letters.
 */
#include <gtest/gtest.h>

#include "cls_TextCodec.h"

TEST(TextCodec, Utf8AndTheWindowsCodePage) {
  struct TCase {
    std::string Text;
    bool Valid;
    bool Fits;
    std::string Cp1252;  // of the valid text
  };
  // The literal after "Łódź" is split because a hex escape swallows the hex digits behind it, and
  // "d" is one.
  const std::vector<TCase> cases = {
      {"plain", true, true, "plain"},
      {"café", true, true, "caf\xe9"},
      {"€‘’…", true, true, "\x80\x91\x92\x85"},
      {"Łódź", true, false, "?\xf3" "d?"},
      {"😀", true, false, "?"},
      {"\xef\xbf\xbd", true, false, "?"},  // a real U+FFFD
      {"caf\xe9", false, false, ""},       // Windows-1252 bytes are not UTF-8
      {"\xc0\x80", false, false, ""},      // overlong
      {"\xed\xa0\x80", false, false, ""},  // a surrogate
      {"\xe2\x82", false, false, ""},      // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextCodec::IsValidUtf8(c.Text), c.Valid) << c.Text;
    EXPECT_EQ(TextCodec::FitsCp1252(c.Text), c.Fits) << c.Text;
    if (c.Valid) {
      EXPECT_EQ(TextCodec::Utf8ToCp1252(c.Text), c.Cp1252) << c.Text;
      // Only text that fits can come back: "😀" has already become "?".
      if (c.Fits) {
        EXPECT_EQ(TextCodec::Cp1252ToUtf8(c.Cp1252), c.Text) << c.Text;
      }
    }
  }
  // The stray byte 0xFF is replaced by U+FFFD, three bytes in UTF-8.
  EXPECT_EQ(TextCodec::ValidUtf8("a\xffz"), "a\xef\xbf\xbdz");
}

TEST(TextCodec, AsciiOnlyCaseFolding) {
  EXPECT_TRUE(TextCodec::EqualsNoCase("ReportGuid", "REPORTGUID"));
  // Folding "É" would need more than ASCII rules.
  EXPECT_FALSE(TextCodec::EqualsNoCase("é", "É"));
  // The match starts after the 17 characters of "Content-Type: x; ".
  EXPECT_EQ(TextCodec::FindNoCase("Content-Type: x; CHARSET=utf-8", "charset="), 17u);
  EXPECT_EQ(TextCodec::LowerAscii("AbÉ"), "abÉ");
}
