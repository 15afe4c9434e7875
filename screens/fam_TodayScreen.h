#pragma once
// The first screen after logon: three counts of reports that need attention, each a link to
// the Alerts screen, and the reports received in the last 1 to 28 days (a setting kept on the
// service). A report list screen of module "today".

#include <QLabel>
#include <string>
#include <vector>

#include "fam_ReportListScreen.h"

class QMenu;

// A label drawn as a link that reports a click.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLinkLabel(const QString& Text, QWidget* Parent);

 signals:
  void clicked();
  void pressed(const QPoint& At);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
};

class TTodayScreen : public TReportListScreen {
  Q_OBJECT
 public:
  explicit TTodayScreen(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TTodayScreen() override;

  // The days setting: the number of days shown minus one.
  int32_t Days = 0;
  TKavlinJsonDataSource* GridDataSource = nullptr;
  TcxKavlinGridTableView* DataView = nullptr;

  QLabel* Label1 = nullptr;
  QLabel* Image1 = nullptr;
  TLinkLabel* OverdueCount = nullptr;
  TLinkLabel* RepairsCount = nullptr;
  TLinkLabel* NACount = nullptr;
  QWidget* Panel3 = nullptr;
  QLabel* Label2 = nullptr;
  TLinkLabel* Label4 = nullptr;
  QLabel* RecentCount = nullptr;
  QMenu* DaysPopup = nullptr;
  // mnuLast1 ... mnuLast7, mnuLast14, mnuLast21, mnuLast28.
  std::vector<QAction*> DaysItems;

  void OpenQuery();
  void UpdateDaysMenu();
  std::string GetListTitle() const override;
  void Panel3Resize();
  // The days item for N days (1-7, 14, 21, 28) chosen.
  void DaysItemClick(int N);
  void OverdueCountClick();
  void Label4MouseDown(const QPoint& At);

  // The repairs label's text for a defect level ("%d" for the count).
  static const char* RepairsText(int32_t DefectLevel);

 protected:
  void ConfigRead(const TJson& Reply) override;
  void ConfigCompleted() override;
  void SaveParams(THttpDataRequest& Request) override;
  void SaveSucceeded() override;
  void DataRead(const TJson& Reply) override;
  void DataLoaded() override;
  void ReloadForRefresh() override { OpenQuery(); }
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
