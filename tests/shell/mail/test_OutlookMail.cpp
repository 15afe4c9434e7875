// The three ways of mailing files: the subject rules, the attachments in order, the files that
// stay for the mail program or go when no mail opened, and the "File Error" box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "RecordingMailService.h"
#include "RecordingMessageService.h"
#include "TestFolders.h"
#include "cls_OutlookMail.h"

namespace fs = std::filesystem;

namespace {

// The folder must end in a slash, as the name is simply appended. The stream is a temporary that
// closes at the end of its statement, so the content is on disk before the path is returned.
std::string WriteFile(const std::string& folder, const std::string& name, const std::string& content) {
  const std::string path = folder + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace

TEST(OutlookMail, OneFileLeavesAnEmptySubjectUnsetSeveralSetIt) {
  const std::string dir = TestSupport::NewTempDir("mail") + "/";
  TRecordingMailService mail;
  const std::string a = WriteFile(dir, "a.pdf", "A");
  const std::string b = WriteFile(dir, "b.pdf", "B");

  EMailFileWithOutlook(mail, a, "");
  EMailFileWithOutlook(mail, a, "Overdue");
  EMailFilesWithOutlook(mail, {b, a}, "");
  EMailFilesWithOutlook(mail, {a}, "Batch");

  // Has to be an assertion that stops the test, because the lines below index into Sent.
  ASSERT_EQ(mail.Sent.size(), 4u);
  EXPECT_FALSE(mail.Sent[0].Message.Subject.has_value());
  EXPECT_EQ(mail.Sent[1].Message.Subject, std::optional<std::string>("Overdue"));
  // An empty subject given for several files is a subject that is set but empty, which differs
  // from the unset one of the single file call above.
  EXPECT_EQ(mail.Sent[2].Message.Subject, std::optional<std::string>(""));
  EXPECT_EQ(mail.Sent[3].Message.Subject, std::optional<std::string>("Batch"));
  // The files are passed as b, a although a was written first, so a sorted list would be noticed.
  EXPECT_EQ(mail.Sent[2].Message.Attachments, (std::vector<std::string>{b, a}));
  EXPECT_EQ(mail.Sent[2].Contents, (std::vector<std::string>{"B", "A"}));
  // The mail program reads them later: they stay until the client exits.
  EXPECT_TRUE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
}

TEST(OutlookMail, FilesGoWhenNoMailOpened) {
  const std::string dir = TestSupport::NewTempDir("mail") + "/";
  TRecordingMailService mail;
  mail.Fails = true;
  const std::string a = WriteFile(dir, "a.pdf", "A");
  const std::string b = WriteFile(dir, "b.pdf", "B");
  const std::string c = WriteFile(dir, "c.pdf", "C");

  EXPECT_THROW(EMailFileWithOutlook(mail, a, "S"), EMailError);
  // The last path was never created: its absence must not keep b and c from being removed, nor
  // replace the EMailError.
  EXPECT_THROW(EMailFilesWithOutlook(mail, {b, c, dir + "missing.pdf"}, "S"), EMailError);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_FALSE(fs::exists(c));
}

TEST(OutlookMail, StreamIsWrittenWholeUnderItsNameOrATimeStamp) {
  const std::string dir = TestSupport::NewTempDir("mail") + "/";
  TRecordingMailService mail;
  TRecordingMessageService messages;
  // The length is given because a plain C string would end at the zero byte after 8 characters.
  // The 8 characters, the zero and the two bytes after it make 11.
  const std::string pdf("%PDF-1.4\0\x01\xff", 11);
  // At 23 bytes this is longer than the 11 of the new content, so a file overwritten without being
  // truncated would keep a tail and fail the content check.
  WriteFile(dir, "Report.pdf", "an older, longer report");

  EMailStreamAsFile(mail, messages, dir, pdf, "Report.pdf", "");
  EMailStreamAsFile(mail, messages, dir, pdf, "", "Two");
  EMailStreamAsFile(mail, messages, dir, pdf, "", "Three");

  EXPECT_TRUE(messages.Empty()) << messages.Texts().front();
  ASSERT_EQ(mail.Sent.size(), 3u);
  EXPECT_EQ(mail.Sent[0].Message.Attachments.front(), dir + "Report.pdf");
  EXPECT_FALSE(mail.Sent[0].Message.Subject.has_value());
  std::set<std::string> names;
  for (const auto& sent : mail.Sent) {
    EXPECT_EQ(sent.Contents.front(), pdf);
    names.insert(sent.Message.Attachments.front());
  }
  // Two unnamed files within moments of each other still get names of their own.
  EXPECT_EQ(names.size(), 3u);
  // Entries 1 and 2 are the ones sent without a name; their file names are 17 digits with no
  // extension.
  for (int i : {1, 2}) {
    const std::string name = fs::path(mail.Sent[i].Message.Attachments.front()).filename();
    EXPECT_EQ(name.size(), 17u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
  }
  struct stat st{};
  ASSERT_EQ(::stat((dir + "Report.pdf").c_str(), &st), 0);
  // No permission bit is left for group or others, even though the file already existed when the
  // stream was written to it.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(OutlookMail, StreamFailuresShowTheFileErrorBox) {
  const std::string dir = TestSupport::NewTempDir("mail") + "/";
  TRecordingMailService mail;
  TRecordingMessageService messages;

  // A folder that does not exist: the file cannot be created.
  EMailStreamAsFile(mail, messages, dir + "gone/", "x", "Report.pdf", "S");
  // No mail program: the written file goes again.
  mail.Fails = true;
  // Nothing may be thrown here: unlike the functions that take paths, this one turns a failure
  // into a message box.
  EMailStreamAsFile(mail, messages, dir, "x", "Report.pdf", "S");

  ASSERT_EQ(messages.Count(), 2u);
  // rfind with position 0 tests only the beginning, which leaves the system's own wording after it
  // free to vary.
  EXPECT_EQ(messages.Boxes[0].Text.rfind("Win32 Error: 2  Details: ", 0), 0u) << messages.Boxes[0].Text;
  EXPECT_EQ(messages.Boxes[1].Text, "Win32 Error: 2  Details: No mail program");
  for (const auto& box : messages.Boxes) {
    EXPECT_EQ(box.Caption, "File Error");
    EXPECT_EQ(box.Flags, unsigned{MB_OK | MB_ICONINFORMATION});
  }
  EXPECT_TRUE(mail.Sent.empty());
  // Only the second call created this file; the first one aimed at a folder that is not there.
  EXPECT_FALSE(fs::exists(dir + "Report.pdf"));
}
