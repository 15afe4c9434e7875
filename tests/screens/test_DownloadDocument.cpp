// The "Downloading Document" window in a small session, its part calls answered by a scripted
// loopback server: the file it writes, what reaches the shell-open layer, and its labels under
// a clock the test sets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_JsonHelpers.h"
#include "dlg_DownloadDocument.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

const std::string kGuid = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// A missing file reads as empty text, so the cases that expect no file ask the file system
// instead.
std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the body of one good part reply. Empty Bytes give an empty partData, which is how a
// zero-byte part is scripted.
std::string PartReply(const std::string& Bytes) { return TJson{{"partData", StreamToBase64(Bytes)}}.dump(); }

class DownloadDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The labels take their decimal sign from the default locale, so it is fixed here to give a
    // point on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Start();
  }
  // A new server, session and window: nothing of an earlier download is left.
  void Start() {
    // The window uses the session's context and the session talks to the server's port, so they
    // are taken down in that order and built in the reverse one.
    Dialog.reset();
    S.reset();
    Server = std::make_unique<TScriptedHttpServer>();
    S = std::make_unique<TTestSession>(LoopbackSettings(Server->Port()), true);
    Dialog = std::make_unique<TDownloadDocument>(S->Context());
  }
  // The default locale belongs to the whole process, and one test leaves it German.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
  // The folder is resolved because the download writes to, and opens, the resolved path.
  std::string Expected(const std::string& Name) { return std::filesystem::canonical(S->AppInfo.TempPath()).string() + "/" + Name; }
  // Returns the fileOffset of each request as text, in order, and checks on the way that each one
  // asks for a part of kGuid.
  std::vector<std::string> Offsets() {
    std::vector<std::string> offsets;
    for (const auto& r : Server->Requests()) {
      EXPECT_NE(r.Target.find("/history/GetAttachDocPart?"), std::string::npos) << r.Target;
      EXPECT_NE(r.Target.find("docGuid=" + kGuid), std::string::npos) << r.Target;
      const auto at = r.Target.find("fileOffset=");
      // The 11 is the length of "fileOffset=". When no parameter follows, find gives npos and
      // substr simply runs to the end of the target.
      offsets.push_back(at == std::string::npos ? "" : r.Target.substr(at + 11, r.Target.find('&', at) - at - 11));
    }
    return offsets;
  }

  // Members are destroyed in reverse order, so the window goes before the session and the session
  // before the server.
  std::unique_ptr<TScriptedHttpServer> Server;
  std::unique_ptr<TTestSession> S;
  std::unique_ptr<TDownloadDocument> Dialog;
};

TEST_F(DownloadDocumentTest, ThreePartsAreJoinedIntoTheFileWhichIsThenOpened) {
  // The parts are 5, 8 and 6 bytes long, which gives the size 19 and the offsets 0, 5 and 13. They
  // are queued first because the download below fetches them all before it returns.
  for (const char* part : {"%PDF-", "1.4 body", " %%EOF"}) Server->Reply(200, "OK", PartReply(part));
  EXPECT_TRUE(Dialog->DownloadAndDisplayAttachedDoc(kGuid, "Procedure", ".pdf", 19));
  const std::string path = Expected("Doc-" + kGuid + ".pdf");
  EXPECT_EQ(ReadAll(path), "%PDF-1.4 body %%EOF");
  EXPECT_EQ(Offsets(), (std::vector<std::string>{"0", "5", "13"}));
  // Opened exactly once, with the full path of the finished file.
  EXPECT_EQ(S->ShellOpen.Opened, std::vector<std::string>{path});
  EXPECT_TRUE(S->Messages.Empty());
  EXPECT_FALSE(Dialog->isVisible());
  EXPECT_EQ(Dialog->FileName->text(), "Downloading Procedure");
  EXPECT_EQ(Dialog->windowTitle(), "Downloading Document");
  EXPECT_TRUE(Dialog->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(Dialog->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(DownloadDocumentTest, HowADownloadEnds) {
  const struct {
    const char* Name;
    std::string Guid, Ext;
    int64_t Size;
    std::vector<std::pair<int, std::string>> Replies;  // status, body
    bool Opened;
    std::string File;  // what the file holds afterwards; "-" none written
    std::vector<std::string> Offsets;
    std::string Says;  // in the "File Error" box; empty: no such box
  } cases[] = {
      {"size 0: an empty file, no request", kGuid, "pdf", 0, {}, true, "", {}, ""},
      {"no extension", kGuid, "", 3, {{200, PartReply("abc")}}, true, "abc", {"0"}, ""},
      {"a zero-byte part", kGuid, ".pdf", 6, {{200, PartReply("abc")}, {200, PartReply("")}}, false, "abc", {"0", "3"},
       "stopped"},
      {"a part past the end", kGuid, ".pdf", 4, {{200, PartReply("abc")}, {200, PartReply("defgh")}}, true,
       "abcdefgh", {"0", "3"}, ""},
      {"a failed part keeps what came", kGuid, ".pdf", 6, {{200, PartReply("abc")}, {404, "{}"}}, false, "abc",
       {"0", "3"}, ""},
      {"part data that is not base64", kGuid, ".pdf", 6, {{200, "{\"partData\":\"%%%\"}"}}, false, "", {"0"}, ""},
      {"a negative size", kGuid, ".pdf", -5, {}, false, "-", {}, "size is not valid"},
      {"a hostile id", "../../.bashrc", ".pdf", 3, {}, false, "-", {}, "no valid id"},
      {"a script is downloaded but not run", kGuid, ".sh", 3, {{200, PartReply("id\n")}}, false, "id\n", {"0"},
       "program or script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh server drops unused replies and recorded requests, which would otherwise count in
    // the next case.
    Start();
    for (const auto& [status, body] : c.Replies) Server->Reply(status, status == 200 ? "OK" : "Not Found", body);
    // Mirrors the naming rule of the download: an extension without a dot gets one, so "pdf" and
    // ".pdf" lead to the same file.
    const std::string path = Expected("Doc-" + c.Guid + (c.Ext.empty() ? "" : c.Ext[0] == '.' ? c.Ext : "." + c.Ext));
    // Most cases share one id and so one name. A file left from before would break the "-" rows
    // and could make others pass without a write.
    std::filesystem::remove(path);
    EXPECT_EQ(Dialog->DownloadAndDisplayAttachedDoc(c.Guid, "Doc", c.Ext, c.Size), c.Opened);
    // The script case shows that a complete download is not always opened: its file is there, but
    // nothing reaches the shell.
    EXPECT_EQ(S->ShellOpen.Opened.size(), c.Opened ? 1u : 0u);
    if (c.File == "-") {
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(ReadAll(path), c.File);
    }
    EXPECT_EQ(Offsets(), c.Offsets);
    bool said = false;
    // The boxes are searched by caption and part of the text, so the full wording may change.
    for (const auto& box : S->Messages.Boxes)
      if (box.Caption == "File Error" && box.Text.find(c.Says) != std::string::npos) said = true;
    if (!c.Says.empty()) {
      EXPECT_TRUE(said) << (S->Messages.Empty() ? "" : S->Messages.Boxes[0].Text);
    }
    // A failed request is reported by the module's own message.
    if (!c.Replies.empty() && c.Replies.back().first != 200) {
      // A failed part ends the download, so a bad status can only be the last reply of a case.
      EXPECT_FALSE(S->ModuleMessages.Empty());
    }
  }
}

TEST_F(DownloadDocumentTest, LabelsFollowTheClockAndTheUsersLocale) {
  uint64_t now = 10'000;
  // The clock reads now by reference, so changing the variable moves the window's time without
  // waiting.
  Dialog->TickCount = [&now] { return now; };
  Dialog->TimeStart = 10'000;
  // Speeds are cut, not rounded: 3145728 * 8 / 3000 is 8388.6 and shows as 8388. At exactly 1000
  // ms the label is still blank.
  const struct {
    int64_t Position, Maximum;
    uint64_t Elapsed;
    std::string Bytes, Speed;
  } cases[] = {
      {0, 1023, 0, "0 Bytes / 1023 Bytes.", ""},
      {1024, 1024, 500, "1.00 Kb / 1.00 Kb.", ""},
      {0, 1048576, 1000, "0 Bytes / 1.00 MB.", ""},
      {1536, 3145728, 1001, "1.50 Kb / 3.00 MB.", "12 Kbit/s"},
      {3145728, 3145728, 3000, "3.00 MB / 3.00 MB.", "8388 Kbit/s"},
      {int64_t{3} << 30, int64_t{5} << 30, 10000, "3072.00 MB / 5120.00 MB.", "2576980 Kbit/s"},
  };
  for (const auto& c : cases) {
    Dialog->SetProgress(c.Position, c.Maximum);
    // Time is set as a distance from TimeStart, so Elapsed is what the speed is divided by.
    now = 10'000 + c.Elapsed;
    Dialog->UpdateProgressLabels();
    EXPECT_EQ(Dialog->lblBytesRecieved->text().toStdString(), c.Bytes);
    EXPECT_EQ(Dialog->lblSpeed->text().toStdString(), c.Speed) << c.Elapsed;
    // The 3 GiB row would not survive a 32-bit position.
    EXPECT_EQ(Dialog->Position(), c.Position);
  }
  // The locale changes while the window exists, so the decimal sign has to be looked up at each
  // update and not kept from construction.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Dialog->SetProgress(1536, 3145728);
  Dialog->UpdateProgressLabels();
  EXPECT_EQ(Dialog->lblBytesRecieved->text().toStdString(), "1,50 Kb / 3,00 MB.");
}

}  // namespace
