// The download of a stored document without its window: file names, the file, the part loop
// and the label texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestFolders.h"
#include "cls_DocumentDownload.h"

using namespace DocumentDownload;

namespace {

// The bad ids in the name test are built from this one. Cutting it to 35 characters and adding one
// keeps the length at 36, so those rows fail on the character and not on the length.
const std::string kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Binary mode keeps the bytes as they were written. A missing file reads as empty text, just as an
// empty one does.
std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// A bad extension and a bad id end differently: the extension is dropped and the name still made,
// while a bad id gives no name at all. Ten letters after the dot are kept, eleven are not.
TEST(DocumentDownloadNames, ServiceTextNeverShapesThePath) {
  const struct {
    std::string Guid, Ext;
    std::optional<std::string> Name;
  } cases[] = {
      {kGuid, ".pdf", "Doc-" + kGuid + ".pdf"},
      {kGuid, "pdf", "Doc-" + kGuid + ".pdf"},
      {kGuid, "", "Doc-" + kGuid},
      {kGuid, ".", "Doc-" + kGuid},
      {kGuid, ".docx", "Doc-" + kGuid + ".docx"},
      {kGuid, ".ABCDEFGHIJ", "Doc-" + kGuid + ".ABCDEFGHIJ"},
      {kGuid, ".ABCDEFGHIJK", "Doc-" + kGuid},
      {kGuid, ".tar.gz", "Doc-" + kGuid},
      {kGuid, "./../../x", "Doc-" + kGuid},
      {kGuid, ".pdf/../../.bashrc", "Doc-" + kGuid},
      {kGuid, ".p df", "Doc-" + kGuid},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", ".pdf", "Doc-0F8FAD5B-D9CB-469F-A165-70867728950E.pdf"},
      {"../../../etc/passwd", ".pdf", std::nullopt},
      {"{" + kGuid + "}", ".pdf", std::nullopt},
      {kGuid.substr(0, 35) + "/", ".pdf", std::nullopt},
      {kGuid.substr(0, 35) + "g", ".pdf", std::nullopt},
      {"", ".pdf", std::nullopt},
      {kGuid + "\n", ".pdf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameFor("Doc", c.Guid, c.Ext), c.Name) << c.Guid << " " << c.Ext;
}

TEST(DocumentDownloadNames, ThePathStaysInsideTheFolder) {
  const std::string dir = TestSupport::NewTempDir("download");
  // The expected path is built from the resolved folder, because PathInside resolves links in the
  // folder and the temporary one may be reached through a link.
  const std::string canonical = std::filesystem::canonical(dir).string();
  EXPECT_EQ(PathInside(dir, "Doc-x.pdf"), canonical + "/Doc-x.pdf");
  // An empty name, the dot names and names holding a slash are all refused, not trimmed to
  // something usable.
  for (const char* name : {"", ".", "..", "../x.pdf", "a/b.pdf", "/etc/passwd"}) EXPECT_EQ(PathInside(dir, name), std::nullopt) << name;
  EXPECT_EQ(PathInside(dir + "/missing", "x.pdf"), std::nullopt);
}

TEST(DocumentDownloadFile, ReplacesAnyFileAndNeverWritesThroughALink) {
  const std::string dir = TestSupport::NewTempDir("download");
  const std::string outside = dir + "/outside.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // link is made.
  std::ofstream(outside) << "keep me";
  const std::string path = dir + "/Doc-x.pdf";
  // The link sits at the very path the download will create, so a plain open for writing would
  // follow it and overwrite outside.txt.
  std::filesystem::create_symlink(outside, path);
  TDownloadFile file;
  // Create answers with an error text; an empty one means the file is open.
  ASSERT_EQ(file.Create(path), "");
  EXPECT_TRUE(file.Append("new bytes"));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(ReadAll(outside), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadAll(path), "new bytes");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask strips the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A second download of the same document replaces the first.
  ASSERT_EQ(file.Create(path), "");
  // One byte after the earlier nine shows that the old content is gone and not merely overwritten
  // at its start.
  EXPECT_TRUE(file.Append("2"));
  file.Close();
  EXPECT_EQ(ReadAll(path), "2");
  // Missing parent folders are not created; the call reports an error text instead.
  EXPECT_NE(file.Create(dir + "/no/such/folder/x"), "");
}

namespace {

// A part source from a script: each entry is the reply to one request (nullopt: a failure).
struct TScriptedParts {
  explicit TScriptedParts(std::vector<std::optional<std::string>> AReplies) : Replies(std::move(AReplies)) {}
  std::vector<std::optional<std::string>> Replies;
  std::vector<int64_t> Offsets;
  std::string Written;
  int Afters = 0;

  // The callbacks hold a pointer to this object, so it must outlive the loop and stay where it is.
  TPartLoop Loop() {
    TPartLoop loop;
    loop.FetchPart = [this](int64_t offset) -> std::optional<std::string> {
      Offsets.push_back(offset);
      // Past the end of the script the reply is an empty part, which ends the loop, so a loop that
      // asks too often stops and shows up in Offsets.
      if (Offsets.size() > Replies.size()) return std::string();
      return Replies[Offsets.size() - 1];
    };
    loop.Append = [this](std::string_view bytes) {
      Written.append(bytes);
      return true;
    };
    loop.AfterPart = [this](int64_t) { ++Afters; };
    return loop;
  }
};

}  // namespace

// Position is capped at the size while the bytes are not cut: with size 4, parts of 3 and 5 bytes
// leave position 4 and all 8 bytes written.
TEST(DocumentDownloadLoop, FetchesFromTheBytesReceivedUntilTheEnd) {
  const struct {
    const char* Name;
    int64_t Size;
    std::vector<std::optional<std::string>> Replies;
    TDownloadEnd End;
    std::vector<int64_t> Offsets;
    std::string Written;
    int64_t Position;
  } cases[] = {
      {"size 0: no request", 0, {}, TDownloadEnd::deComplete, {}, "", 0},
      {"three parts joined", 9, {"abc", "def", "ghi"}, TDownloadEnd::deComplete, {0, 3, 6}, "abcdefghi", 9},
      {"a zero-byte part ends it", 9, {"abc", ""}, TDownloadEnd::deEmptyPart, {0, 3}, "abc", 3},
      {"a part past the end stops", 4, {"abc", "defgh"}, TDownloadEnd::deComplete, {0, 3}, "abcdefgh", 4},
      {"a failed request ends it", 9, {"abc", std::nullopt}, TDownloadEnd::deRequestFailed, {0, 3}, "abc", 3},
      {"a negative size", -1, {"abc"}, TDownloadEnd::deBadSize, {}, "", 0},
  };
  for (const auto& c : cases) {
    TScriptedParts parts(c.Replies);
    int64_t position = 0;
    EXPECT_EQ(RunPartLoop(c.Size, parts.Loop(), position), c.End) << c.Name;
    EXPECT_EQ(parts.Offsets, c.Offsets) << c.Name;
    EXPECT_EQ(parts.Written, c.Written) << c.Name;
    EXPECT_EQ(position, c.Position) << c.Name;
    // AfterPart runs once for each request, also for the empty or failed part that ends the loop.
    EXPECT_EQ(parts.Afters, static_cast<int>(c.Offsets.size())) << c.Name;
  }
}

TEST(DocumentDownloadLoop, SizesAndOffsetsBeyond32Bits) {
  // 5 GiB in parts of 1 GiB, counted without ever holding the bytes.
  const int64_t gib = int64_t{1} << 30;
  std::vector<int64_t> offsets;
  TPartLoop loop;
  loop.FetchPart = [&](int64_t offset) -> std::optional<std::string> {
    offsets.push_back(offset);
    return std::string(1, 'x');
  };
  int64_t appended = 0;
  loop.Append = [&](std::string_view bytes) {
    appended += static_cast<int64_t>(bytes.size());
    return true;
  };
  // Jump straight to the last byte of a 5 GiB document.
  int64_t position = 5 * gib - 1;
  // Starting one byte short of the end, a single one-byte part completes the document. The offset
  // asked for is 5368709119, which does not fit in 32 bits.
  EXPECT_EQ(RunPartLoop(5 * gib, loop, position), TDownloadEnd::deComplete);
  EXPECT_EQ(offsets, std::vector<int64_t>{5 * gib - 1});
  EXPECT_EQ(position, 5 * gib);
  // MB is the largest unit, so 3 GiB shows as 3072.00 MB.
  EXPECT_EQ(BytesText(3 * gib, 5 * gib, "."), "3072.00 MB / 5120.00 MB.");
  // 300 MB in 2 s: 32-bit arithmetic would have wrapped at 268 MB.
  EXPECT_EQ(SpeedText(300'000'000, 2000), "1200000 Kbit/s");
}

TEST(DocumentDownloadLoop, AFailedWriteEndsIt) {
  TScriptedParts parts({"abc", "def"});
  // Only Append is replaced; the other callbacks still record into parts.
  TPartLoop loop = parts.Loop();
  loop.Append = [](std::string_view) { return false; };
  int64_t position = 0;
  EXPECT_EQ(RunPartLoop(6, loop, position), TDownloadEnd::deWriteFailed);
  EXPECT_EQ(parts.Offsets, std::vector<int64_t>{0});
  // The position counts written bytes only, so the three bytes that were fetched but not stored
  // leave it at 0.
  EXPECT_EQ(position, 0);
}

// Each number picks its own unit, at 1024 and at 1048576 bytes, before it is rounded. That is why
// 1048575 shows as 1024.00 Kb and not as 1.00 MB.
TEST(DocumentDownloadLabels, SizesSpeedAndTheUsersSeparator) {
  const struct {
    int64_t Received, Total;
    std::string Point, Text;
  } cases[] = {
      {0, 1023, ".", "0 Bytes / 1023 Bytes."},
      {1023, 1024, ".", "1023 Bytes / 1.00 Kb."},
      {1024, 1048576, ".", "1.00 Kb / 1.00 MB."},
      {1536, 3145728, ".", "1.50 Kb / 3.00 MB."},
      {1536, 3145728, ",", "1,50 Kb / 3,00 MB."},
      {1048575, 1048576, ".", "1024.00 Kb / 1.00 MB."},
      {1048576, 1048576, ".", "1.00 MB / 1.00 MB."},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesText(c.Received, c.Total, c.Point), c.Text);
  // The speed stays blank until more than 1000 ms have passed. Bits per millisecond are Kbit/s:
  // 1048576 * 8 / 2000 gives 4194.
  const struct {
    int64_t Received;
    uint64_t Elapsed;
    std::string Text;
  } speeds[] = {{1048576, 0, ""}, {1048576, 999, ""}, {1048576, 1000, ""}, {1048576, 1001, "8380 Kbit/s"},
                {1048576, 2000, "4194 Kbit/s"}, {0, 5000, "0 Kbit/s"}};
  for (const auto& s : speeds) EXPECT_EQ(SpeedText(s.Received, s.Elapsed), s.Text) << s.Elapsed;
}

TEST(DocumentDownloadLabels, EndTextsNameTheDocument) {
  EXPECT_EQ(EndText(TDownloadEnd::deComplete, "Plan"), "");
  // A failed request has no text here, because the module's own message already reports it.
  EXPECT_EQ(EndText(TDownloadEnd::deRequestFailed, "Plan"), "");
  // The wording is left open; only the quoted document name must appear.
  for (TDownloadEnd end : {TDownloadEnd::deEmptyPart, TDownloadEnd::deBadSize, TDownloadEnd::deWriteFailed})
    EXPECT_NE(EndText(end, "Plan").find("\"Plan\""), std::string::npos);
}
