// The upgrade offer and download against the stand-in: a program folder and a data folder of
// the test's own, the service offering a newer build from a folder of upgrade files, and a
// recorded start of the updater.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "ModalTestSupport.h"
#include "ServiceFixture.h"
#include "SessionTestSupport.h"
#include "TestFolders.h"
#include "cls_UpgradeIni.h"
#include "cls_VersionBlock.h"
#include "dlg_ApplicationUpgrades.h"
#include "dm_WebApiModule.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The upgrade folder the service serves: a newer "OrvexReport", larger than one part.
std::string MakeUpgradeDir() {
  const std::string dir = TestSupport::NewTempDir("upgrades");
  // The body is 300 × 1024 = 307200 bytes, so the download has to join several parts. The last
  // value of the block, "200", is the release id, which must stay above the 100 that SetUp
  // installs.
  VersionBlock::WriteFile(dir + "/OrvexReport", {"1.0.0.2", "Orvex Report", "OrvexReport", "200"},
                          std::string(300 * 1024, 'n'), "end");
  // The file name here must match the file written above and the name that VersionData asks for.
  // The entry gives no size or checksum, yet the tests find both in the service's reply and alter
  // them there.
  WriteText(dir + "/upgrades.json", R"([{"file": "OrvexReport", "title": "Orvex Report", "versionString": "1.0.0.2",
    "releaseDate": "2027-01-02T10:00:00", "details": "<p>Better</p>"}])");
  return dir;
}

TWebApiSettings SettingsFor(const TServiceFixture& service) {
  TWebApiSettings s;
  s.ApiHost = service.HostPort();
  s.CaFile = service.CaFile();
  return s;
}

class UpgradeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logon comes first because VersionData calls the service through this session. ASSERT
    // stops the test here when it fails, so later failures are not blamed on the upgrade.
    ASSERT_EQ(Session.WebApi.ReLogon(Service.PlainUser().EMail, Service.PlainUser().Password), TReLogonResult::Accepted);
    VersionBlock::WriteFile(Program + "/OrvexReport", {"1.0.0.1", "Orvex Report", "OrvexReport", "100"}, "old");
    Env.ExeFile = Program + "/OrvexReport";
    // The trailing slash matters to the expected paths: the tests look for the download at Data +
    // "/File0.uTMP".
    Env.DataFolder = Data + "/";
    // Returning a string_view is sound here because a string literal lives as long as the program.
    Env.UpdaterProgram = [] { return std::string_view("updater bytes"); };
    // Nothing is run. The program and its arguments go into one flat list, program first, and true
    // reports a successful start. The lambda holds this, so Env must not be used after the fixture
    // is gone.
    Env.StartProgram = [this](const std::string& program, const std::vector<std::string>& args, std::string&) {
      Started.push_back(program);
      Started.insert(Started.end(), args.begin(), args.end());
      return true;
    };
  }

  // The service's entries for the running client's file.
  TJson VersionData() {
    TJson data;
    auto r = Session.WebApi.CreateApiCall(1, "appconfig-update", "CheckForUpdates", rtPost);
    r->SetRequestParam("fileList", TJson::array({"OrvexReport"}));
    // The handler writes to a local by reference, which works because CallApi has run it by the
    // time it returns. The list is copied out of the reply, so a test may alter its own copy.
    r->OnSuccessInline = [&](THttpDataRequest&, TJson* reply) { data = *Json::Arr(*reply, "versionData"); };
    r->CallApi();
    return data;
  }

  // Runs the offer, pressing Apply once it shows.
  bool OfferAndApply(const TJson& data) {
    // The click must be arranged before CheckForUpdates, which stays in the modal dialog until
    // something closes it.
    WhenModal<TApplicationUpgrades>([](TApplicationUpgrades* d) { d->btnApply->click(); });
    TApplicationUpgrades dialog(Session.Context(), Env);
    return dialog.CheckForUpdates(&data, true);
  }

  // Checks for leftovers as well as for a start: no download, no instructions, no updater program,
  // and an installed file that still reads release 100.
  void ExpectNothingStarted() {
    EXPECT_TRUE(Started.empty());
    EXPECT_FALSE(fs::exists(Data + "/File0.uTMP"));
    EXPECT_FALSE(fs::exists(Data + "/TembraUpdate.ini"));
    EXPECT_FALSE(fs::exists(Data + "/TembraUpgrade.exe"));
    EXPECT_EQ(VersionBlock::GetReleaseId(Program + "/OrvexReport"), 100);
  }

  // Members are built in this order and destroyed in reverse: the folder must be filled before
  // Service serves it, and Service must be running before SettingsFor reads its address for
  // Session.
  std::string UpgradeDir = MakeUpgradeDir();
  TServiceFixture Service{TServiceOptions{}, UpgradeDir};
  SessionTest::TTestSession Session{SettingsFor(Service), false};
  std::string Program = TestSupport::NewTempDir("program");
  std::string Data = TestSupport::NewTempDir("data");
  TUpgradeEnvironment Env;
  std::vector<std::string> Started;
};

TEST_F(UpgradeE2E, ANewerBuildIsDownloadedCheckedAndHandedToTheUpdater) {
  ASSERT_TRUE(OfferAndApply(VersionData()));
  EXPECT_EQ(Started, (std::vector<std::string>{Data + "/TembraUpgrade.exe", Data + "/TembraUpdate.ini"}));
  // Comparing whole files proves that the parts were joined in order with no gap or overlap,
  // version block included.
  EXPECT_EQ(ReadText(Data + "/File0.uTMP"), ReadText(UpgradeDir + "/OrvexReport"));
  const auto ini = UpgradeIni::Read(ReadText(Data + "/TembraUpdate.ini"));
  EXPECT_EQ(ini.EXEFile, Program + "/OrvexReport");
  ASSERT_EQ(ini.Files.size(), 1u);
  // The source of the copy is a full path in the data folder, while the target below is a bare
  // file name.
  EXPECT_EQ(ini.Files[0].UpgradeFile, Data + "/File0.uTMP");
  EXPECT_EQ(ini.Files[0].TargetFile, "OrvexReport");
  EXPECT_EQ(ReadText(Data + "/TembraUpgrade.exe"), "updater bytes");
  struct stat st {};
  ASSERT_EQ(::stat((Data + "/TembraUpgrade.exe").c_str(), &st), 0);
  // The updater arrives as plain bytes, so the owner's execute bit has to be set on the written
  // file before it can be started.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_TRUE(Session.Messages.Empty()) << Session.Messages.Texts()[0];
}

TEST_F(UpgradeE2E, AChecksumMismatchStartsNothingAndRemovesTheDownload) {
  TJson data = VersionData();
  // Just the announced checksum is altered, so the file arrives whole and the comparison after the
  // download is what fails.
  data[0]["fileCheckSum"] = "00000000000000000000000000000000";
  EXPECT_FALSE(OfferAndApply(data));
  ExpectNothingStarted();
  ASSERT_EQ(Session.Messages.Count(), 1u);
  EXPECT_EQ(Session.Messages.Boxes[0].Text,
            "The security value for \"Orvex Report\" does not match the value on the server. The upgrade has been aborted");
  EXPECT_EQ(Session.Messages.Boxes[0].Caption, "Upgrade Error");
}

TEST_F(UpgradeE2E, APartThatDoesNotAdvanceEndsTheDownload) {
  TJson data = VersionData();
  // The service's file ends before the announced size: its last part is empty.
  data[0]["fileSize"] = Json::Int(data[0], "fileSize") + 10;
  EXPECT_FALSE(OfferAndApply(data));
  ExpectNothingStarted();
  ASSERT_EQ(Session.Messages.Count(), 1u);
  // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
  // rest of the text open.
  EXPECT_EQ(Session.Messages.Boxes[0].Text.rfind("The server sent no usable data", 0), 0u);
}

TEST_F(UpgradeE2E, HostileFileNamesAreNeverOffered) {
  // Puts a real file where "../x" leads from the program folder, so that name cannot be turned
  // down merely because nothing exists there.
  WriteText(Program + "/../x", "outside");
  for (const std::string& name : std::vector<std::string>{"../x", "/etc/x", "Orvex\x01Report"}) {
    TJson data = VersionData();
    data[0]["filename"] = name;
    TApplicationUpgrades dialog(Session.Context(), Env);
    EXPECT_FALSE(dialog.CheckForUpdates(&data, true)) << name;
    EXPECT_TRUE(dialog.Rows().empty()) << name;
  }
  // Each of the three names leaves an empty offer, and a manual check then says so once, giving
  // three equal messages.
  EXPECT_EQ(Session.Messages.Texts(), std::vector<std::string>(3, "Your software is up-to-date."));
  ExpectNothingStarted();
}

TEST_F(UpgradeE2E, NoVersionListShowsNothingEvenWhenManual) {
  TApplicationUpgrades dialog(Session.Context(), Env);
  // A null list differs from a list with nothing to offer: even a manual check stays silent,
  // without the up-to-date message.
  EXPECT_FALSE(dialog.CheckForUpdates(nullptr, true));
  EXPECT_TRUE(Session.Messages.Empty());
}

TEST_F(UpgradeE2E, UncheckingEveryRowDisablesApply) {
  const TJson data = VersionData();
  TApplicationUpgrades dialog(Session.Context(), Env);
  dialog.FillOffer(&data);
  dialog.UpdateApplyButton();
  EXPECT_TRUE(dialog.btnApply->isEnabled());
  // UpdateApplyButton is not called again here, so the button has to follow the change of the
  // check box by itself.
  dialog.ViewUpgrade->item(0, TApplicationUpgrades::ViewUpgradeSelected)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(dialog.btnApply->isEnabled());
  dialog.ViewUpgrade->item(0, TApplicationUpgrades::ViewUpgradeSelected)->setCheckState(Qt::Checked);
  EXPECT_TRUE(dialog.btnApply->isEnabled());
  EXPECT_EQ(dialog.ViewUpgrade->horizontalHeaderItem(TApplicationUpgrades::ViewUpgradeProgram)->text(),
            "Application / Add-on");
}

TEST_F(UpgradeE2E, PlainHttpToAnotherHostOffersButDownloadsNothing) {
  TWebApiSettings settings;
  settings.ApiHost = "upgrades.example.invalid";
  SessionTest::TTestSession plain(settings, true);
  // The entries come from the fixture's logged-on TLS session, while the dialog below gets the
  // plain session. The offer is therefore filled without any call to the unreachable host.
  const TJson data = VersionData();
  TApplicationUpgrades dialog(plain.Context(), Env);
  dialog.FillOffer(&data);
  dialog.UpdateApplyButton();
  ASSERT_EQ(dialog.Rows().size(), 1u);
  // isHidden is asked instead of isVisible because the dialog is not shown, and a child of an
  // unshown window is not visible whatever its own state.
  EXPECT_FALSE(dialog.lblInsecure->isHidden());
  EXPECT_FALSE(dialog.btnApply->isEnabled());
}

TEST_F(UpgradeE2E, ReleaseNotesLoadNoResource) {
  TAppUpgradeReleaseNotes notes(Session.Context());
  notes.ShowNotes("<p>Notes</p><img src=\"file:///etc/hostname\"><a href=\"https://example.com\">x</a>", true);
  // Images are asked for when the notes are laid out and painted.
  (void)notes.HTMLViewer1->grab();
  // A lower bound, since layout and painting may each ask for the same image.
  EXPECT_GE(notes.HTMLViewer1->ResourcesRefused, 1);
  EXPECT_FALSE(notes.HTMLViewer1->openLinks());
  EXPECT_FALSE(notes.HTMLViewer1->openExternalLinks());
  EXPECT_EQ(notes.windowTitle(), "Release Notes:");
}

}  // namespace
