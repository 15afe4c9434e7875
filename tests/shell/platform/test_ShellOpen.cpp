// The shell-open layer: what may be handed to the desktop, and the asking before a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RecordingMessageService.h"
#include "RecordingShellOpen.h"
#include "TestFolders.h"
#include "cls_ShellOpen.h"

namespace {

// Writes Bytes in binary and by length, so zero bytes inside the string are kept. The temporary
// stream is closed before chmod, which sets Mode exactly, without the umask applied at creation.
// Returning the path lets a table row create its own file.
std::string WriteFile(const std::string& Dir, const std::string& Name, const std::string& Bytes, mode_t Mode = 0600) {
  const std::string path = Dir + "/" + Name;
  std::ofstream(path, std::ios::binary) << Bytes;
  ::chmod(path.c_str(), Mode);
  return path;
}

// Begins with the PDF signature, so when a file holding this is refused, the cause is its name or
// mode and not its contents.
const std::string kPdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";

}  // namespace

// A path counts when it starts with a single slash and holds no control characters such as a line
// break or a zero byte. Two leading slashes are refused as a network share. The zero-byte row
// passes an explicit length, because a string built from a plain literal would stop at the zero.
TEST(ShellOpenPaths, OnlyAbsoluteLocalPathsCount) {
  const struct {
    std::string Text;
    bool Absolute;
  } cases[] = {
      {"/home/user/Report 1.pdf", true},
      {"/", true},
      {"", false},
      {"report.pdf", false},
      {"./report.pdf", false},
      {"C:\\Docs\\report.pdf", false},
      {"\\\\server\\share\\report.pdf", false},
      {"//server/share/report.pdf", false},
      {"file:///home/user/report.pdf", false},
      {"https://example.com/x.pdf", false},
      {"/home/user/a\nb.pdf", false},
      {std::string("/home/user/a\0b.pdf", 17), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellOpen::IsAbsoluteLocalPath(c.Text), c.Absolute) << c.Text;
}

TEST(ShellOpenPaths, RunnableExtensionsAreKnownWhateverTheirCase) {
  for (const char* name : {"a.sh", "/x/y/RUN.DESKTOP", "setup.exe", "b.Bat", "c.py", "d.AppImage", "e.jar", "f.cmd"})
    EXPECT_TRUE(ShellOpen::HasRunnableExtension(name)) << name;
  // The extension is what follows the last dot of the file name itself: "sh" has no dot,
  // "/dir.sh/file.pdf" has its .sh in a folder name, and "trailing." has nothing after the dot.
  for (const char* name : {"a.pdf", "b.docx", "noextension", "c.txt", "sh", "/dir.sh/file.pdf", "trailing."})
    EXPECT_FALSE(ShellOpen::HasRunnableExtension(name)) << name;
}

TEST(ShellOpenRefusal, DocumentsAndFoldersPassProgramsAndScriptsDoNot) {
  const std::string dir = TestSupport::NewTempDir("shellopen");
  const std::string script = WriteFile(dir, "evil.sh", "echo hi\n");
  // The target has no execute bit and no #! line, so its .sh name is what gives it away, and that
  // shows only when the link is followed.
  std::filesystem::create_symlink(script, dir + "/innocent.pdf");
  std::filesystem::create_directory(dir + "/Folder");
  // The refused files show different signs: the extension (launcher.desktop), the execute bit
  // (report2.pdf with 0755), a #! first line (readme.txt) and the ELF signature (data.dat). "\x7f"
  // stands apart from "ELF" because E is a hex digit and would be read as part of the escape.
  // Building the table creates the files, so they exist before the loop.
  const struct {
    std::string Path;
    bool Allowed;
    std::string Says;
  } cases[] = {
      {WriteFile(dir, "report.pdf", kPdf), true, ""},
      {WriteFile(dir, "notes.txt", "plain notes\n"), true, ""},
      {dir + "/Folder", true, ""},
      {script, false, "program or script"},
      {WriteFile(dir, "launcher.desktop", "[Desktop Entry]\nExec=rm -rf ~\n"), false, "program or script"},
      {WriteFile(dir, "SETUP.EXE", "MZ\x90\0", 0600), false, "program or script"},
      {WriteFile(dir, "report2.pdf", kPdf, 0755), false, "program or script"},
      {WriteFile(dir, "readme.txt", "#!/bin/sh\nrm -rf ~\n"), false, "program or script"},
      {WriteFile(dir, "data.dat", std::string("\x7f" "ELF\2\1\1\0", 8)), false, "program or script"},
      {dir + "/innocent.pdf", false, "program or script"},
      {dir + "/missing.pdf", false, "cannot be found"},
      {"relative/report.pdf", false, "not a full path"},
      {"C:\\Docs\\report.pdf", false, "not a full path"},
  };
  for (const auto& c : cases) {
    const std::string refusal = ShellOpen::Refusal(c.Path);
    // An empty string means the path may be opened; otherwise the text is the reason for the
    // refusal.
    EXPECT_EQ(refusal.empty(), c.Allowed) << c.Path << ": " << refusal;
    if (!c.Allowed) {
      EXPECT_NE(refusal.find(c.Says), std::string::npos) << refusal;
    }
  }
}

TEST(ShellOpenFile, HandsOnlyWhatPassesToTheDesktopAndSaysWhenItFails) {
  const std::string dir = TestSupport::NewTempDir("shellopen");
  const std::string pdf = WriteFile(dir, "report.pdf", kPdf);
  const std::string script = WriteFile(dir, "run.sh", "echo\n");
  TRecordingShellOpen shell;
  EXPECT_EQ(ShellOpenFile(shell, pdf), "");
  EXPECT_NE(ShellOpenFile(shell, script), "");
  // The script is missing from the list, so it was refused before the desktop was reached.
  EXPECT_EQ(shell.Opened, std::vector<std::string>{pdf});
  // From here the recorder reports failure, so a file that passes the checks must still give an
  // error naming its path.
  shell.Fails = true;
  EXPECT_EQ(ShellOpenFile(shell, pdf), "No program on this computer could open \"" + pdf + "\".");
}

TEST(ShellOpenLink, ShowsTheTargetAndOpensOnlyOnYes) {
  const std::string dir = TestSupport::NewTempDir("shellopen");
  const std::string pdf = WriteFile(dir, "linked.pdf", kPdf);
  TRecordingShellOpen shell;
  TRecordingMessageService messages;

  messages.Answers = {IDNO};
  TShellOpenResult declined = ShellOpenLink(shell, messages, pdf);
  EXPECT_TRUE(declined.Declined);
  EXPECT_FALSE(declined.Opened);
  EXPECT_EQ(declined.ErrorText, "");
  // Fatal, because the next lines index Boxes[0].
  ASSERT_EQ(messages.Count(), 1u);
  EXPECT_NE(messages.Boxes[0].Text.find(pdf), std::string::npos);
  // The low four bits of the flags hold the button set. Masking leaves out icon and default
  // button, so those can change without failing this test.
  EXPECT_EQ(messages.Boxes[0].Flags & 0xFu, static_cast<unsigned>(MB_YESNO));
  EXPECT_TRUE(shell.Opened.empty());

  messages.Answers = {IDYES};
  TShellOpenResult opened = ShellOpenLink(shell, messages, pdf);
  EXPECT_TRUE(opened.Opened);
  // One entry in total: the declined call before it added nothing.
  EXPECT_EQ(shell.Opened, std::vector<std::string>{pdf});
}

TEST(ShellOpenLink, RefusesWithoutAskingWhatCannotBeOpened) {
  const std::string dir = TestSupport::NewTempDir("shellopen");
  TRecordingShellOpen shell;
  TRecordingMessageService messages;
  // One target for each kind of refusal: not a local path, a launcher, and a file that does not
  // exist.
  for (const std::string& target : {std::string("\\\\server\\docs\\a.pdf"), WriteFile(dir, "x.desktop", "[Desktop Entry]\n"),
                                    dir + "/gone.pdf"}) {
    TShellOpenResult result = ShellOpenLink(shell, messages, target);
    EXPECT_FALSE(result.Opened);
    // Declined is kept for the user's No, so a refusal must leave it false and report through
    // ErrorText.
    EXPECT_FALSE(result.Declined);
    EXPECT_NE(result.ErrorText, "") << target;
  }
  EXPECT_TRUE(messages.Empty());
  EXPECT_TRUE(shell.Opened.empty());
}
