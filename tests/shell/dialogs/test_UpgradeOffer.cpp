// The offer rules, the file-name checks, the download loop and the progress texts, without a
// window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "TestFolders.h"
#include "cls_UpgradeDownload.h"
#include "cls_UpgradeIni.h"
#include "cls_UpgradeOffer.h"
#include "cls_VersionBlock.h"

namespace fs = std::filesystem;

namespace {

// Binary mode writes the bytes as given, CRLF included. The stream closes when the function
// returns, so the caller can read the file back at once, and an existing file is truncated first.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Stream-buffer iterators copy every byte, where formatted reading would drop white space. A file
// that cannot be opened gives an empty string, so its absence shows up as a failed comparison and
// not as an exception.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds a complete server entry with valid members, so a test spoils only the member it is about.
// The title joins name and release, as in "OrvexReport 101", which shows which of two entries for
// one file was picked.
TJson Entry(const std::string& name, int64_t release, bool beta = false, int64_t fileId = 1) {
  return TJson{{"filename", name}, {"releaseId", release}, {"isBeta", beta}, {"title", name + " " + std::to_string(release)},
               {"versionString", "v"}, {"releaseDate", "2027-01-02"}, {"details", "<p>n</p>"},
               {"fileId", fileId}, {"fileCheckSum", "ABC"}, {"fileSize", 10}};
}

// Each test gets a fresh program folder with two files: OrvexReport, whose version block carries
// release 100, and plain.dat, which has no version block. The releases in the offer cases are
// chosen around these two.
class UpgradeOfferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fFolder = TestSupport::NewTempDir("program");
    VersionBlock::WriteFile(fFolder + "/OrvexReport", {"1.0.0.1", "Orvex Report", "OrvexReport", "100"});
    WriteText(fFolder + "/plain.dat", "no block");
  }
  // Runs the entries through BuildOffer and keeps only the row titles, in row order, so that one
  // comparison covers which entries were offered, how many and in which order.
  std::vector<std::string> Offered(const TJson& entries, bool betas) {
    UpgradeOffer::TOfferRules rules;
    rules.IncludeBetas = betas;
    // BuildOffer asks this callback for the release already on disk. Reading it from the file's
    // version block makes the cases depend on the files that SetUp wrote.
    rules.LocalReleaseId = [](const fs::path& p) { return VersionBlock::GetReleaseId(p.string()); };
    std::vector<std::string> titles;
    for (const auto& row : UpgradeOffer::BuildOffer(&entries, fFolder, rules)) titles.push_back(row.Title);
    return titles;
  }
  std::string fFolder;
};

// An entry is offered when its release is above the installed one: against 100, release 101 is
// offered while 100 and 99 are not. The first entry for a name settles that name in any letter
// case, even when it offers nothing, so orvexreport 100 followed by OrvexReport 200 gives no row.
// A beta skipped by the setting does not settle the name: beta 300 followed by 101 gives 101.
TEST_F(UpgradeOfferTest, OfferRules) {
  using V = std::vector<std::string>;
  // Names with a folder step, an absolute path, a line break or a backslash are dropped however
  // high their release is. The file id case uses 1 << 33, which is 8589934592, and starts from an
  // int64_t because shifting a 32-bit int that far is undefined. Array items that are not objects
  // are passed over.
  struct TCase {
    const char* What;
    TJson Entries;
    bool Betas;
    V Expected;
  } cases[] = {
      {"equal release", TJson::array({Entry("OrvexReport", 100)}), false, V{}},
      {"higher release", TJson::array({Entry("OrvexReport", 101)}), false, V{"OrvexReport 101"}},
      {"lower release", TJson::array({Entry("OrvexReport", 99)}), false, V{}},
      {"first of a name wins, other case", TJson::array({Entry("orvexreport", 100), Entry("OrvexReport", 200)}), false, V{}},
      {"first of a name wins when offered", TJson::array({Entry("OrvexReport", 150), Entry("ORVEXREPORT", 200)}), false,
       V{"OrvexReport 150"}},
      {"missing file", TJson::array({Entry("Other", 500)}), false, V{}},
      {"beta without the setting", TJson::array({Entry("OrvexReport", 101, true)}), false, V{}},
      {"beta with the setting", TJson::array({Entry("OrvexReport", 101, true)}), true, V{"OrvexReport 101"}},
      {"a passed-over beta leaves the name free", TJson::array({Entry("OrvexReport", 300, true), Entry("OrvexReport", 101)}),
       false, V{"OrvexReport 101"}},
      {"no version block counts as 0", TJson::array({Entry("plain.dat", 1)}), false, V{"plain.dat 1"}},
      {"hostile names", TJson::array({Entry("../OrvexReport", 900), Entry("/etc/passwd", 900), Entry("Orvex\nReport", 900),
                                      Entry("./OrvexReport", 900), Entry("a\\b", 900)}),
       false, V{}},
      {"file id beyond 32 bits", TJson::array({Entry("OrvexReport", 101, false, int64_t{1} << 33)}), false, V{}},
      {"not objects", TJson::array({1, "x", nullptr}), false, V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(Offered(c.Entries, c.Betas), c.Expected) << c.What;
}

// A member of the wrong type or with an impossible value costs only its own cell: month 13 leaves
// the date unset, a numeric title becomes empty and a text size becomes 0, while the row itself is
// still offered.
TEST_F(UpgradeOfferTest, BadMembersLeaveCellsEmptyAndNeverThrow) {
  TJson e = Entry("OrvexReport", 101);
  e["releaseDate"] = "2027-13-45";
  e["title"] = 12;
  e["fileSize"] = "big";
  const TJson entries = TJson::array({e});
  // The rules stay at their defaults here, so BuildOffer also has to cope without a LocalReleaseId
  // callback.
  UpgradeOffer::TOfferRules rules;
  std::vector<TUpgradeOfferRow> rows;
  ASSERT_NO_THROW(rows = UpgradeOffer::BuildOffer(&entries, fFolder, rules));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].ReleaseDate);
  EXPECT_EQ(rows[0].Title, "");
  EXPECT_EQ(rows[0].FileSize, 0);
  // A missing reply and a reply of the wrong JSON type both count as an empty offer, so a caller
  // needs no check of its own before the call.
  EXPECT_TRUE(UpgradeOffer::BuildOffer(nullptr, fFolder, rules).empty());
  const TJson notArray = TJson::object();
  EXPECT_TRUE(UpgradeOffer::BuildOffer(&notArray, fFolder, rules).empty());
}

// The name etc/passwd has no parent step and would pass a check on its text alone. It is refused
// because the link inside the program folder leads out of it, so the path has to be resolved on
// disk.
TEST_F(UpgradeOfferTest, ALinkOutOfTheProgramFolderIsNoProgramFile) {
  fs::create_symlink("/etc", fFolder + "/etc");
  EXPECT_FALSE(UpgradeOffer::ResolveProgramFile(fFolder, "etc/passwd"));
  EXPECT_TRUE(UpgradeOffer::ResolveProgramFile(fFolder, "OrvexReport"));
  fs::create_directory(fFolder + "/sub");
  // The file sub/file does not exist, yet it resolves: an upgrade may bring a new file as long as
  // its folder lies inside the program folder.
  EXPECT_TRUE(UpgradeOffer::ResolveProgramFile(fFolder, "sub/file"));
}

// A release is remembered for a file name together with a checksum, and it survives the trip
// through JSON text. The name matches in any letter case, but another checksum gives 0, so a file
// changed since the installation no longer counts as that release.
TEST(InstalledReleases, RememberedOnlyWhileTheFileIsTheOneInstalled) {
  UpgradeOffer::TInstalledReleases releases;
  releases.Put("Plain.dat", "AAAA", 7);
  const UpgradeOffer::TInstalledReleases back(releases.ToJsonText());
  EXPECT_EQ(back.Get("plain.dat", "AAAA"), 7);
  EXPECT_EQ(back.Get("plain.dat", "BBBB"), 0);
  // Text that cannot be parsed gives an empty store instead of an exception, and each lookup in it
  // then answers 0.
  EXPECT_EQ(UpgradeOffer::TInstalledReleases("not json").Get("plain.dat", "AAAA"), 0);
}

TEST(UpgradeTexts, SizeAndSpeedLabels) {
  using namespace UpgradeDownload;
  // The unit is chosen from the byte count before rounding, so 1048575 bytes is still "1024.00 Kb"
  // and one byte more becomes "1.00 MB". The Total flag adds the closing full stop, and Sep
  // replaces only the decimal point.
  struct {
    int64_t Bytes;
    bool Total;
    char Sep;
    const char* Expected;
  } sizes[] = {{0, true, '.', "0 Bytes."},          {1023, false, '.', "1023 Bytes"},
               {1024, true, '.', "1.00 Kb."},        {1536, false, ',', "1,50 Kb"},
               {1048575, false, '.', "1024.00 Kb"},  {1048576, true, '.', "1.00 MB."},
               {5 * 1048576 + 524288, false, ',', "5,50 MB"}};
  for (const auto& s : sizes) EXPECT_EQ(SizeText(s.Bytes, s.Total, s.Sep), s.Expected) << s.Bytes;
  EXPECT_EQ(BytesText(512, 2048, '.'), "512 Bytes / 2.00 Kb.");
  // No speed is shown for 0 or 1000 elapsed milliseconds. At 2000 the result is 100000 bytes * 8 /
  // 2000 ms = 400 Kbit/s.
  EXPECT_EQ(SpeedText(100000, 0), "?? Kbit/s");
  EXPECT_EQ(SpeedText(100000, 1000), "?? Kbit/s");
  EXPECT_EQ(SpeedText(100000, 2000), "400 Kbit/s");
}

// Plain http is accepted only when the whole host is a loopback one. The name
// 127.0.0.1.example.com begins like a loopback address and is refused, so a prefix comparison
// would not do; ftp is refused even on loopback.
TEST(UpgradeDownloadRules, OnlyVerifiedTlsOrLoopback) {
  using UpgradeDownload::DownloadAllowed;
  EXPECT_TRUE(DownloadAllowed("https://api.example.com/api/v1/x/y"));
  EXPECT_TRUE(DownloadAllowed("http://127.0.0.1:45455/api/v1/x/y"));
  EXPECT_TRUE(DownloadAllowed("http://localhost:1/api"));
  EXPECT_TRUE(DownloadAllowed("http://[::1]:1/api"));
  EXPECT_FALSE(DownloadAllowed("http://api.example.com/api/v1/x/y"));
  EXPECT_FALSE(DownloadAllowed("http://127.0.0.1.example.com/api"));
  EXPECT_FALSE(DownloadAllowed("ftp://127.0.0.1/api"));
}

// The item describes a 20-byte body whose checksum comes from FileMd5, the same function family
// the download uses, so each failure case needs to change just one thing to break a good download.
class DownloadLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fDir = TestSupport::NewTempDir("data");
    fBody = "0123456789abcdefghij";
    fItem.DownloadId = 4;
    fItem.Title = "Orvex Report";
    fItem.FileSize = static_cast<int32_t>(fBody.size());
    WriteText(fDir + "/ref", fBody);
    fItem.MD5CheckSum = UpgradeDownload::FileMd5(fDir + "/ref");
  }
  // Returns a fetcher that serves the body in slices of the given size from the requested offset;
  // substr shortens the last one. It captures the fixture by pointer and must not outlive the
  // test.
  UpgradeDownload::TPartFetcher InParts(size_t size) {
    return [this, size](int32_t id, int64_t offset) -> std::optional<std::string> {
      EXPECT_EQ(id, 4);
      ++fCalls;
      return fBody.substr(static_cast<size_t>(offset), size);
    };
  }
  std::string fDir, fBody;
  TUpgradeItem fItem;
  int fCalls = 0;
};

// With 7-byte parts the 20-byte body arrives as 7, 7 and 6 bytes. The progress callback gets the
// running total, hence 7, 14 and 20, not the size of each part.
TEST_F(DownloadLoopTest, PartsAreAppendedAndChecked) {
  std::vector<int64_t> seen;
  const auto r = UpgradeDownload::DownloadFile(fItem, fDir + "/File0.uTMP", InParts(7), [&](int64_t p) { seen.push_back(p); });
  EXPECT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(seen, (std::vector<int64_t>{7, 14, 20}));
  EXPECT_EQ(ReadText(fDir + "/File0.uTMP"), fBody);
}

// A part has to bring at least one byte and must not run past the announced size: an empty part
// would never advance the loop, and 30 bytes for a 20-byte file are refused. The comparison of
// checksums is exact in letter case.
TEST_F(DownloadLoopTest, FailuresEndTheDownloadWithAMessage) {
  struct {
    const char* What;
    UpgradeDownload::TPartFetcher Fetch;
    std::string MD5;
    int32_t Size;
    const char* MessageStart;
  } cases[] = {
      {"lower-case checksum never matches", InParts(7), "", 20, "The security value for \"Orvex Report\" does not match"},
      {"an empty part", [](int32_t, int64_t) { return std::optional<std::string>(""); }, "", 20, "The server sent no usable data"},
      {"a part past the end", [](int32_t, int64_t) { return std::optional<std::string>(std::string(30, 'x')); }, "", 20,
       "The server sent no usable data"},
      {"a failed request", [](int32_t, int64_t) { return std::optional<std::string>(); }, "", 20, ""},
      {"a zero-size file", InParts(7), "", 0, "The upgrade \"Orvex Report\" is an empty file"},
  };
  for (auto& c : cases) {
    // Works on a copy, so that a changed size or checksum does not leak into the next case.
    TUpgradeItem item = fItem;
    item.FileSize = c.Size;
    if (std::string(c.What).find("lower-case") != std::string::npos) {
      // The cast to unsigned char is needed because tolower is undefined for negative char values.
      for (char& ch : item.MD5CheckSum) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    const auto r = UpgradeDownload::DownloadFile(item, fDir + "/File0.uTMP", c.Fetch, nullptr);
    EXPECT_FALSE(r.Ok) << c.What;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(r.Message.rfind(c.MessageStart, 0), 0u) << c.What << ": " << r.Message;
  }
}

// Follows the files of an upgrade in the order they are handled: the ini for the updater, the
// updater program, the temporary downloads and the probe for write access.
TEST(UpgradeFiles, IniUpdaterAndStaging) {
  const std::string dir = TestSupport::NewTempDir("data");
  WriteText(dir + "/TembraUpdate.ini", "[File5]\r\nUpgradeFile=/old\r\n");
  UpgradeDownload::TUpgradeIniFile ini;
  ini.EXEFile = "/opt/orvex/OrvexReport";
  ini.Files = {{dir + "/File0.uTMP", "OrvexReport"}, {dir + "/File1.uTMP", "lib/x.so"}};
  UpgradeDownload::WriteUpgradeIni(dir + "/TembraUpdate.ini", ini);
  // Written whole: nothing of the older file is left, and the updater's reader agrees.
  const std::string text = ReadText(dir + "/TembraUpdate.ini");
  EXPECT_EQ(text.find("File5"), std::string::npos);
  // Reading the text back with UpgradeIni ties writer and reader together: a change to the format
  // on one side alone fails here.
  const auto back = UpgradeIni::Read(text);
  EXPECT_EQ(back.EXEFile, "/opt/orvex/OrvexReport");
  EXPECT_EQ(back.ApplicationName, "Orvex Report");
  EXPECT_EQ(back.MainFormClass, "TBrindorMain");
  ASSERT_EQ(back.Files.size(), 2u);
  EXPECT_EQ(back.Files[1].TargetFile, "lib/x.so");
  EXPECT_FALSE(back.Files[1].SourceFile);

  UpgradeDownload::WriteUpdaterProgram(dir + "/TembraUpgrade.exe", "old");
  // The second write must replace the first in full, and the file must end up executable for its
  // owner, since it is there to be started.
  UpgradeDownload::WriteUpdaterProgram(dir + "/TembraUpgrade.exe", "new program");
  EXPECT_EQ(ReadText(dir + "/TembraUpgrade.exe"), "new program");
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/TembraUpgrade.exe").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  WriteText(dir + "/File0.uTMP", "x");
  WriteText(dir + "/keep.txt", "x");
  // Only the downloaded .uTMP file goes; other files in the data folder have to survive the
  // clean-up.
  UpgradeDownload::DeleteTempFiles(dir);
  EXPECT_FALSE(fs::exists(dir + "/File0.uTMP"));
  EXPECT_TRUE(fs::exists(dir + "/keep.txt"));

  // The check creates chk.tmp as a probe and removes it again. When a file of that name already
  // exists the check fails and leaves it in place, so it never deletes a file it did not create.
  EXPECT_TRUE(UpgradeDownload::CheckWriteAccess(dir));
  EXPECT_FALSE(fs::exists(dir + "/chk.tmp"));
  WriteText(dir + "/chk.tmp", "");
  EXPECT_FALSE(UpgradeDownload::CheckWriteAccess(dir));
  EXPECT_TRUE(fs::exists(dir + "/chk.tmp"));
}

}  // namespace
