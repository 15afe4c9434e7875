#pragma once
// The reports inspected on a day picked in a month calendar, and those of its whole month, on
// two tabs of one grid. A report list screen of module "calendar".

#include <QDate>
#include <QString>
#include <string>
#include <vector>

#include "fam_ReportListScreen.h"

class QCalendarWidget;

class TReportByDate : public TReportListScreen {
  Q_OBJECT
 public:
  explicit TReportByDate(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TReportByDate() override;

  void OpenQueries() override;
  void FieldChanged(const std::vector<std::string>& Names) override;

  QCalendarWidget* MonthCalendar1 = nullptr;
  TcxKavlinGridLevel* levelMonth = nullptr;
  TcxKavlinGridLevel* levelDay = nullptr;
  TcxKavlinGridTableView* GridMonth = nullptr;
  TKavlinJsonDataSource* GridMonthSource = nullptr;
  TcxKavlinGridTableView* GridDay = nullptr;
  TKavlinJsonDataSource* GridDaySource = nullptr;

  // The date whose lists were last requested.
  uint16_t SetDay = 0;
  uint16_t SetMonth = 0;
  uint16_t SetYear = 0;

  void LoadCalendarData(bool DayOnly);
  void MonthCalendar1Click();

  // The tab captions for a count and a date, in the user's locale.
  static QString MonthCaption(int Count, const QDate& Date);
  static QString DayCaption(int Count, const QDate& Date);

 protected:
  void ReloadForRefresh() override { OpenQueries(); }

 private:
  void SetCalendarDate(const QDate& Date);
  // The date of the rows the lists hold: the day list's day, in the month list's month.
  QDate fLoadedDate;
};
