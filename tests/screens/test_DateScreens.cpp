// The Reports by date and Graph screens in a small session built offscreen, their calls
// answered by a scripted loopback server: the calendar click rule and the chart click, the
// sums of the counts, the captions, what each command sends (read back from the request log)
// and what the print selection prints.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBarSet>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>

#include "ModalTestSupport.h"
#include "RecordingMessageService.h"
#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_Messages.h"
#include "cls_QtText.h"
#include "dlg_PageSetup.h"
#include "dlg_PrintSelect.h"
#include "fam_GraphScreen.h"
#include "fam_ReportsByDate.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

// Builds one field description of the grid layout. Title, type and binding vary; the search,
// alignment and editor members are the same for each field, since no test here depends on them.
TJson Field(const char* title, const char* type, const char* binding) {
  return {{"fieldTitle", title}, {"sqlDataType", type}, {"jsonBinding", binding}, {"searchType", "KavlinSearchText"},
          {"alignment", "taLeftJustify"}, {"editorType", "KavlinEditText"}};
}

// Four fields are available but just reportId and site are listed as columns. The field-change
// test relies on this: it hides "site" and shows "result" in one of the two views.
TJson Grid() {
  return {{"availableFields",
           {Field("Report Guid", "Text", "reportGuid"), Field("Report No", "Integer", "reportId"),
            Field("Site", "Text", "site"), Field("Result", "Text", "result")}},
          {"listFields", {{{"jsonBinding", "reportId"}}, {{"jsonBinding", "site"}}}}};
}

// N rows, ids from First.
TJson Rows(int n, int first = 100) {
  // Starts as an array so that zero rows serialise as [] and not as null.
  TJson out = TJson::array();
  // Ids run up from first, so Rows(2, 500) gives 500 and 501, with guids "g500" and "g501". The
  // remaining members are the same in each row.
  for (int i = 0; i < n; ++i)
    out.push_back({{"reportGuid", "g" + std::to_string(first + i)},
                   {"reportId", first + i},
                   {"report", {{"reportId", first + i}}},
                   {"site", "North"},
                   {"result", "Satisfactory"}});
  return out;
}

// Turns the query part of a request target into a map of decoded names and values. A target
// without '?' gives an empty map, and of a repeated name the last value stays.
std::map<std::string, std::string> Query(const std::string& target) {
  std::map<std::string, std::string> out;
  const auto q = target.find('?');
  if (q == std::string::npos) return out;
  const QString query = QString::fromStdString(target.substr(q + 1));
  for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
    // The pair is split before decoding, so an encoded '&' or '=' inside a value is not taken for
    // a separator. The value is all that follows the first '=': "a=b=c" gives "b=c".
    const QString key = QUrl::fromPercentEncoding(pair.section('=', 0, 0).toUtf8());
    const QString value = QUrl::fromPercentEncoding(pair.section('=', 1).toUtf8());
    out[key.toStdString()] = value.toStdString();
  }
  return out;
}

// Finds a child widget by object name. A missing widget records a non-fatal failure and still
// returns null, so the caller has to test the pointer before using it, as PrintInto does.
template <typename T>
T* Named(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Accepts the print dialog into a PDF file.
void PrintInto(QPrintDialog* d, const QString& file) {
  // Both widgets belong to Qt's own print dialog and are reached by their object names. If either
  // is missing the dialog is rejected, so that it closes and the command that opened it can
  // return.
  auto* printers = Named<QComboBox>(d, "printers");
  auto* name = Named<QLineEdit>(d, "filename");
  if (!printers || !name) return d->reject();
  // The last entry of the printer list is taken as the one that prints to a file; the name is
  // filled in after it is chosen.
  printers->setCurrentIndex(printers->count() - 1);
  name->setText(file);
  d->accept();
}

// Shared ground of the screen tests. A test queues the replies first, then builds a screen or runs
// a command, then reads the request log. Building either screen takes two requests, the
// configuration and the data, which is why many tests look at the log from index 2 on.
class DateScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Captions and headings hold month names, and the tests compare them with English text such as
    // "June" and "March".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The server is a member and so is already built here; the session's settings need its port.
    S = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    Context = S->ContextWith(Messages);
  }
  // The order matters: the screens were built on the context and the context came from the
  // session, so each goes before what it was built on. gtest runs this after a failed ASSERT too.
  void TearDown() override {
    ByDate.reset();
    Graph.reset();
    Context.reset();
    S.reset();
  }
  // Queues one successful reply. It has to be called before the action that sends the request; two
  // calls in a row answer two requests in that order.
  void Ok(const TJson& body = TJson::object()) { Server.Reply(200, "OK", body.dump()); }
  // Queues a server error for the next request, to drive the failure paths.
  void Fail() { Server.Reply(500, "Internal Server Error", R"({"message":"down"})"); }

  // The constructor asks for the configuration and OpenQueries for the data, so each reply is
  // queued just before its step. The day rows start at id 500 and the month rows at 100, which
  // keeps the two lists apart.
  void BuildByDate(int monthRows = 5, int dayRows = 2) {
    Ok({{"gridMonth", Grid()}, {"gridDay", Grid()}});
    ByDate = std::make_unique<TReportByDate>(*Context);
    Ok({{"reportsForMonth", Rows(monthRows)}, {"reportsForDay", Rows(dayRows, 500)}});
    ByDate->OpenQueries();
  }
  // Counts per month: {monthIndex, working, thorough}.
  static TJson Counts(std::vector<std::tuple<int, int, int>> counts) {
    // An empty list of counts becomes [], which stands for a year without inspections, not for a
    // reply without counts.
    TJson out = TJson::array();
    // The tuple holds working before thorough, while the headings print thorough first: {3, 12, 7}
    // is shown as "7/12" for March.
    for (auto [m, w, t] : counts) out.push_back({{"monthIndex", m}, {"workingCount", w}, {"thoroughCount", t}});
    return out;
  }
  // Opens the graph with the given kinds checked. March has 12 working and 7 thorough, the numbers
  // most graph tests look for, and the list has three rows.
  void BuildGraph(bool thorough = true, bool working = true, bool historics = true) {
    Ok({{"includeThorough", thorough}, {"includeWorking", working}, {"includeHistorics", historics},
        {"gridReports", Grid()}});
    Graph = std::make_unique<TGraphScreen>(*Context);
    Ok({{"countData", Counts({{1, 2, 3}, {3, 12, 7}, {6, 1, 1}})}, {"reportsList", Rows(3)}});
    Graph->OpenQueries();
  }
  size_t RequestCount() const { return Server.Requests().size(); }
  // Requests after the first Skip, as "VERB function".
  std::vector<std::string> Calls(size_t skip = 0) const {
    std::vector<std::string> out;
    // One copy of the log serves the whole loop, so the size and the entries belong together.
    const auto requests = Server.Requests();
    for (size_t i = skip; i < requests.size(); ++i) {
      // Drops the query, then what stands up to and including "/api/v1/", whose length is the 8
      // added below. The target has to contain that prefix.
      std::string path = requests[i].Target.substr(0, requests[i].Target.find('?'));
      out.push_back(requests[i].Method + " " + path.substr(path.find("/api/v1/") + 8));
    }
    return out;
  }
  // Needs at least one request in the log. The map is returned by value, so a test may index it
  // directly; a name that was not sent then reads as an empty string.
  std::map<std::string, std::string> LastQuery() const { return Query(Server.Requests().back().Target); }
  TJson LastBody() const { return TJson::parse(Server.Requests().back().Body); }

  // Declared first, so it is built before the session that connects to it and destroyed after it.
  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> S;
  TRecordingMessageService Messages;
  std::unique_ptr<TSessionContext> Context;
  std::unique_ptr<TReportByDate> ByDate;
  std::unique_ptr<TGraphScreen> Graph;
};

// ---- Reports by date ----

TEST_F(DateScreensTest, ByDateOpensOnTodayWithBothListsAndPicksNoLaterDay) {
  BuildByDate(5, 2);
  const QDate today = QDate::currentDate();
  EXPECT_EQ(ByDate->Caption(), "Report By Date");
  EXPECT_EQ(ByDate->MonthCalendar1->selectedDate(), today);
  EXPECT_EQ(ByDate->MonthCalendar1->maximumDate(), today);
  EXPECT_EQ(ByDate->MonthCalendar1->height(), 160);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GET calendar/Configuration", "GET calendar/ReportsByDateData"}));
  EXPECT_EQ(LastQuery(), (std::map<std::string, std::string>{{"selectedDate", today.toString(Qt::ISODate).toStdString()},
                                                             {"dayDataOnly", "false"}}));
  EXPECT_EQ(ByDate->GridMonth->RecordCount(), 5);
  EXPECT_EQ(ByDate->GridDay->RecordCount(), 2);
  // The captions are compared with the screen's own functions for the expected count and date;
  // their exact wording is checked in ADayAloneKeepsTheMonthListAndTheCaptionsFollow.
  EXPECT_EQ(ByDate->levelMonth->Caption, ByDate->MonthCaption(5, today));
  EXPECT_EQ(ByDate->levelDay->Caption, ByDate->DayCaption(2, today));
  // A later day cannot be picked.
  ByDate->MonthCalendar1->setSelectedDate(today.addDays(3));
  // QCalendarWidget moves a date beyond its maximum to the nearest allowed one, here today.
  EXPECT_EQ(ByDate->MonthCalendar1->selectedDate(), today);
}

// Each click is judged against the date loaded by the clicks before it, so the order of the table
// is part of the test.
TEST_F(DateScreensTest, CalendarClickRule) {
  BuildByDate();
  // Three months back keeps each date of the table before today, where the calendar's maximum does
  // not alter it, and makes the first click a change of month.
  const QDate base = QDate::currentDate().addMonths(-3);
  // Day 10 exists in each month and leaves room on both sides. With 10 February 2024 as start, the
  // clicks fall on 10, 12, 12 and 1 February 2024, then on 1 February and 31 January 2023.
  const QDate start(base.year(), base.month(), 10);
  // Each click: the date picked, and what is requested (none: nothing).
  struct TClick {
    QDate Date;
    // No value means no request; false means both lists are asked for; true means the day's list
    // alone.
    std::optional<bool> DayOnly;
  } clicks[] = {
      {start, false},                        // another month: both lists
      {start.addDays(2), true},              // another day of the month: the day only
      {start.addDays(2), std::nullopt},      // the day already loaded: nothing
      {start.addDays(-9), true},             // the first of the month
      {start.addDays(-9).addYears(-1), false},  // the same month a year before: both lists
      {start.addDays(-10).addYears(-1), false}, // the last day of the month before
  };
  for (const TClick& c : clicks) {
    const size_t before = RequestCount();
    ByDate->MonthCalendar1->setSelectedDate(c.Date);
    // A reply is queued just for the clicks that should send a request; one left over would answer
    // the next click instead.
    if (c.DayOnly) Ok({{"reportsForMonth", Rows(4)}, {"reportsForDay", Rows(1)}});
    ByDate->MonthCalendar1Click();
    if (!c.DayOnly) {
      EXPECT_EQ(RequestCount(), before) << c.Date.toString(Qt::ISODate).toStdString();
      continue;
    }
    // Fatal, because without a new request LastQuery would describe the one before and the checks
    // below would mislead.
    ASSERT_EQ(RequestCount(), before + 1) << c.Date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(LastQuery()["selectedDate"], c.Date.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(LastQuery()["dayDataOnly"], *c.DayOnly ? "true" : "false");
    // SetYear, SetMonth and SetDay hold the date of the loaded rows, against which the next click
    // is compared.
    EXPECT_EQ(ByDate->SetYear, c.Date.year());
    EXPECT_EQ(ByDate->SetMonth, c.Date.month());
    EXPECT_EQ(ByDate->SetDay, c.Date.day());
  }
  EXPECT_TRUE(S->ModuleMessages.Empty());
}

TEST_F(DateScreensTest, ADayAloneKeepsTheMonthListAndTheCaptionsFollow) {
  BuildByDate(5, 2);
  // A day in June of last year is past whatever today is, and its month differs from the one
  // loaded on opening, so this click loads both lists.
  const QDate june(QDate::currentDate().year() - 1, 6, 20);
  ByDate->MonthCalendar1->setSelectedDate(june);
  Ok({{"reportsForMonth", Rows(7)}, {"reportsForDay", Rows(3)}});
  ByDate->MonthCalendar1Click();
  // Thirteen days earlier is 7 June, still the same month, so the day alone is loaded. The caption
  // writes the day with two digits, "07".
  ByDate->MonthCalendar1->setSelectedDate(june.addDays(-13));
  // The reply of a day alone carries no month list; were there one, it is not read.
  Ok({{"reportsForMonth", Rows(1)}, {"reportsForDay", TJson::array()}});
  ByDate->MonthCalendar1Click();
  EXPECT_EQ(ByDate->GridMonth->RecordCount(), 7);
  // An empty list is a valid answer and clears the day's rows; it does not keep the three from
  // before.
  EXPECT_EQ(ByDate->GridDay->RecordCount(), 0);
  EXPECT_EQ(ByDate->levelMonth->Caption, "7 Inspection Reports for June");
  EXPECT_EQ(ByDate->levelDay->Caption, "0 Inspection Reports for 07, June");
  // The selected tab's caption is the title of prints, mails and files.
  ByDate->cxGrid1->SetActiveLevel(ByDate->levelDay);
  EXPECT_EQ(ByDate->GetListTitle(), "0 Inspection Reports for 07, June");
  ByDate->cxGrid1->SetActiveLevel(ByDate->levelMonth);
  EXPECT_EQ(ByDate->GetListTitle(), "7 Inspection Reports for June");
}

TEST_F(DateScreensTest, AFailedLoadShowsTheDateOfTheRowsKeptAndTheSameClickRetries) {
  BuildByDate(5, 2);
  const QDate today = QDate::currentDate();
  const QDate other(today.year() - 1, 3, 4);
  // The first pass fails a load of both lists, the second a load of the day alone. The second
  // starts from what the retry of the first has loaded: 4 March of last year with one day row.
  for (bool dayOnly : {false, true}) {
    const QDate picked = dayOnly ? QDate(today.year() - 1, 3, 9) : other;
    // The date that must come back after the failure: today in the first pass, 4 March in the
    // second, where 9 March was picked.
    const QDate shown = dayOnly ? other : today;
    ByDate->MonthCalendar1->setSelectedDate(picked);
    Fail();
    ByDate->MonthCalendar1Click();
    EXPECT_EQ(S->ModuleMessages.Count(), 1u);
    // Emptied so that the count of one holds for the second pass as well.
    S->ModuleMessages.Clear();
    // The rows, the date and the captions are those shown before.
    EXPECT_EQ(ByDate->MonthCalendar1->selectedDate(), shown);
    // If these fields kept the failed date, the same click would look already loaded and would
    // send nothing.
    EXPECT_EQ(ByDate->SetDay, shown.day());
    EXPECT_EQ(ByDate->SetMonth, shown.month());
    EXPECT_EQ(ByDate->GridMonth->RecordCount(), 5);
    EXPECT_EQ(ByDate->levelMonth->Caption, ByDate->MonthCaption(5, shown));
    EXPECT_EQ(ByDate->levelDay->Caption, ByDate->DayCaption(dayOnly ? 1 : 2, shown));
    // The same click tries again, and then the date is the one picked.
    ByDate->MonthCalendar1->setSelectedDate(picked);
    Ok({{"reportsForMonth", Rows(5)}, {"reportsForDay", Rows(1)}});
    const size_t before = RequestCount();
    ByDate->MonthCalendar1Click();
    EXPECT_EQ(RequestCount(), before + 1);
    EXPECT_EQ(LastQuery()["dayDataOnly"], dayOnly ? "true" : "false");
    EXPECT_EQ(ByDate->levelDay->Caption, ByDate->DayCaption(1, picked));
  }
}

TEST_F(DateScreensTest, ByDateFieldChangeOverBothViewsAndRefreshLoadsBoth) {
  BuildByDate();
  // The load itself leaves the views' loaded bindings alone; here the month view has loaded
  // "reportId" and "site", the day view "reportId" and "result".
  ByDate->GridDay->GetColumnByBinding("site")->Visible = false;
  // Now "site" is loaded by the month view alone and "result" by the day view alone, so a check
  // that looked at one view would miss one of them.
  ByDate->GridDay->GetColumnByBinding("result")->Visible = true;
  ByDate->GridMonth->UpdateActiveBindings();
  ByDate->GridDay->UpdateActiveBindings();
  struct TCase {
    std::vector<std::string> Names;
    // The flag before and after FieldChanged. A changed field loaded in either view sets it, and
    // one such name among others is enough. A list of names loaded in neither view clears it, even
    // if it was set. An empty list leaves it as it was.
    bool Before, After;
  } cases[] = {
      {{"site"}, false, true},     {{"result"}, false, true}, {{"nothing", "site"}, false, true},
      {{"nothing"}, true, false},  {{}, true, true},          {{}, false, false},
  };
  for (const auto& c : cases) {
    ByDate->DataRefreshRequired = c.Before;
    ByDate->FieldChanged(c.Names);
    EXPECT_EQ(ByDate->DataRefreshRequired, c.After) << c.Names.size();
  }
  // A refresh loads both lists of the date shown.
  Ok({{"reportsForMonth", Rows(2)}, {"reportsForDay", Rows(1)}});
  SendMessageTo(ByDate.get(), UM_REFRESHDATA, 2146);
  // The first two requests are those of opening the screen.
  EXPECT_EQ(Calls(2), std::vector<std::string>{"GET calendar/ReportsByDateData"});
  EXPECT_EQ(LastQuery()["dayDataOnly"], "false");
  // A layout change saves both layouts.
  Ok();
  SendMessageTo(ByDate.get(), UM_SAVECONFIGURATION);
  EXPECT_EQ(Calls(3), std::vector<std::string>{"PATCH calendar/UpdateConfiguration"});
  EXPECT_TRUE(LastBody().contains("gridMonth"));
  EXPECT_TRUE(LastBody().contains("gridDay"));
}

// ---- Graph ----

TEST(GraphArithmetic, ChartClickToMonth) {
  // Plot area 50..650: a month is 50 pixels wide.
  struct TCase {
    // A month's width is (Right - Left) / 12 rounded to an integer, halves to even, and the month
    // is (X - Left) / width, truncated, plus one. For 349 in 50..650 that is 299 / 50 = 5, so
    // month 6. Results outside 1 to 12, or a width of 0, give 0. For 650 the sum gives 13, hence
    // 0.
    int X, Left, Right, Month;
  } cases[] = {
      {50, 50, 650, 1},   {99, 50, 650, 1},   {100, 50, 650, 2},  {349, 50, 650, 6},
      {600, 50, 650, 12}, {649, 50, 650, 12}, {650, 50, 650, 0},  {900, 50, 650, 0},
      {1, 50, 650, 1},    // up to one width left of the plot: January, as truncation goes
      {0, 50, 650, 0},    // exactly one width left: nothing
      {-40, 50, 650, 0},
      {10, 0, 5, 0},      // width rounds to 0: nothing
      {0, 0, 5, 0},
      {5, 0, 30, 3},      // 2.5 rounds to 2
      {7, 0, 42, 2},      // 3.5 rounds to 4
      {0, 0, 6, 0},       // 0.5 rounds to even: 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(TGraphScreen::MonthAt(c.X, c.Left, c.Right), c.Month) << c.X << " in " << c.Left << ".." << c.Right;
}

TEST(GraphArithmetic, CountDataSums) {
  struct TCase {
    const char* Name;
    TJson Reply;
    bool Thorough, Working;
    // The return value expected: whether a list of counts was found and taken over.
    bool Read;
    // Expected sums for thorough in March, working in March and thorough in December. In the first
    // case March has 2 + 5 = 7 thorough and 5 + 7 = 12 working.
    double Thor3, Work3, Thor12;
  } cases[] = {
      {"repeated months add up",
       {{"countData",
         {{{"monthIndex", 3}, {"workingCount", 5}, {"thoroughCount", 2}},
          {{"monthIndex", 3}, {"workingCount", 7}, {"thoroughCount", 5}},
          {{"monthIndex", 12}, {"workingCount", 1}, {"thoroughCount", 9}}}}},
       true, true, true, 7, 12, 9},
      {"unchecked exam",
       {{"countData", {{{"monthIndex", 3}, {"workingCount", 5}, {"thoroughCount", 2}}}}},
       true, false, true, 2, 0, 0},
      {"unchecked thorough",
       {{"countData", {{{"monthIndex", 3}, {"workingCount", 5}, {"thoroughCount", 2}}}}},
       false, true, true, 0, 5, 0},
      {"months out of range and odd members are ignored",
       {{"countData",
         {{{"monthIndex", 0}, {"workingCount", 5}, {"thoroughCount", 2}},
          {{"monthIndex", 13}, {"workingCount", 5}, {"thoroughCount", 2}},
          {{"monthIndex", "3"}, {"workingCount", 5}, {"thoroughCount", 2}},
          {{"monthIndex", 3}, {"workingCount", "5"}, {"thoroughCount", 2}},
          42}}},
       true, true, true, 2, 0, 0},
      {"an empty list zeroes", {{"countData", TJson::array()}}, true, true, true, 0, 0, 0},
      {"none keeps the values", {{"reportsList", TJson::array()}}, true, true, false, 1, 1, 1},
      {"not a list keeps the values", {{"countData", "x"}}, true, true, false, 1, 1, 1},
  };
  for (const auto& c : cases) {
    std::array<double, 12> thorough, working;
    // Ones in both arrays tell the outcomes apart: a list that is read starts the sums from zero,
    // so even an unchecked kind ends at 0, while a reply without a usable list leaves the 1.
    thorough.fill(1);
    working.fill(1);
    EXPECT_EQ(TGraphScreen::AddCountData(c.Reply, c.Thorough, c.Working, thorough, working), c.Read) << c.Name;
    EXPECT_EQ(thorough[2], c.Thor3) << c.Name;
    EXPECT_EQ(working[2], c.Work3) << c.Name;
    EXPECT_EQ(thorough[11], c.Thor12) << c.Name;
  }
}

TEST_F(DateScreensTest, GraphOpensWithTheConfiguredKindsSavingNothing) {
  BuildGraph(true, false, false);
  EXPECT_EQ(Graph->Caption(), "Graph");
  // Setting the check boxes from the configuration must not count as the user's click, or a save
  // would appear between these two requests.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GET graphing/Configuration", "GET graphing/GraphData"}));
  const QDate today = QDate::currentDate();
  EXPECT_EQ(LastQuery(), (std::map<std::string, std::string>{{"monthDataOnly", "false"},
                                                             {"month", std::to_string(today.month())},
                                                             {"year", std::to_string(today.year())}}));
  EXPECT_TRUE(Graph->ThorCheck->isChecked());
  EXPECT_FALSE(Graph->WorkCheck->isChecked());
  EXPECT_FALSE(Graph->Historics->isChecked());
  EXPECT_FALSE(Graph->InClickEvent);
  EXPECT_EQ(Graph->Historics->toolTip(), "Include inspections already carried out");
  // Exam bars are not counted; thorough ones are.
  EXPECT_EQ(Graph->Series1->at(2), 7);
  EXPECT_EQ(Graph->Series2->at(2), 0);
  EXPECT_EQ(Graph->Series1->count(), 12);
  EXPECT_EQ(Graph->Title->text(), QStringLiteral("Examinations Due Within %1").arg(today.year()));
  EXPECT_EQ(Graph->GridReports->RecordCount(), 3);
}

TEST_F(DateScreensTest, GraphHeadingsAndListTitle) {
  BuildGraph();
  // A fixed year and month make the expected texts independent of today; OpenQueries loads
  // whatever these two fields hold.
  Graph->SelYear = 2024;
  Graph->SelMonth = 3;
  Ok({{"countData", Counts({{3, 12, 7}})}, {"reportsList", Rows(2)}});
  Graph->OpenQueries();
  EXPECT_EQ(Graph->MonthTitle->text(), "7/12 Examinations Due Within March 2024");
  EXPECT_EQ(Graph->Title->text(), "Examinations Due Within 2024");
  EXPECT_EQ(Graph->GetListTitle(), "Due March 2024");
  // The counts are cut to whole numbers, not rounded: 7.9 is printed as 7.
  EXPECT_EQ(TGraphScreen::MonthHeading(7.9, 12.2, 3, 2024), "7/12 Examinations Due Within March 2024");
}

TEST_F(DateScreensTest, ChartClickLoadsTheMonthAndTheHeadingFollows) {
  BuildGraph();
  // The plot area gets its real size when the view is shown and laid out, so the events are
  // processed before it is measured.
  Graph->resize(900, 600);
  Graph->show();
  QApplication::processEvents();
  const QRectF plot = Graph->Chart1->plotArea();
  // Guarantees columns of at least ten pixels, wide enough for the offsets used below.
  ASSERT_GT(plot.width(), 120);
  // The click handler takes an x of the view, while the plot area is given in the chart's
  // coordinates, so the corner is mapped through the scene.
  const int left = Graph->ChartView->mapFromScene(Graph->Chart1->mapToScene(plot.topLeft())).x();
  // Rounds as the month arithmetic does, halves to even, so that the test and the screen agree on
  // the column width.
  const int width = static_cast<int>(std::nearbyint(plot.width() / 12));
  // Month 3 by its column, then the area right of December picks nothing.
  Ok({{"reportsList", Rows(4)}});
  // Two and a half widths from the left edge is the middle of the third column: 2.5 is cut to 2,
  // plus one is March.
  Graph->Chart1ClickBackground(left + 2 * width + width / 2);
  EXPECT_EQ(Calls(2), std::vector<std::string>{"GET graphing/GraphData"});
  EXPECT_EQ(LastQuery()["monthDataOnly"], "true");
  EXPECT_EQ(LastQuery()["month"], "3");
  EXPECT_EQ(Graph->GridReports->RecordCount(), 4);
  // The reply held no counts, so the 7/12 comes from the year loaded earlier.
  EXPECT_EQ(Graph->MonthTitle->text(), QStringLiteral("7/12 Examinations Due Within March %1").arg(Graph->SelYear));
  // Just past twelve rounded widths, where the arithmetic gives month 13 and so none. No reply is
  // queued, since no request may follow.
  Graph->Chart1ClickBackground(left + 12 * width + 3);
  EXPECT_EQ(RequestCount(), 3u);
  Graph->hide();
}

TEST_F(DateScreensTest, YearSpinStaysInItsRangeAndKeepsTheMonth) {
  BuildGraph();
  const int year = Graph->SelYear;
  Ok({{"countData", Counts({})}, {"reportsList", Rows(1)}});
  Graph->SpinDown->click();
  EXPECT_EQ(LastQuery()["year"], std::to_string(year - 1));
  EXPECT_EQ(LastQuery()["monthDataOnly"], "false");
  EXPECT_EQ(LastQuery()["month"], std::to_string(Graph->SelMonth));
  // The new year has an empty list of counts, so March drops from 7 to 0.
  EXPECT_EQ(Graph->Series1->at(2), 0);
  // At the first year the down button, and at the last year the up button, must neither move the
  // year nor send a request.
  for (auto [start, up] : {std::pair{TGraphScreen::kFirstYear, false}, std::pair{TGraphScreen::kLastYear, true}}) {
    Graph->SelYear = static_cast<uint16_t>(start);
    const size_t before = RequestCount();
    (up ? Graph->SpinUp : Graph->SpinDown)->click();
    EXPECT_EQ(RequestCount(), before);
    EXPECT_EQ(Graph->SelYear, start);
  }
}

TEST_F(DateScreensTest, AFailedGraphLoadKeepsTheYearAndMonthShown) {
  BuildGraph();
  const int year = Graph->SelYear;
  const int month = Graph->SelMonth;
  Fail();
  Graph->SpinDown->click();
  EXPECT_EQ(S->ModuleMessages.Count(), 1u);
  EXPECT_EQ(Graph->SelYear, year);
  EXPECT_EQ(Graph->Title->text(), QStringLiteral("Examinations Due Within %1").arg(year));
  EXPECT_EQ(Graph->GridReports->RecordCount(), 3);
  // The following month, with December going to January: 12 % 12 + 1 = 1. It differs from the
  // loaded one in any case, so the return to the old month can be seen.
  Graph->SelMonth = static_cast<uint16_t>(month % 12 + 1);
  Fail();
  Graph->LoadGraphData(true);
  EXPECT_EQ(Graph->SelMonth, month);
  EXPECT_TRUE(Graph->MonthTitle->text().endsWith(QStringLiteral("%1 %2").arg(QLocale().monthName(month)).arg(year)));
}

TEST_F(DateScreensTest, ACheckBoxSavesTheFourMembersThenReloadsTheYear) {
  BuildGraph();
  // Two replies for one click: the first answers the save, the second the reload that follows a
  // successful save.
  Ok();
  Ok({{"countData", Counts({{3, 12, 7}})}, {"reportsList", Rows(1)}});
  Graph->WorkCheck->click();
  EXPECT_EQ(Calls(2), (std::vector<std::string>{"PATCH graphing/UpdateConfiguration", "GET graphing/GraphData"}));
  // Index 2 is the save, after the configuration and the data of the opening. LastBody would give
  // the reload instead.
  const TJson saved = TJson::parse(Server.Requests()[2].Body);
  EXPECT_EQ(saved["includeThorough"], true);
  EXPECT_EQ(saved["includeWorking"], false);
  EXPECT_EQ(saved["includeHistorics"], true);
  EXPECT_TRUE(saved["gridReports"].is_object());
  EXPECT_EQ(LastQuery()["monthDataOnly"], "false");
  // The bars follow the choice at once.
  EXPECT_EQ(Graph->Series2->at(2), 0);
  EXPECT_EQ(Graph->Series1->at(2), 7);
  // A failed save reloads nothing.
  Fail();
  Graph->Historics->click();
  // Two requests for opening, the save and its reload, and the failed save. A sixth would be a
  // reload after the failure.
  EXPECT_EQ(RequestCount(), 5u);
  // The flag has to be lowered on the failure path as well.
  EXPECT_FALSE(Graph->InClickEvent);
  // A refresh of its own loads the month; a layout change saves.
  Ok({{"reportsList", Rows(2)}});
  SendMessageTo(Graph.get(), UM_REFRESHDATA, 2146);
  EXPECT_EQ(LastQuery()["monthDataOnly"], "true");
  Ok();
  SendMessageTo(Graph.get(), UM_SAVECONFIGURATION);
  EXPECT_EQ(Calls(6), std::vector<std::string>{"PATCH graphing/UpdateConfiguration"});
}

TEST_F(DateScreensTest, GraphClearSortSelectsTheFocusedRowAgain) {
  BuildGraph();
  TcxKavlinGridTableView* v = Graph->GridReports;
  const QModelIndex row = v->GridModel()->index(1, 0);
  // The row is focused but not meant to be selected by the test itself, so that the selection
  // found afterwards can be laid to the clear-sort command.
  v->ClearSelectedRows();
  v->SetFocusedRow(row);
  Graph->mnu_GridClearSort->trigger();
  EXPECT_EQ(v->SelectedRowCount(), 1);
  EXPECT_EQ(v->FocusedRow(), row);
}

TEST_F(DateScreensTest, GraphPrintSelection) {
  BuildGraph();
  Graph->SelYear = 2024;
  Graph->SelMonth = 3;
  Ok({{"countData", Counts({{3, 12, 7}})}, {"reportsList", Rows(2)}});
  Graph->OpenQueries();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("graph.pdf");

  // Cancel: nothing is printed, no print dialog opens.
  QString question;
  // The handler is set up before the command, because the dialog it answers opens while the
  // command is being handled. Handlers for a second dialog are nested and set up before OK is
  // clicked, for the same reason.
  WhenModal<TPrintSelect>([&](TPrintSelect* d) {
    question = d->Question->text();
    EXPECT_EQ(d->Grid1->text(), "Report List");
    EXPECT_EQ(d->Grid2->text(), "Year Graph");
    d->CancelBtn->click();
  });
  SendMessageTo(Graph.get(), UM_PRINT);
  EXPECT_EQ(question, "Please select what you wish to print -");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(QFile::exists(file));

  // "Year Graph": the chart on one landscape page, titled by the month's heading.
  WhenModal<TPrintSelect>([&](TPrintSelect* d) {
    d->Grid2->click();
    WhenModal<QPrintDialog>([&](QPrintDialog* p) {
      EXPECT_EQ(p->printer()->pageLayout().orientation(), QPageLayout::Landscape);
      PrintInto(p, file);
    });
    d->OKBtn->click();
  });
  SendMessageTo(Graph.get(), UM_PRINT);
  {
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 1);
    const QSizeF size = pdf.pagePointSize(0);
    // 297 by 210 mm at 72 points to the inch is about 841.9 by 595.3, hence the tolerance of one
    // point.
    EXPECT_NEAR(size.width(), 842, 1);  // A4 landscape
    EXPECT_NEAR(size.height(), 595, 1);
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains("7/12 Examinations Due Within March 2024")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 1 of 1")) << text.toStdString();
  }
  // Removed so that the next check reads the file of the next print. The document above went out
  // of scope first and no longer holds it.
  QFile::remove(file);

  // "Report List": the month's list, titled by the heading.
  WhenModal<TPrintSelect>([&](TPrintSelect* d) {
    // Neither choice is clicked this time, so the test also shows that "Report List" is the one
    // selected on opening.
    WhenModal<QPrintDialog>([&](QPrintDialog* p) {
      EXPECT_EQ(p->printer()->docName(), "7/12 Examinations Due Within March 2024");
      PrintInto(p, file);
    });
    d->OKBtn->click();
  });
  SendMessageTo(Graph.get(), UM_PRINT);
  {
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
    EXPECT_TRUE(pdf.getAllText(0).text().contains("7/12 Examinations Due Within March 2024"));
    EXPECT_LT(pdf.pagePointSize(0).width(), pdf.pagePointSize(0).height());  // the list's own portrait page
  }

  // The graph's preview is titled by the year's heading; its page setup is the graph's own.
  QString previewTitle;
  WhenModal<TPrintSelect>([&](TPrintSelect* d) {
    question = d->Question->text();
    d->Grid2->click();
    WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* p) {
      // Read while the preview is open, as the printer is reached through the dialog.
      previewTitle = p->printer()->docName();
      p->reject();
    });
    d->OKBtn->click();
  });
  SendMessageTo(Graph.get(), UM_PRINTPREVIEW);
  EXPECT_EQ(question, "Please select what you wish to preview -");
  EXPECT_EQ(previewTitle, "Examinations Due Within 2024");
  WhenModal<TPrintSelect>([&](TPrintSelect* d) {
    question = d->Question->text();
    d->Grid2->click();
    WhenModal<TPageSetupDialog>([](TPageSetupDialog* p) {
      // Landscape is the chart's starting layout, as the printed page above showed; changing it to
      // portrait here must reach ChartPageLayout.
      EXPECT_TRUE(p->rbLandscape->isChecked());
      p->rbPortrait->setChecked(true);
      p->accept();
    });
    d->OKBtn->click();
  });
  SendMessageTo(Graph.get(), UM_PAGESETUP);
  EXPECT_EQ(question, "Please select what you wish to setup -");
  EXPECT_EQ(Graph->ChartPageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_EQ(Graph->PageLayout().orientation(), QPageLayout::Portrait);
}

}  // namespace
