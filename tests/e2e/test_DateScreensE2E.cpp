// Reports by date and Graph against the stand-in service: a day of another month fills both
// lists with the store's reports of that day and month; the graph goes a year back, a month
// is clicked, and the list and its heading follow the store's due dates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>

#include "LogonTestSupport.h"
#include "MainWindowE2ESupport.h"
#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "fam_GraphScreen.h"
#include "fam_ReportsByDate.h"
#include "fam_TodayScreen.h"
#include "fam_UserLogon.h"
#include "frm_BrindorMain.h"

namespace {

// The first column of the first row of SQL, with the texts bound in order.
std::string QueryText(const std::string& dbPath, const std::string& sql, const std::vector<std::string>& args) {
  // The store is opened read-only, so a query cannot change what the service holds. A failed open,
  // failed prepare or missing row leaves out empty, which is why callers check for an empty result
  // before they use it.
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      // SQLite numbers its parameters from 1, so args[0] becomes ?1. kMine takes the user's
      // address as ?1, hence queries built on it pass the address first and their own value as ?2.
      for (size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i) + 1, args[i].c_str(), -1, SQLITE_TRANSIENT);
      // A NULL column gives a null pointer, and building a std::string from that is undefined, so
      // it is tested before the assignment.
      if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
  }
  // SQLite usually hands back a handle even when the open fails, so the close stands outside the
  // success branch.
  sqlite3_close(db);
  return out;
}

// The user's reports: those of the policies the user holds.
const char* const kMine =
    " FROM reports r WHERE r.policy_no IN (SELECT up.policy_no FROM user_policies up JOIN users u "
    "ON u.user_id = up.user_id WHERE u.email = ?1) ";

class DateScreensE2E : public LogonTest::TMainWindowE2E {
 protected:
  void SetUp() override {
    // The graph test builds its expected heading with QLocale().monthName, so the default locale
    // is fixed to keep the month names independent of the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    LogonTest::TMainWindowE2E::SetUp();
    RegisterScreen(Screen_ReportByDate,
                   [](TSessionContext& session, QWidget* parent) { return new ::TReportByDate(session, parent); });
    RegisterScreen(Screen_Graph,
                   [](TSessionContext& session, QWidget* parent) { return new ::TGraphScreen(session, parent); });
  }
  void TearDown() override {
    // The window goes first, while the screens it may have built are still registered; only then
    // are the factories withdrawn and the base torn down.
    Main.reset();
    UnregisterScreen(Screen_ReportByDate);
    UnregisterScreen(Screen_Graph);
    LogonTest::TMainWindowE2E::TearDown();
  }

  void LogOn(TServiceFixture& svc, const TServiceFixture::TUser& user) {
    LogOnAs(svc, user.EMail, user.Password, QSize(1100, 800));
    ASSERT_TRUE(CurrentAs<::TTodayScreen>()) << Current();
  }
  int Count(const TServiceFixture& svc, const std::string& condition, const std::vector<std::string>& args) {
    // count(*) yields a row even when nothing matches, so zero arrives as "0". An empty text means
    // that the query itself failed, and std::stoi then throws and fails the test.
    return std::stoi(QueryText(svc.DbPath(), std::string("SELECT count(*)") + kMine + "AND " + condition, args));
  }

};

TEST_F(DateScreensE2E, ADayOfAnotherMonthFillsBothLists) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  LogOn(svc, user);
  Manager().LoadScreen(Screen_ReportByDate, NilGuid);
  QCoreApplication::sendPostedEvents();
  auto* screen = CurrentAs<::TReportByDate>();
  ASSERT_TRUE(screen) << Current();
  const QDate today = QDate::currentDate();
  // Before any click the month list must already hold the current month. Dates are ISO text, so
  // the first seven characters are the month: "2031-04-17" gives "2031-04".
  EXPECT_EQ(screen->GridMonth->RecordCount(),
            Count(svc, "substr(r.inspection_date, 1, 7) = ?2", {user.EMail, FromQ(today.toString("yyyy-MM"))}));

  // The user's busiest inspection day before this month.
  const std::string day = QueryText(svc.DbPath(),
                                    std::string("SELECT substr(r.inspection_date, 1, 10)") + kMine +
                                        "AND r.inspection_date < ?2 GROUP BY 1 ORDER BY count(*) DESC, 1 DESC LIMIT 1",
                                    {user.EMail, FromQ(today.toString("yyyy-MM-01"))});
  ASSERT_FALSE(day.empty());
  const QDate date = QDate::fromString(ToQ(day), Qt::ISODate);
  // Selecting a date in code does not emit the calendar's clicked signal, so the screen's handler
  // is called directly afterwards. The date must be set first.
  screen->MonthCalendar1->setSelectedDate(date);
  screen->MonthCalendar1Click();
  // The streamed text is evaluated only when the expectation fails, so front() is not reached on
  // an empty list.
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  const int dayCount = Count(svc, "substr(r.inspection_date, 1, 10) = ?2", {user.EMail, day});
  const int monthCount = Count(svc, "substr(r.inspection_date, 1, 7) = ?2", {user.EMail, day.substr(0, 7)});
  // Without this, an empty list and a query that matches nothing would agree at zero and prove
  // nothing.
  EXPECT_GT(dayCount, 0);
  EXPECT_EQ(screen->GridDay->RecordCount(), dayCount);
  EXPECT_EQ(screen->GridMonth->RecordCount(), monthCount);
  // The expected captions come from the screen's own static functions, so this checks the count
  // and date that went into them, not their wording.
  EXPECT_EQ(screen->levelDay->Caption, TReportByDate::DayCaption(dayCount, date));
  EXPECT_EQ(screen->levelMonth->Caption, TReportByDate::MonthCaption(monthCount, date));
}

TEST_F(DateScreensE2E, GraphYearDownThenAMonthClick) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  LogOn(svc, user);
  Manager().LoadScreen(Screen_Graph, NilGuid);
  QCoreApplication::sendPostedEvents();
  auto* graph = CurrentAs<::TGraphScreen>();
  ASSERT_TRUE(graph) << Current();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  const int year = graph->SelYear;
  // The seed's due dates run ahead of today: this year has bars.
  double total = 0;
  // Both series hold one value for each month, with index 0 for January; the sum shows that at
  // least one bar has height.
  for (int i = 0; i < 12; ++i) total += graph->Series1->at(i) + graph->Series2->at(i);
  EXPECT_GT(total, 0);

  graph->SpinDown->click();
  EXPECT_EQ(graph->SelYear, year - 1);
  EXPECT_EQ(graph->Title->text(), QStringLiteral("Examinations Due Within %1").arg(year - 1));
  // The month with the most thorough examinations due that year.
  const std::string busiest = QueryText(svc.DbPath(),
                                        std::string("SELECT CAST(substr(r.next_thorough_date, 6, 2) AS INTEGER)") +
                                            kMine + "AND substr(r.next_thorough_date, 1, 4) = ?2 GROUP BY 1 "
                                                    "ORDER BY count(*) DESC, 1 LIMIT 1",
                                        {user.EMail, std::to_string(year - 1)});
  ASSERT_FALSE(busiest.empty());
  const int month = std::stoi(busiest);
  // Pending layout and resize events must run before the plot area is read, or the click position
  // would be worked out from outdated geometry.
  QApplication::processEvents();
  const QRectF plot = graph->Chart1->plotArea();
  ASSERT_GT(plot.width(), 120);
  // The plot area is in chart coordinates, so its left edge goes through the scene to the view's
  // pixels, in which the click position is given.
  const int left = graph->ChartView->mapFromScene(graph->Chart1->mapToScene(plot.topLeft())).x();
  const int width = static_cast<int>(std::nearbyint(plot.width() / 12));
  // Aims at the middle of the month's twelfth of the plot. With left 60 and a plot 960 wide, a
  // slot is 80, and March gives 60 + 2 * 80 + 40 = 260, between 220 and 300.
  graph->Chart1ClickBackground(left + (month - 1) * width + width / 2);
  EXPECT_EQ(graph->SelMonth, month);
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();

  char period[24];
  // Zero padding makes the text comparable with the first seven characters of a stored date: year
  // 2030 and month 3 give "2030-03".
  std::snprintf(period, sizeof period, "%04d-%02d", year - 1, month);
  const int thorough = Count(svc, "substr(r.next_thorough_date, 1, 7) = ?2", {user.EMail, period});
  const int working = Count(svc, "substr(r.next_working_date, 1, 7) = ?2", {user.EMail, period});
  // A report due for both examinations in the month is one row in the list but counts in both
  // figures of the heading. With 5 thorough, 3 working and 2 of them shared, the list has 6 rows,
  // not 8.
  const int listed = Count(svc, "(substr(r.next_thorough_date, 1, 7) = ?2 OR substr(r.next_working_date, 1, 7) = ?2)",
                           {user.EMail, period});
  EXPECT_GT(thorough, 0);
  EXPECT_EQ(graph->GridReports->RecordCount(), listed);
  EXPECT_EQ(graph->MonthTitle->text(), QStringLiteral("%1/%2 Examinations Due Within %3 %4")
                                           .arg(thorough)
                                           .arg(working)
                                           .arg(QLocale().monthName(month))
                                           .arg(year - 1));
}

}  // namespace
