/*
 * Shows the inspection reports of one day and of its whole month, and reloads them as the user
 * clicks in a calendar. A click compares the picked date with SetYear, SetMonth and SetDay to
 * decide whether both lists or just the day list must be fetched, and LoadCalendarData sends the
 * request. The reply fills the data sources, then completion writes the tab captions. fLoadedDate
 * moves on after a successful load only, so a failed one can return the calendar to the date of
 * the rows still shown.
 */
#include "fam_ReportsByDate.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QVBoxLayout>

#include "cls_JsonHelpers.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_TembraAppInfo.h"
#include "dm_WebApiModule.h"

namespace {

// The order of Lists fixes the indexes the constructor uses: 0 is the month list, 1 the day list.
TReportListScreenDescriptor ByDateDescriptor() {
  TReportListScreenDescriptor d;
  d.Caption = "Report By Date";
  d.Module = "calendar";
  d.DataFunction = "ReportsByDateData";
  d.Lists = {{"levelMonth", QStringLiteral("Month"), "cxGrid1MonthView", "gridMonth", "reportsForMonth",
              "report.reportId", "GridPopupMenu"},
             {"levelDay", QStringLiteral("Day"), "cxGrid1DayView", "gridDay", "reportsForDay", "report.reportId",
              "GridPopupMenu"}};
  return d;
}

}  // namespace

TReportByDate::TReportByDate(TSessionContext& ASession, QWidget* AOwner)
    : TReportListScreen(ASession, ByDateDescriptor(), AOwner) {
  setObjectName(QStringLiteral("TReportByDate"));
  levelMonth = ListLevel(0);
  levelDay = ListLevel(1);
  GridMonth = ListView(0);
  GridMonthSource = ListSource(0);
  GridDay = ListView(1);
  GridDaySource = ListSource(1);

  MonthCalendar1 = new QCalendarWidget(this);
  MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
  MonthCalendar1->setAccessibleName(QStringLiteral("Inspection date"));
  MonthCalendar1->setFixedHeight(160);
  MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  QFont calendarFont(QStringLiteral("Times New Roman"), 9);
  MonthCalendar1->setFont(calendarFont);
  FrameLayout()->insertWidget(FrameLayout()->indexOf(cxGrid1), MonthCalendar1);
  QFont gridFont(QStringLiteral("Arial"), 9);
  cxGrid1->setFont(gridFont);

  // A screen kept open past midnight does not offer the new day.
  const QDate today = QDate::currentDate();
  MonthCalendar1->setMaximumDate(today);
  MonthCalendar1->setSelectedDate(today);
  SetYear = static_cast<uint16_t>(today.year());
  SetMonth = static_cast<uint16_t>(today.month());
  SetDay = static_cast<uint16_t>(today.day());
  // Set before the first load, so that a failure there still has a valid date to fall back to.
  fLoadedDate = today;
  // Only a click loads; a date reached by the keyboard loads at the next click.
  connect(MonthCalendar1, &QCalendarWidget::clicked, this, [this] { MonthCalendar1Click(); });

  ConfigGetFromServer();
}

TReportByDate::~TReportByDate() = default;

QString TReportByDate::MonthCaption(int Count, const QDate& Date) {
  return QStringLiteral("%1 Inspection Reports for %2").arg(Count).arg(QLocale().toString(Date, QStringLiteral("MMMM")));
}

// In an English locale, 3 rows on 5 March give "3 Inspection Reports for 05, March".
QString TReportByDate::DayCaption(int Count, const QDate& Date) {
  return QStringLiteral("%1 Inspection Reports for %2").arg(Count).arg(QLocale().toString(Date, QStringLiteral("dd, MMMM")));
}

void TReportByDate::OpenQueries() { LoadCalendarData(false); }

// setSelectedDate does not emit clicked, so moving the calendar from here starts no further load.
void TReportByDate::SetCalendarDate(const QDate& Date) {
  MonthCalendar1->setSelectedDate(Date);
  SetYear = static_cast<uint16_t>(Date.year());
  SetMonth = static_cast<uint16_t>(Date.month());
  SetDay = static_cast<uint16_t>(Date.day());
}

void TReportByDate::LoadCalendarData(bool DayOnly) {
  const QDate date = MonthCalendar1->selectedDate();
  auto request = Session.WebApi.CreateApiCall(1, "calendar", "ReportsByDateData", rtGet);
  // A plain date: the calendar keeps no time of day.
  const double dateTime = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
  // dateTime counts days from 30 December 1899, which is day 0: 1 January 1900 gives 2.
  request->SetRequestParam("selectedDate", DateTimeToStrISO(dateTime));
  request->SetRequestParam("dayDataOnly", DayOnly);
  bool loaded = false;
  // Both callbacks hold the local variable loaded by reference, so they must have run before this
  // function returns, this one first.
  request->OnSuccessInline = [this, DayOnly, &loaded](THttpDataRequest&, TJson* reply) {
    static const TJson empty = TJson::object();
    const TJson& body = reply && reply->is_object() ? *reply : empty;
    // A day-only request stays within the month already listed, so the month rows are kept.
    if (!DayOnly) GridMonthSource->SetData(body, "reportsForMonth");
    GridDaySource->SetData(body, "reportsForDay");
    loaded = true;
  };
  request->OnComplete = [this, date, &loaded](THttpDataRequest&) {
    // The captions and the selected date name the rows shown: after a failure, the date of
    // the rows kept, so that the same click tries again.
    if (loaded)
      fLoadedDate = date;
    else
      SetCalendarDate(fLoadedDate);
    cxGrid1->SetLevelCaption(levelMonth, MonthCaption(GridMonth->RecordCount(), fLoadedDate));
    cxGrid1->SetLevelCaption(levelDay, DayCaption(GridDay->RecordCount(), fLoadedDate));
    SendMessageTo(this, UM_UPDATEMENUS);
    Session.AppInfo.ShowDefaultCursor();
  };
  request->CallApi();
}

// With 5 March 2024 set, a click on 9 March fetches the day list alone, one on 9 April fetches
// both lists, and one on 5 March sends nothing.
void TReportByDate::MonthCalendar1Click() {
  const QDate date = MonthCalendar1->selectedDate();
  if (date.year() != SetYear || date.month() != SetMonth) {
    SetCalendarDate(date);
    LoadCalendarData(false);
  } else if (date.day() != SetDay) {
    SetDay = static_cast<uint16_t>(date.day());
    LoadCalendarData(true);
  }
}

void TReportByDate::FieldChanged(const std::vector<std::string>& Names) {
  for (const std::string& name : Names) {
    DataRefreshRequired = GridMonth->DataRefreshRequired(name) || GridDay->DataRefreshRequired(name);
    // Each pass overwrites the flag, so without this return a later name that matters to neither
    // list would clear it.
    if (DataRefreshRequired) return;
  }
}
