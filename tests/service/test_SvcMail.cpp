// The outbox: RFC 5322 text that a mail program reads as written, and files that appear whole.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "TestFolders.h"
#include "cls_JsonHelpers.h"
#include "cls_SvcDates.h"
#include "cls_SvcMail.h"

namespace {

namespace fs = std::filesystem;

// Runs with the time zone given as a POSIX TZ text, then puts the old one back.
class TZone {
 public:
  explicit TZone(const char* tz) {
    // The text is copied because the setenv that follows may invalidate the pointer from getenv. A
    // null pointer, meaning TZ was not set, leaves fOld empty.
    if (const char* old = std::getenv("TZ")) fOld = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Runs on an early return from a failed ASSERT too, so one test's zone does not leak into the
  // next. The environment belongs to the whole process, so nested zones must end in reverse order,
  // as scopes do.
  ~TZone() {
    if (fOld) ::setenv("TZ", fOld->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty means TZ was not set, which differs from TZ set to an empty text and decides between
  // unsetenv and setenv.
  std::optional<std::string> fOld;
};

// Binary mode keeps CR LF as stored. A file that cannot be opened reads as empty text, which then
// fails the caller's comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// POSIX TZ offsets count westward, so "IST-05:30" lies east of UTC and prints +0530, while
// "BRT+03" prints -0300. Some cases cross a day: 1709164800 is midnight UTC on 29 February 2024,
// and 3:30 earlier is 20:30 on the 28th.
TEST(SvcMail, DatesAreWrittenInTheServicesLocalTimeWithItsOffset) {
  struct TCase {
    const char* Zone;
    int64_t When;
    const char* Header;
    const char* Local;
  };
  const TCase cases[] = {
      {"UTC0", 0, "Thu, 01 Jan 1970 00:00:00 +0000", "1970-01-01T00:00:00"},
      {"IST-05:30", 0, "Thu, 01 Jan 1970 05:30:00 +0530", "1970-01-01T05:30:00"},
      {"BRT+03", 0, "Wed, 31 Dec 1969 21:00:00 -0300", "1969-12-31T21:00:00"},
      {"UTC0", 1750000000, "Sun, 15 Jun 2025 15:06:40 +0000", "2025-06-15T15:06:40"},
      {"NST+03:30", 1709164800, "Wed, 28 Feb 2024 20:30:00 -0330", "2024-02-28T20:30:00"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each case starts from the original zone.
    TZone zone(c.Zone);
    EXPECT_EQ(SvcMail::DateHeader(c.When), c.Header) << c.Zone;
    EXPECT_EQ(SvcDates::FormatLocalDateTime(c.When), c.Local) << c.Zone;
  }
}

TEST(SvcMail, MailboxesQuoteOrEncodeNamesAndKeepEveryValueOnItsLine) {
  struct TCase {
    std::string Name, Address, Mailbox;
  };
  // A comma or colon is special in an address header, so such names are quoted, with inner quotes
  // and backslashes escaped; an apostrophe or hyphen needs no quotes. Names lose only line breaks,
  // but addresses lose spaces and angle brackets as well. The literal is split before "berg"
  // because b and e are hex digits and would extend the \x85 escape.
  const TCase cases[] = {
      {"Ann Baker", "ann@example.com", "Ann Baker <ann@example.com>"},
      {"", "ann@example.com", "<ann@example.com>"},
      {"O'Neil-Smith", "o@example.com", "O'Neil-Smith <o@example.com>"},
      {"Baker, Ann", "ann@example.com", "\"Baker, Ann\" <ann@example.com>"},
      {"Say \"hi\" \\ there", "a@example.com", "\"Say \\\"hi\\\" \\\\ there\" <a@example.com>"},
      {"Zo\xC3\xAB \xC3\x85" "berg", "z@example.com", "=?UTF-8?B?Wm/DqyDDhWJlcmc=?= <z@example.com>"},
      // Line breaks never reach the header: no field of its own can be started.
      {"Eve\r\nBcc: x@example.com", "eve@example.com", "\"EveBcc: x@example.com\" <eve@example.com>"},
      {"Eve", "eve@example.com\r\nBcc: x@example.com", "Eve <eve@example.comBcc:x@example.com>"},
      {"Eve", "<eve@example.com>", "Eve <eve@example.com>"},
  };
  for (const auto& c : cases) EXPECT_EQ(SvcMail::Mailbox(c.Name, c.Address), c.Mailbox) << c.Name;

  // A long name becomes several words, each at most 75 characters, each whole characters.
  std::string longName;
  // Gives 80 bytes, whose Base64 form is 108 characters and so cannot fit in one word of 75.
  for (int i = 0; i < 40; ++i) longName += "\xC3\xA9";  // e acute
  const std::string box = SvcMail::Mailbox(longName, "e@example.com");
  // Cuts off the address and splits the rest at white space, which leaves one encoded word per
  // read.
  std::istringstream words(box.substr(0, box.find(" <")));
  std::string decoded;
  int count = 0;
  for (std::string word; words >> word; ++count) {
    EXPECT_LE(word.size(), 75u) << word;
    // Checked before the cut below, which skips these 10 characters and drops the closing 2, hence
    // size minus 12.
    ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
    ASSERT_EQ(word.substr(word.size() - 2), "?=");
    const auto bytes = Base64DecodeStrict(word.substr(10, word.size() - 12));
    ASSERT_TRUE(bytes.has_value()) << word;
    // Each character here is two bytes long, so an odd count would mean a split character.
    ASSERT_EQ(bytes->size() % 2, 0u) << "a character was cut in two";
    // Joined without a separator, since mail readers drop the white space between neighbouring
    // encoded words.
    decoded += *bytes;
  }
  EXPECT_GT(count, 1);
  EXPECT_EQ(decoded, longName);
}

TEST(SvcMail, AMessageIsHeadersABlankLineAndTheBodyWithCrlfLineEnds) {
  TZone zone("UTC0");
  SvcMail::TMessage m;
  m.FromName = "Orvex Portal";
  m.FromAddress = "noreply@orvex.example";
  m.ToName = "Ann Baker";
  m.ToAddress = "ann@example.com";
  m.Subject = "Hello\r\nBcc: x@example.com";
  // Mixes a bare LF, a CR LF, an empty line and a missing last line end. Each has to come out as
  // one CR LF, with one added after the last line.
  m.Body = "Line one\nLine two\r\n\nLast, with no end";
  const std::string text = SvcMail::Compose(m, 1750000000);
  // The id differs on each call, so it is replaced by a fixed text before the comparison. An id of
  // another shape would not match, would stay in place and would fail the comparison, so its form
  // is checked as well.
  const std::regex id("Message-ID: <[0-9a-f]{32}@orvex-service\\.invalid>\r\n");
  const std::string withoutId = std::regex_replace(text, id, "Message-ID: <id>\r\n");
  EXPECT_EQ(withoutId,
            "Date: Sun, 15 Jun 2025 15:06:40 +0000\r\n"
            "From: Orvex Portal <noreply@orvex.example>\r\n"
            "To: Ann Baker <ann@example.com>\r\n"
            "Subject: HelloBcc: x@example.com\r\n"
            "Message-ID: <id>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n"
            "\r\n"
            "Line one\r\nLine two\r\n\r\nLast, with no end\r\n");
  // Each message has its own id.
  EXPECT_NE(SvcMail::Compose(m, 1750000000), text);
  // A subject that is not ASCII is encoded.
  m.Subject = "R\xC3\xA9initialisation";
  EXPECT_NE(SvcMail::Compose(m, 0).find("Subject: =?UTF-8?B?"), std::string::npos);
}

TEST(SvcMail, TheOutboxIsMadeOwnerOnlyAndGetsEachMailWhole) {
  const std::string root = TestSupport::NewTempDir("outbox");
  // The test creates neither data nor outbox, so WriteToOutbox has to make both levels.
  const std::string outbox = root + "/data/outbox";
  const std::string a = SvcMail::WriteToOutbox(outbox, "first\r\n", 1750000000);
  // Uses the same second as the first mail, so the two names share their time part and differ only
  // in the hex digits.
  const std::string b = SvcMail::WriteToOutbox(outbox, "second\r\n", 1750000000);
  EXPECT_NE(a, b);
  for (const auto& path : {a, b}) {
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(outbox));
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                                 std::regex("20250615T150640Z-[0-9a-f]{16}\\.eml")))
        << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(ReadFile(a), "first\r\n");
  EXPECT_EQ(ReadFile(b), "second\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(outbox.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(outbox), fs::directory_iterator()), 2);

  // A folder that cannot be made is an error, not a lost mail.
  std::ofstream(root + "/file") << "x";
  // A plain file stands where the folder should be, and in the next call where its parent should
  // be. Unlike missing permissions, this also stops a test that runs as root.
  EXPECT_THROW(SvcMail::WriteToOutbox(root + "/file", "x", 0), std::runtime_error);
  EXPECT_THROW(SvcMail::WriteToOutbox(root + "/file/outbox", "x", 0), std::runtime_error);
  EXPECT_THROW(SvcMail::WriteToOutbox("", "x", 0), std::runtime_error);
}

}  // namespace
