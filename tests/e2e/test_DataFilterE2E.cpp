// The data filter against the stand-in service: a logon loads the search settings and the
// user's stored filter and marks the caption; switching the filter off and on again through the
// main window's command changes what the service stores and what Today counts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <memory>

#include "LogonTestSupport.h"
#include "MainWindowE2ESupport.h"
#include "ModalTestSupport.h"
#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "cls_QtText.h"
#include "dlg_DataFilter.h"
#include "cls_KavlinGridTableView.h"
#include "fam_SearchScreen.h"
#include "fam_TodayScreen.h"
#include "fam_UserLogon.h"
#include "frame_SearchEntry.h"
#include "frm_BrindorMain.h"

namespace {

constexpr const char* kMarker = "   *** FILTER ACTIVE ***";

int Leading(const QString& text) { return text.section(' ', 0, 0).toInt(); }

class DataFilterE2E : public LogonTest::TMainWindowE2E {
 protected:
  void SetUp() override {
    LogonTest::TMainWindowE2E::SetUp();
    RegisterScreen(Screen_Search,
                   [](TSessionContext& session, QWidget* parent) { return new ::TSearchScreen(session, parent); });
    RegisterDataFilter([](TSessionContext& session, QWidget* owner) -> std::unique_ptr<IDataFilter> {
      return std::make_unique<TDataFilter>(session, owner);
    });
  }
  void TearDown() override {
    Main.reset();
    UnregisterScreen(Screen_Search);
    RegisterDataFilter(nullptr);
    LogonTest::TMainWindowE2E::TearDown();
  }

  void LogOn(const TServiceFixture& svc, const std::string& email) {
    std::string password;
    for (const auto& user : svc.Users())
      if (user.EMail == email) password = user.Password;
    ASSERT_FALSE(password.empty()) << email;
    LogOnAs(svc, email, password);
  }
  bool Marked() const { return FromQ(Main->windowTitle()).ends_with(kMarker); }
  TDataFilter* Filter() const { return dynamic_cast<TDataFilter*>(Main->Session().DataFilter); }
  // Today's three counts added up.
  int TodayCounts() const {
    TBrindorScreen* screen = Manager().GetCurrentScreen();
    auto* today = screen ? dynamic_cast<::TTodayScreen*>(screen->DisplayForm()) : nullptr;
    if (!today) return -1;
    return Leading(today->OverdueCount->text()) + Leading(today->RepairsCount->text()) +
           Leading(today->NACount->text());
  }
  ::TSearchScreen* Search() const {
    TBrindorScreen* screen = Manager().GetCurrentScreen();
    return screen ? dynamic_cast<::TSearchScreen*>(screen->DisplayForm()) : nullptr;
  }
  // Runs the main window's Data Filter command, choosing On or Off and pressing OK.
  void SetFilterThroughTheCommand(bool on) {
    WhenModal<TDataFilter>([on](TDataFilter* dialog) {
      on ? dialog->btnOnClick() : dialog->btnOffClick();
      dialog->btnOK->click();
    });
    Main->mnu_DataFilter->trigger();
    QCoreApplication::sendPostedEvents();
  }

};

TEST_F(DataFilterE2E, StoredFiltersAreLoadedAtLogonAndMarkTheCaption) {
  TServiceFixture svc;
  const struct {
    const char* EMail;
    bool Marked;
    const char* Category;
  } cases[] = {
      {"dana.frost@harrowfield.example", true, "Lifting Equipment"},  // the older XML form, with its module
      {"eli.marsh@caldervalley.example", true, "All Report Types"},
      {"ann.baker@harrowfield.example", false, "All Report Types"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.EMail);
    LogOn(svc, c.EMail);
    ASSERT_NE(TodayCounts(), -1) << Current();
    EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
    EXPECT_EQ(Marked(), c.Marked) << FromQ(Main->windowTitle());
    ASSERT_TRUE(Filter());
    EXPECT_EQ(Filter()->FilterActive(), c.Marked);
    EXPECT_GT(Filter()->SearchFrame->CategoryCount(), 1);
    EXPECT_TRUE(Filter()->SearchFrame->comboCategory->currentText().startsWith(c.Category))
        << FromQ(Filter()->SearchFrame->comboCategory->currentText());
    EXPECT_EQ(Filter()->SearchFrame->SearchCriteria().Count(), c.Marked ? 1 : 0);
    Main.reset();
  }
}

TEST_F(DataFilterE2E, OffWidensTodayAndOnNarrowsItAgain) {
  TServiceFixture svc;
  LogOn(svc, "dana.frost@harrowfield.example");
  ASSERT_TRUE(Marked());
  const int filtered = TodayCounts();
  ASSERT_GE(filtered, 0) << Current();

  SetFilterThroughTheCommand(false);
  EXPECT_FALSE(Marked());
  const int all = TodayCounts();
  EXPECT_GT(all, filtered);
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();

  // The criteria stayed in the dialog; On sends them again and the service narrows once more.
  SetFilterThroughTheCommand(true);
  EXPECT_TRUE(Marked());
  EXPECT_EQ(TodayCounts(), filtered);

  // A new logon of the same user finds the session's filter as it was stored at the start.
  Main.reset();
  LogOn(svc, "dana.frost@harrowfield.example");
  EXPECT_TRUE(Marked());
}

TEST_F(DataFilterE2E, TheFilterNarrowsTheSearchUntilItIsOff) {
  TServiceFixture svc;
  LogOn(svc, "eli.marsh@caldervalley.example");
  ASSERT_TRUE(Marked());
  Manager().LoadScreen(Screen_Search, NilGuid);
  QCoreApplication::sendPostedEvents();
  ::TSearchScreen* search = Search();
  ASSERT_TRUE(search) << Current();
  search->SearchFrameRunSearch();
  const int filtered = search->DataView->RecordCount();
  EXPECT_GT(filtered, 0);

  // The current screen refreshes after OK: the same search, now over every report.
  SetFilterThroughTheCommand(false);
  ASSERT_EQ(Search(), search);
  const int all = search->DataView->RecordCount();
  EXPECT_GT(all, filtered);

  SetFilterThroughTheCommand(true);
  EXPECT_EQ(search->DataView->RecordCount(), filtered);
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
}

}  // namespace
