/*
 * Checks TTembraAppInfo against the running test program: its version block, folders, command
 * line, cursors and the placing of dialogs. Each test gets a new Info over its own MainForm, but
 * the override cursor belongs to the whole application, so TearDown empties its stack before the
 * next test. The folder tests build their expected paths from XDG_DATA_HOME and XDG_RUNTIME_DIR,
 * and both must be set.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "cls_QtText.h"
#include "cls_ScreenCodes.h"
#include "cls_TembraAppInfo.h"

namespace fs = std::filesystem;

// Pins the codes at compile time, so a change that shifts one of them stops the build.
static_assert(Screen_None == 0 && Screen_Today == 2 && Screen_ReportDisplay == 9);

namespace {

constexpr const char* kAppId = "app.tembra.orvexreport-desktop";

class TembraAppInfo : public ::testing::Test {
 protected:
  QWidget MainForm;
  // Declared after MainForm, so the widget exists when its address is taken and is destroyed after
  // Info.
  TTembraAppInfo Info{&MainForm, kAppId, "Orvex Report/"};

  void TearDown() override {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
};

// Tells "no override" (nullopt) from an override that shows the arrow, which a bare shape could
// not.
std::optional<Qt::CursorShape> OverrideShape() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  if (!cursor) return std::nullopt;
  return cursor->shape();
}

}  // namespace

TEST_F(TembraAppInfo, KnowsItselfFromItsVersionBlock) {
  EXPECT_EQ(Info.AppId(), kAppId);
  EXPECT_EQ(Info.MainForm(), &MainForm);
  EXPECT_EQ(Info.AppReleaseId(), ORVEX_EXPECTED_RELEASE_ID);
  // The version functions take a file path, so the test reads the block out of its own executable.
  const std::string self = FromQ(QCoreApplication::applicationFilePath());
  EXPECT_EQ(TTembraAppInfo::GetVersionString(self), ORVEX_EXPECTED_FILE_VERSION);
  EXPECT_EQ(TTembraAppInfo::GetInternalName(self), "test_appinfo");
  EXPECT_EQ(TTembraAppInfo::GetProductName(self), "Orvex Report");
  // A file that does not exist gives release id 0.
  EXPECT_EQ(TTembraAppInfo::GetReleaseId(self + ".missing"), 0);
}

TEST_F(TembraAppInfo, FoldersEndWithASeparatorAndExist) {
  const std::string data = std::getenv("XDG_DATA_HOME");
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(Info.DataPath(), data + "/Orvex Report/");
  EXPECT_EQ(Info.TempPath(), runtime + "/Orvex Report/");
  const std::string docs = Info.MyDocsPath();
  EXPECT_EQ(docs.back(), '/');
  for (const std::string& path : {Info.DataPath(), Info.TempPath(), docs}) EXPECT_TRUE(fs::is_directory(path)) << path;

  // A suffix without its separator still gives paths that end with one.
  TTembraAppInfo bare(&MainForm, kAppId, "Bare Suffix");
  EXPECT_EQ(bare.DataPath(), data + "/Bare Suffix/");
  EXPECT_EQ(bare.TempPath(), runtime + "/Bare Suffix/");
}

TEST_F(TembraAppInfo, TempPathRefusesALink) {
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::create_directories(runtime + "/Real Folder");
  // The target is a real folder in the same place, so the refusal below can come only from the
  // link itself.
  fs::create_directory_symlink(runtime + "/Real Folder", runtime + "/Linked Suffix");
  TTembraAppInfo linked(&MainForm, kAppId, "Linked Suffix/");
  EXPECT_THROW(linked.TempPath(), EFolderError);
}

TEST_F(TembraAppInfo, IsParamSetMatchesWholeArgumentsIgnoringCase) {
  // The first entry stands for the program path and is skipped, although it ends in noSSL. The
  // others are compared whole, leading dash included: "-debugGUI" is found and "debugGUI" is not.
  // An empty name counts as not set.
  Info.SetArguments({"/opt/Orvex Report/noSSL", "NOSSL", "-debugGUI", "/x", "extra"});
  const struct {
    const char* name;
    bool set;
  } cases[] = {{"noSSL", true},   {"nossl", true},     {"NoSsl", true}, {"debugGUI", false}, {"-debugGUI", true},
               {"x", false},      {"noSS", false},     {"noSSLx", false}, {"EXTRA", true},    {"", false}};
  for (const auto& c : cases) EXPECT_EQ(Info.IsParamSet(c.name), c.set) << c.name;

  Info.SetArguments({"noSSL"});  // the program path is not an argument
  EXPECT_FALSE(Info.IsParamSet("noSSL"));
}

// SetArguments is not called here, so Info reads the process's own arguments. Upper-casing them
// checks that case is ignored; when the program was started without arguments, the loop has
// nothing to check.
TEST_F(TembraAppInfo, IsParamSetReadsTheRealCommandLine) {
  const QStringList arguments = QCoreApplication::arguments();
  ASSERT_FALSE(arguments.isEmpty());
  EXPECT_FALSE(Info.IsParamSet(FromQ(arguments[0])));
  for (qsizetype i = 1; i < arguments.size(); ++i) EXPECT_TRUE(Info.IsParamSet(FromQ(arguments[i].toUpper())));
}

TEST_F(TembraAppInfo, CursorsReplaceOneAnotherAndNeverStack) {
  Info.ShowQueryCursor();  // nothing registered yet: the arrow
  EXPECT_EQ(OverrideShape(), Qt::ArrowCursor);

  // Number 1 is the query cursor and 2 the send-mail cursor, as the shapes expected below show.
  Info.RegisterCursor(1, QCursor(Qt::CrossCursor));
  Info.RegisterCursor(2, QCursor(Qt::PointingHandCursor));
  Info.ShowHourGlassCursor();
  EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
  Info.ShowQueryCursor();
  EXPECT_EQ(OverrideShape(), Qt::CrossCursor);
  Info.ShowSendMailCursor();
  EXPECT_EQ(OverrideShape(), Qt::PointingHandCursor);
  Info.ShowQueryCursor();
  // One override at most: a single restore uncovers the plain cursor.
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(OverrideShape(), std::nullopt);

  // Two calls and one reset: if the calls stacked, an hourglass would remain after
  // ShowDefaultCursor.
  Info.ShowHourGlassCursor();
  Info.ShowHourGlassCursor();
  Info.ShowDefaultCursor();
  EXPECT_EQ(OverrideShape(), std::nullopt);
  // With no override left, a further reset must change nothing.
  Info.ShowDefaultCursor();
  EXPECT_EQ(OverrideShape(), std::nullopt);
}

// The offset is half the difference in size, rounded, then added to the main window's position.
// For a width of 803 against 300 that is 251.5, rounded to 252, plus 100 gives 352; for a height
// of 600 against 603 it is -1.5, rounded to -2, plus 50 gives 48.
TEST_F(TembraAppInfo, CentresOnTheMainWindowRoundingHalvesToEven) {
  const struct {
    int mainWidth, mainHeight, dialogWidth, dialogHeight, left, top;
  } cases[] = {
      {800, 600, 300, 200, 350, 250},
      {801, 600, 300, 200, 350, 250},    // 250.5 -> 250
      {803, 601, 300, 200, 352, 250},    // 251.5 -> 252, 200.5 -> 200
      {800, 600, 1000, 800, 0, -50},     // larger than the main window: negative offsets
      {800, 600, 1001, 600, 0, 50},      // -100.5 -> -100
      {800, 600, 1003, 603, -2, 48},     // -101.5 -> -102, -1.5 -> -2
  };
  for (const auto& c : cases) {
    // The window stands away from the origin, so a result that left out its position would fail.
    MainForm.setGeometry(100, 50, c.mainWidth, c.mainHeight);
    QWidget dialog;
    dialog.resize(c.dialogWidth, c.dialogHeight);
    Info.CenterToMainForm(&dialog);
    EXPECT_EQ(dialog.pos(), QPoint(c.left, c.top)) << c.mainWidth << "x" << c.mainHeight << " / " << c.dialogWidth
                                                   << "x" << c.dialogHeight;
  }
  // A null dialog is accepted; the call just has to return.
  Info.CenterToMainForm(nullptr);
}
