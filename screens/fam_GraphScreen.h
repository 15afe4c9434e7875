#pragma once
// The examinations due in each month of a year as a bar chart (next thorough examination in
// red, next working exam in yellow), and the reports due in the month picked on the chart. A
// report list screen of module "graphing".

#include <QChartView>
#include <QPageLayout>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "fam_ReportListScreen.h"

class QBarSet;
class QBarSeries;
class QChart;
class QCheckBox;
class QLabel;
class QPrinter;
class QSplitter;
class QToolButton;
class QValueAxis;

// The chart's view: reports a press on the chart that is not on a bar.
class TGraphChartView : public QChartView {
  Q_OBJECT
 public:
  explicit TGraphChartView(QChart* Chart, QWidget* Parent = nullptr);
  void BarPressed() { fBarPressed = true; }

 signals:
  void BackgroundClicked(int X);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  bool fBarPressed = false;
};

class TGraphScreen : public TReportListScreen {
  Q_OBJECT
 public:
  explicit TGraphScreen(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TGraphScreen() override;

  void OpenQueries() override;
  std::string GetListTitle() const override;

  QWidget* TopPanel = nullptr;
  QLabel* Shape1 = nullptr;
  QLabel* Shape2 = nullptr;
  QCheckBox* ThorCheck = nullptr;
  QCheckBox* WorkCheck = nullptr;
  QCheckBox* Historics = nullptr;
  QLabel* Title = nullptr;
  QWidget* SpinButton1 = nullptr;
  QToolButton* SpinUp = nullptr;
  QToolButton* SpinDown = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* Panel1 = nullptr;
  QChart* Chart1 = nullptr;
  TGraphChartView* ChartView = nullptr;
  QBarSeries* Bars = nullptr;
  QBarSet* Series1 = nullptr;  // "Next Thorough"
  QBarSet* Series2 = nullptr;  // "Next Exam"
  QValueAxis* CountAxis = nullptr;
  QLabel* MonthTitle = nullptr;
  TcxKavlinGridTableView* GridReports = nullptr;
  TKavlinJsonDataSource* GridReportsSource = nullptr;

  uint16_t SelYear = 0;
  uint16_t SelMonth = 0;
  uint16_t SelDay = 0;

  void LoadGraphData(bool MonthOnly);
  void Chart1ClickBackground(int X);
  void SpinButton1UpClick();
  void SpinButton1DownClick();
  void ThorCheckClick();
  void WorkCheckClick();
  void HistoricsClick();

  // The month (1 to 12) a click at X picks on a plot area from Left to Right; 0 for none.
  static int MonthAt(int X, int Left, int Right);
  // Sums the reply's "countData" into the twelve values of the kinds counted, from zero;
  // false (values kept) when the reply has no such list.
  static bool AddCountData(const TJson& Reply, bool Thorough, bool Working, std::array<double, 12>& ThoroughValues,
                           std::array<double, 12>& WorkingValues);
  // "7/12 Examinations Due Within March 2024".
  static QString MonthHeading(double Thorough, double Working, int Month, int Year);

  // The chart on its own pages, titled Title.
  void PrintChart(QPrinter& Printer, const QString& ReportTitle);
  QPageLayout ChartPageLayout() const { return fChartPageLayout; }

  // Oldest and latest year the spin reaches.
  static constexpr int kFirstYear = 1900;
  static constexpr int kLastYear = 9999;

 protected:
  void ConfigRead(const TJson& Reply) override;
  void SaveParams(THttpDataRequest& Request) override;
  void ReloadForRefresh() override { LoadGraphData(!fRefreshWholeYear); }
  void ScreenMessage(TMessageEvent& Message) override;

 private:
  void PrintSelected(TPrintKind Kind);
  void CheckClick();
  void SetValues(const std::array<double, 12>& Thorough, const std::array<double, 12>& Working);
  void ShowHeadings();

  // The year and month of the rows shown.
  uint16_t fLoadedYear = 0;
  uint16_t fLoadedMonth = 0;
  // A refresh after a change of the kinds counted reloads the bars too.
  bool fRefreshWholeYear = false;
  QPageLayout fChartPageLayout;
};
