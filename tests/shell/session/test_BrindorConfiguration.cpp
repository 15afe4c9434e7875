/*
 * Exercises the two stores of TBrindorConfiguration: application settings carried as JSON, and
 * startup settings kept in QSettings. The JSON tests load text into an object and check its
 * members or what it saves again. The startup tests write keys by hand and load them, or save from
 * one object and read back with another. QSettings outlives each object, so the StartupSettings
 * fixture clears it before and after each test.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include "cls_BrindorConfiguration.h"

namespace {

// These values differ from the defaults checked in the first test, such as 250 against 5000 for
// maxResults, so a member that was not loaded shows up in the round trip.
const char* const kFull = R"({"autoUpgrade":"udEnabledWithBeta","eMailSystem":"emailPOP","promptOnExit":true,
  "autoClense":true,"slackPeriod":14,"defectLevel":3,
  "pdfConfig":{"allowPrinting":false,"allowCopying":true,"allowEditing":true,"encryptDocument":true,
               "userPassword":"u","ownerPassword":"o"},
  "gridConfig":{"printInColour":false,"printGridLines":true,"lookAndFeel":"lfUltraFlat",
                "attachmentType":"attachPDF","expandOnSend":true,"maxResults":250}})";

TEST(BrindorConfiguration, DefaultsBeforeAnyLoad) {
  // The constructor's flag picks the default mail system: emailMAPI for true, emailAsta for false.
  TBrindorConfiguration withMail(true), withoutMail(false);
  EXPECT_EQ(withMail.EMailSystem, emailMAPI);
  EXPECT_EQ(withoutMail.EMailSystem, emailAsta);
  EXPECT_EQ(withMail.AutoUpgrade, udEnabled);
  EXPECT_EQ(withMail.DefectLevel, 2);
  EXPECT_EQ(withMail.GridConfig.MaxResults, 5000);
  EXPECT_EQ(withMail.GridConfig.EMailAttachmentType, attachXLS);
  EXPECT_EQ(withMail.GridConfig.LookAndFeel, lfOffice11);
  EXPECT_TRUE(withMail.PDFConfig.AllowPrinting);
}

TEST(BrindorConfiguration, SaveAfterLoadGivesTheSameObjectInOrder) {
  TBrindorConfiguration config(false);
  const TJson in = TJson::parse(kFull);
  config.LoadAppSettings(in);
  // Comparing the dumped text also catches a member that is missing, added or written as another
  // type.
  EXPECT_EQ(config.SaveAppSettings().dump(), in.dump());

  // Names are matched without regard to case and written back in the enumeration's casing.
  config.LoadAppSettings(TJson{{"autoUpgrade", "UDDISABLED"}, {"gridConfig", {{"lookAndFeel", "LFFLAT"}}}});
  EXPECT_EQ(config.SaveAppSettings()["autoUpgrade"], "udDisabled");
  EXPECT_EQ(config.SaveAppSettings()["gridConfig"]["lookAndFeel"], "lfFlat");
}

// Loads a sparse object over a full one, so kept and reset values can be told apart: SlackPeriod
// falls from 14 to 0, while AutoUpgrade stays udEnabledWithBeta because "udSometimes" is no known
// name.
TEST(BrindorConfiguration, LoadAssignsEveryMember) {
  TBrindorConfiguration config(false);
  config.LoadAppSettings(TJson::parse(kFull));
  // Missing plain members read as false / 0; unknown or missing names keep the current value.
  config.LoadAppSettings(TJson::parse(R"({"autoUpgrade":"udSometimes","gridConfig":{},"pdfConfig":{}})"));
  EXPECT_EQ(config.AutoUpgrade, udEnabledWithBeta);
  EXPECT_EQ(config.EMailSystem, emailPOP);
  EXPECT_FALSE(config.PromptOnExit);
  EXPECT_EQ(config.SlackPeriod, 0);
  EXPECT_EQ(config.DefectLevel, 0);
  EXPECT_EQ(config.GridConfig.MaxResults, 0);  // not 5000
  EXPECT_FALSE(config.GridConfig.PrintGridLines);
  EXPECT_EQ(config.GridConfig.EMailAttachmentType, attachPDF);
  EXPECT_EQ(config.PDFConfig.UserPassword, "");

  // Sub-objects that are missing or not objects leave their settings alone.
  config.GridConfig.MaxResults = 77;
  config.LoadAppSettings(TJson::parse(R"({"gridConfig":"none"})"));
  // 77 is neither the default 5000, the loaded 250 nor the reset 0, so it can only be the value
  // set by hand.
  EXPECT_EQ(config.GridConfig.MaxResults, 77);
}

class StartupSettings : public ::testing::Test {
 protected:
  void SetUp() override { Reg().clear(); }
  void TearDown() override { Reg().clear(); }
  // Both names must match those the configuration uses, or the tests would look at a different
  // store. QSettings cannot be copied; returning it by value works because the object is built
  // directly in the caller.
  static QSettings Reg() { return QSettings(QStringLiteral("Tembra"), QStringLiteral("Orvex Report")); }
};

// States 0, 1 and 2 mean normal, minimised and maximised; a missing or unknown state, such as 7,
// gives psNone. The position is taken just for a normal window: the minimised row stores Screen
// Left 30, yet Left stays empty.
TEST_F(StartupSettings, PlacementTable) {
  struct TCase {
    std::map<std::string, int> Values;
    TWindowPlacement::TState State;
    std::optional<int> Left;
  };
  const std::vector<TCase> cases = {
      {{}, TWindowPlacement::psNone, std::nullopt},
      {{{"Screen State", 0}, {"Screen Left", 30}, {"Screen Top", 40}}, TWindowPlacement::psNormal, 30},
      {{{"Screen State", 1}, {"Screen Left", 30}}, TWindowPlacement::psMinimised, std::nullopt},
      {{{"Screen State", 2}}, TWindowPlacement::psMaximised, std::nullopt},
      {{{"Screen State", 7}}, TWindowPlacement::psNone, std::nullopt},
  };
  for (const auto& c : cases) {
    // Without this, the Screen Left of an earlier row would still be stored when later rows are
    // loaded.
    Reg().clear();
    for (const auto& [k, v] : c.Values) Reg().setValue(QString::fromStdString(k), v);
    TBrindorConfiguration config(false);
    const TWindowPlacement p = config.LoadStartupSetings();
    EXPECT_EQ(p.State, c.State);
    EXPECT_EQ(p.Left, c.Left);
  }
}

TEST_F(StartupSettings, RememberedUserNameOnlyWhenSaveIsOn) {
  // The name is stored in both halves of the test, so the switch alone decides whether it is
  // loaded.
  Reg().setValue("Save Username", 0);
  Reg().setValue("Default Username", "ann@example.com");
  TBrindorConfiguration off(false);
  off.LoadStartupSetings();
  EXPECT_FALSE(off.SaveUserName);
  EXPECT_EQ(off.DefaultUserName, "");

  Reg().setValue("Save Username", 1);
  TBrindorConfiguration on(false);
  on.LoadStartupSetings();
  EXPECT_TRUE(on.SaveUserName);
  EXPECT_EQ(on.DefaultUserName, "ann@example.com");
}

TEST_F(StartupSettings, SaveRoundTripAndRemovals) {
  TBrindorConfiguration config(false);
  config.SaveUserName = true;
  config.DefaultUserName = "bob@example.com";
  TWindowPlacement normal;
  normal.State = TWindowPlacement::psNormal;
  normal.Top = 10; normal.Left = 20; normal.Width = 900; normal.Height = 700;
  config.SaveStartupSettings(normal);

  // A second object, so the values can only have come through the store.
  TBrindorConfiguration read(false);
  const TWindowPlacement p = read.LoadStartupSetings();
  EXPECT_EQ(p.State, TWindowPlacement::psNormal);
  EXPECT_EQ(p.Top, 10);
  EXPECT_EQ(p.Width, 900);
  EXPECT_EQ(read.DefaultUserName, "bob@example.com");

  TWindowPlacement maxed;
  maxed.State = TWindowPlacement::psMaximised;
  config.SaveUserName = false;
  // Saves over the first placement. A maximised window has no position to keep, so the old Screen
  // Top must go, and the stored name goes too, although config still holds it in DefaultUserName.
  config.SaveStartupSettings(maxed);
  EXPECT_FALSE(Reg().contains("Screen Top"));
  EXPECT_FALSE(Reg().contains("Default Username"));
  EXPECT_EQ(Reg().value("Screen State").toInt(), 2);
}

}  // namespace
