/*
 * Turns the chosen year, month and check boxes into one GraphData request and spreads the reply
 * over the bars, the report grid and the headings. The spin buttons, a press on the chart's
 * background and a refresh all end in LoadGraphData, which asks for the whole year or just the
 * month. SelYear and SelMonth hold what the user asked for, fLoadedYear and fLoadedMonth what the
 * rows show; a failed load copies the second pair back. A check box is saved to the server first,
 * and the refresh belonging to that save reloads the data.
 */
#include "fam_GraphScreen.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "cls_GridHelper.h"
#include "cls_JsonHelpers.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_QtText.h"
#include "cls_TembraAppInfo.h"
#include "dlg_PageSetup.h"
#include "dlg_PrintSelect.h"
#include "dm_WebApiModule.h"

namespace {

TReportListScreenDescriptor GraphDescriptor() {
  TReportListScreenDescriptor d;
  d.ClearSortReselectsFocusedRow = true;
  d.Caption = "Graph";
  d.Module = "graphing";
  d.DataFunction = "GraphData";
  // This one entry is list 0, the index the constructor passes to ListView and ListSource.
  // LoadGraphData fills the same list from the same "reportsList" member, so the names must stay
  // in step.
  d.Lists = {{"cxGrid1Level1", QString(), "cxGrid1TableView1", "gridReports", "reportsList", "report.reportId",
              "GridPopupMenu"}};
  return d;
}

// A member read tolerantly: one of another type counts as missing.
std::optional<bool> ReadBool(const TJson& Object, const char* Name) {
  // A missing or mistyped member gives nullopt rather than false, so ConfigRead can tell "not
  // sent" from "switched off" and leave the box alone.
  const auto it = Object.find(Name);
  if (it == Object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Counts are added up by AddCountData, so a missing or non-integer count gives 0 and adds nothing
// to its month.
int64_t ReadCount(const TJson& Object, const char* Name) {
  const auto it = Object.find(Name);
  return it != Object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

QLabel* NewSwatch(const char* Name, const char* Colour, const QString& What, QWidget* Parent) {
  auto* swatch = new QLabel(Parent);
  swatch->setObjectName(QLatin1String(Name));
  swatch->setFixedSize(14, 14);
  swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black; border-radius: 3px;")
                            .arg(QLatin1String(Colour)));
  // A bare colour says nothing to a screen reader, so the swatch is named after its series, for
  // example "Next Thorough colour".
  swatch->setAccessibleName(What + QStringLiteral(" colour"));
  return swatch;
}

// Month runs from 1 to 12; the name comes in the language of the application's default locale, so
// headings differ between users.
QString LongMonth(int Month) { return QLocale().monthName(Month, QLocale::LongFormat); }

}  // namespace

// ---- TGraphChartView ----

TGraphChartView::TGraphChartView(QChart* Chart, QWidget* Parent) : QChartView(Chart, Parent) {}

// The order matters: the flag is cleared, then the base class hands the press to the chart, where
// a bar that is hit calls BarPressed through the series' pressed signal. Only after that does the
// flag tell a bar from the background. The x sent is in the view's own coordinates, the same ones
// Chart1ClickBackground maps the plot area to.
void TGraphChartView::mousePressEvent(QMouseEvent* Event) {
  fBarPressed = false;
  QChartView::mousePressEvent(Event);
  if (Event->button() == Qt::LeftButton && !fBarPressed) emit BackgroundClicked(Event->position().toPoint().x());
}

// ---- TGraphScreen ----

TGraphScreen::TGraphScreen(TSessionContext& ASession, QWidget* AOwner)
    : TReportListScreen(ASession, GraphDescriptor(), AOwner) {
  setObjectName(QStringLiteral("TGraphScreen"));
  // The check boxes the configuration sets start no saves.
  InClickEvent = true;
  const QDate today = QDate::currentDate();
  SelYear = static_cast<uint16_t>(today.year());
  SelMonth = static_cast<uint16_t>(today.month());
  SelDay = static_cast<uint16_t>(today.day());
  // The loaded pair starts at today as well, so that a first load that fails falls back to a valid
  // month instead of 0, which ShowHeadings would turn into index -1.
  fLoadedYear = SelYear;
  fLoadedMonth = SelMonth;
  // Landscape A4 with margins of half an inch (12.7 mm). This layout serves the chart alone; the
  // report list is printed through PrintGrid without it.
  fChartPageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12.7, 12.7, 12.7, 12.7),
                                 QPageLayout::Millimeter);
  GridReports = ListView(0);
  GridReportsSource = ListSource(0);

  QFont bold(QStringLiteral("Times New Roman"));
  bold.setBold(true);

  // The top panel.
  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  TopPanel->setFont(bold);
  TopPanel->setFixedHeight(25);
  auto* top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(4, 0, 4, 0);
  Shape1 = NewSwatch("Shape1", "red", QStringLiteral("Next Thorough"), TopPanel);
  ThorCheck = new QCheckBox(QStringLiteral("Next Thorough"), TopPanel);
  ThorCheck->setObjectName(QStringLiteral("ThorCheck"));
  Shape2 = NewSwatch("Shape2", "yellow", QStringLiteral("Next Exam"), TopPanel);
  WorkCheck = new QCheckBox(QStringLiteral("Next Exam"), TopPanel);
  WorkCheck->setObjectName(QStringLiteral("WorkCheck"));
  Historics = new QCheckBox(QStringLiteral("Historics"), TopPanel);
  Historics->setObjectName(QStringLiteral("Historics"));
  Historics->setToolTip(QStringLiteral("Include inspections already carried out"));
  // All three start ticked, and ConfigRead changes just the boxes the server sends a value for, so
  // these are the defaults for a user without saved settings.
  for (QCheckBox* c : {ThorCheck, WorkCheck, Historics}) c->setChecked(true);
  Title = new QLabel(QStringLiteral("Examinations Due Within 1997"), TopPanel);
  Title->setObjectName(QStringLiteral("Title"));
  SpinButton1 = new QWidget(TopPanel);
  SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
  auto* spin = new QHBoxLayout(SpinButton1);
  spin->setContentsMargins(0, 0, 0, 0);
  spin->setSpacing(0);
  SpinDown = new QToolButton(SpinButton1);
  SpinDown->setObjectName(QStringLiteral("SpinButton1Down"));
  SpinDown->setArrowType(Qt::DownArrow);
  SpinDown->setAccessibleName(QStringLiteral("Previous year"));
  SpinDown->setToolTip(QStringLiteral("Previous year"));
  SpinUp = new QToolButton(SpinButton1);
  SpinUp->setObjectName(QStringLiteral("SpinButton1Up"));
  SpinUp->setArrowType(Qt::UpArrow);
  SpinUp->setAccessibleName(QStringLiteral("Next year"));
  SpinUp->setToolTip(QStringLiteral("Next year"));
  spin->addWidget(SpinDown);
  spin->addWidget(SpinUp);
  top->addWidget(Shape1);
  top->addWidget(ThorCheck);
  top->addSpacing(8);
  top->addWidget(Shape2);
  top->addWidget(WorkCheck);
  top->addSpacing(8);
  top->addWidget(Historics);
  top->addSpacing(16);
  top->addWidget(Title, 1);
  top->addWidget(SpinButton1);

  // The chart: twelve points a series, January to December, labelled with short month names.
  Series1 = new QBarSet(QStringLiteral("Next Thorough"));
  Series1->setObjectName(QStringLiteral("Series1"));
  Series1->setColor(Qt::red);
  Series2 = new QBarSet(QStringLiteral("Next Exam"));
  Series2->setObjectName(QStringLiteral("Series2"));
  Series2->setColor(Qt::yellow);
  QStringList months;
  // Both sets get their twelve points here because SetValues replaces points by index and
  // ShowHeadings reads them by index; neither adds any.
  for (int i = 1; i <= 12; ++i) {
    Series2->append(0);
    Series1->append(0);
    months << QLocale().monthName(i, QLocale::ShortFormat);
  }
  Bars = new QBarSeries;
  Bars->append(Series1);
  Bars->append(Series2);
  Chart1 = new QChart;
  Chart1->setObjectName(QStringLiteral("Chart1"));
  // The chart takes over the series, which already owns both bar sets, and the view later takes
  // over the chart. The member pointers are therefore plain references and must not be deleted
  // here.
  Chart1->addSeries(Bars);
  Chart1->legend()->hide();
  Chart1->setTitle(QString());
  Chart1->setBackgroundBrush(Qt::white);
  auto* monthAxis = new QBarCategoryAxis;
  monthAxis->append(months);
  // An axis has to belong to the chart before the series can be attached to it. Without the
  // attachment the bars would not be scaled by that axis.
  Chart1->addAxis(monthAxis, Qt::AlignBottom);
  Bars->attachAxis(monthAxis);
  CountAxis = new QValueAxis;
  CountAxis->setLabelFormat(QStringLiteral("%d"));
  CountAxis->setRange(0, 1);
  Chart1->addAxis(CountAxis, Qt::AlignLeft);
  Bars->attachAxis(CountAxis);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panel = new QVBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  ChartView = new TGraphChartView(Chart1, Panel1);
  ChartView->setObjectName(QStringLiteral("Chart1View"));
  ChartView->setAccessibleName(QStringLiteral("Examinations due per month"));
  ChartView->setRenderHint(QPainter::Antialiasing);
  panel->addWidget(ChartView);
  Panel1->setMinimumHeight(60);
  // The series reports a press while TGraphChartView::mousePressEvent is still inside its base
  // call, which is how the flag gets set in time.
  connect(Bars, &QBarSeries::pressed, this, [this](int, QBarSet*) { ChartView->BarPressed(); });
  connect(ChartView, &TGraphChartView::BackgroundClicked, this, [this](int x) { Chart1ClickBackground(x); });

  // The month's list under its heading.
  MonthTitle = new QLabel(QStringLiteral("Examinations Due Within January 1997"), this);
  MonthTitle->setObjectName(QStringLiteral("MonthTitle"));
  MonthTitle->setFont(bold);
  MonthTitle->setAlignment(Qt::AlignCenter);
  MonthTitle->setFixedHeight(24);
  MonthTitle->setFrameShape(QFrame::Panel);
  auto* lower = new QWidget(this);
  lower->setObjectName(QStringLiteral("ListPanel"));
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(0);
  // The base class has put the grid straight into the frame. It is taken out here so that it can
  // sit below the month heading in the lower half of the splitter.
  FrameLayout()->removeWidget(cxGrid1);
  lowerLayout->addWidget(MonthTitle);
  lowerLayout->addWidget(cxGrid1, 1);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(lower);
  // Extra height goes to the report list; the chart keeps its share until the user moves the
  // splitter.
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({168, 400});
  FrameLayout()->addWidget(TopPanel);
  FrameLayout()->addWidget(Splitter1, 1);

  connect(SpinUp, &QToolButton::clicked, this, [this] { SpinButton1UpClick(); });
  connect(SpinDown, &QToolButton::clicked, this, [this] { SpinButton1DownClick(); });
  // clicked is sent for the user's clicks but not for setChecked, so setting the boxes from the
  // configuration does not come back as a change to be saved. Switching to toggled would lose
  // that.
  connect(ThorCheck, &QCheckBox::clicked, this, [this] { ThorCheckClick(); });
  connect(WorkCheck, &QCheckBox::clicked, this, [this] { WorkCheckClick(); });
  connect(Historics, &QCheckBox::clicked, this, [this] { HistoricsClick(); });

  // This comes last because the answer reaches the check boxes through ConfigRead, so they must
  // exist by then. InClickEvent, set at the top, is released only afterwards.
  ConfigGetFromServer();
  InClickEvent = false;
}

TGraphScreen::~TGraphScreen() = default;

// ---- arithmetic ----

int TGraphScreen::MonthAt(int X, int Left, int Right) {
  // The month width is rounded to whole pixels first. For a plot from 40 to 640 it is 50, so a
  // press at 195 gives 155 / 50 = 3.1, cut to 3, plus 1: April.
  const int64_t width = RoundHalfEven(static_cast<long double>(Right - Left) / 12);
  // A plot area narrower than half a pixel a month picks nothing.
  if (width <= 0) return 0;
  // The cut goes toward zero, so a press less than one month's width left of the plot still gives
  // 1. At the right edge of the example, 600 / 50 + 1 = 13 is out of range and gives 0.
  const int month = static_cast<int>(std::trunc(static_cast<double>(X - Left) / static_cast<double>(width))) + 1;
  return month >= 1 && month <= 12 ? month : 0;
}

// Both arrays are cleared only once the list is known to be there, which lets the caller keep its
// bars when this returns false. Elements for the same month add up, and a kind that is not counted
// stays at zero. An element with monthIndex 3, thoroughCount 2 and workingCount 5 adds 2 and 5 at
// index 2.
bool TGraphScreen::AddCountData(const TJson& Reply, bool Thorough, bool Working, std::array<double, 12>& ThoroughValues,
                                std::array<double, 12>& WorkingValues) {
  const auto counts = Reply.find("countData");
  if (counts == Reply.end() || !counts->is_array()) return false;
  ThoroughValues.fill(0);
  WorkingValues.fill(0);
  for (const TJson& element : *counts) {
    if (!element.is_object()) continue;
    const auto index = element.find("monthIndex");
    if (index == element.end() || !index->is_number_integer()) continue;
    const int64_t month = index->get<int64_t>();
    // The chart has twelve points; any other month is nobody's.
    if (month < 1 || month > 12) continue;
    const size_t i = static_cast<size_t>(month - 1);
    if (Working) WorkingValues[i] += static_cast<double>(ReadCount(element, "workingCount"));
    if (Thorough) ThoroughValues[i] += static_cast<double>(ReadCount(element, "thoroughCount"));
  }
  return true;
}

// The counts arrive as doubles because that is what the bar sets hold; they are cut to whole
// numbers so that the heading never shows a decimal point.
QString TGraphScreen::MonthHeading(double Thorough, double Working, int Month, int Year) {
  return QStringLiteral("%1/%2 Examinations Due Within %3 %4")
      .arg(static_cast<int64_t>(std::trunc(Thorough)))
      .arg(static_cast<int64_t>(std::trunc(Working)))
      .arg(LongMonth(Month))
      .arg(Year);
}

std::string TGraphScreen::GetListTitle() const {
  return FromQ(QStringLiteral("Due %1 %2").arg(LongMonth(SelMonth)).arg(SelYear));
}

// ---- configuration ----

void TGraphScreen::ConfigRead(const TJson& Reply) {
  // Each setting is taken on its own, so a reply with just one of them changes one box and leaves
  // the other two.
  if (auto v = ReadBool(Reply, "includeThorough")) ThorCheck->setChecked(*v);
  if (auto v = ReadBool(Reply, "includeWorking")) WorkCheck->setChecked(*v);
  if (auto v = ReadBool(Reply, "includeHistorics")) Historics->setChecked(*v);
}

void TGraphScreen::SaveParams(THttpDataRequest& Request) {
  Request.SetRequestParam("includeThorough", ThorCheck->isChecked());
  Request.SetRequestParam("includeWorking", WorkCheck->isChecked());
  Request.SetRequestParam("includeHistorics", Historics->isChecked());
}

// ---- data ----

void TGraphScreen::OpenQueries() { LoadGraphData(false); }

// The axis starts at 0 and reaches at least 1, so a year without examinations still has a valid
// scale. applyNiceNumbers then widens the range to round tick values, which is why it follows
// setRange.
void TGraphScreen::SetValues(const std::array<double, 12>& Thorough, const std::array<double, 12>& Working) {
  double top = 0;
  for (int i = 0; i < 12; ++i) {
    Series1->replace(i, Thorough[static_cast<size_t>(i)]);
    Series2->replace(i, Working[static_cast<size_t>(i)]);
    top = std::max({top, Thorough[static_cast<size_t>(i)], Working[static_cast<size_t>(i)]});
  }
  CountAxis->setRange(0, std::max(1.0, top));
  CountAxis->applyNiceNumbers();
}

// Sends the selected month and year in both modes; MonthOnly goes along as monthDataOnly. The
// caller changes SelYear or SelMonth beforehand and need not undo it, since a failure is put right
// in OnComplete.
void TGraphScreen::LoadGraphData(bool MonthOnly) {
  auto request = Session.WebApi.CreateApiCall(1, "graphing", "GraphData", rtGet);
  request->SetRequestParam("monthDataOnly", MonthOnly);
  request->SetRequestParam("month", static_cast<int>(SelMonth));
  request->SetRequestParam("year", static_cast<int>(SelYear));
  // Both handlers hold this local by reference, so they must have run by the time CallApi returns.
  // The success handler has to come first, as OnComplete also runs after a failure and reads the
  // flag to tell the two apart.
  bool loaded = false;
  request->OnSuccessInline = [this, &loaded](THttpDataRequest&, TJson* reply) {
    static const TJson empty = TJson::object();
    const TJson& body = reply && reply->is_object() ? *reply : empty;
    std::array<double, 12> thorough{}, working{};
    // The check boxes are applied here too: the values of an unticked kind are drawn as zero even
    // if the reply counts them. Without "countData" the bars stay, and only the report list is
    // replaced.
    if (AddCountData(body, ThorCheck->isChecked(), WorkCheck->isChecked(), thorough, working))
      SetValues(thorough, working);
    GridReportsSource->SetData(body, "reportsList");
    loaded = true;
  };
  request->OnComplete = [this, &loaded](THttpDataRequest&) {
    // The headings name the rows shown: after a failure the year and month of the rows kept,
    // so that the same click tries again.
    if (loaded) {
      fLoadedYear = SelYear;
      fLoadedMonth = SelMonth;
    } else {
      SelYear = fLoadedYear;
      SelMonth = fLoadedMonth;
    }
    // This follows the bars and the choice of month, because the month heading reads its two
    // counts out of the bars.
    ShowHeadings();
    SendMessageTo(this, UM_UPDATEMENUS);
    Session.AppInfo.ShowDefaultCursor();
  };
  request->CallApi();
}

void TGraphScreen::ShowHeadings() {
  Title->setText(QStringLiteral("Examinations Due Within %1").arg(SelYear));
  // SelMonth must lie between 1 and 12. With March selected, index 2 of each series supplies the
  // counts in front of the heading.
  const int i = SelMonth - 1;
  MonthTitle->setText(MonthHeading(Series1->at(i), Series2->at(i), SelMonth, SelYear));
}

// ---- the user's commands ----

void TGraphScreen::Chart1ClickBackground(int X) {
  // plotArea is in the chart's coordinates while X is in the view's. Both upper corners go through
  // the scene into the view, so MonthAt compares like with like after any resize.
  const QRectF plot = Chart1->plotArea();
  const QPoint left = ChartView->mapFromScene(Chart1->mapToScene(plot.topLeft()));
  const QPoint right = ChartView->mapFromScene(Chart1->mapToScene(plot.topRight()));
  const int month = MonthAt(X, left.x(), right.x());
  if (month == 0) return;
  SelMonth = static_cast<uint16_t>(month);
  // The year is unchanged, so the month's data is enough. Pressing the month already shown loads
  // its rows again.
  LoadGraphData(true);
}

void TGraphScreen::SpinButton1UpClick() {
  // At the last year the button does nothing and sends no request; the same holds for the first
  // year on the way down.
  if (SelYear >= kLastYear) return;
  ++SelYear;
  OpenQueries();
}

void TGraphScreen::SpinButton1DownClick() {
  if (SelYear <= kFirstYear) return;
  --SelYear;
  OpenQueries();
}

// Shared by the three boxes. The guard turns away a click that arrives while InClickEvent is held,
// as it is during construction or another save. ReloadForRefresh reads fRefreshWholeYear, so the
// refresh has to happen inside ConfigSaveToServer; after the call the flag drops back, and later
// refreshes load the month only.
void TGraphScreen::CheckClick() {
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered()) return;
  // The bars follow the kinds now counted: the refresh reloads the whole year.
  fRefreshWholeYear = true;
  ConfigSaveToServer(true);
  fRefreshWholeYear = false;
}

void TGraphScreen::ThorCheckClick() { CheckClick(); }
void TGraphScreen::WorkCheckClick() { CheckClick(); }
void TGraphScreen::HistoricsClick() { CheckClick(); }

// ---- printing ----

void TGraphScreen::ScreenMessage(TMessageEvent& Message) {
  switch (Message.Message) {
    case UM_PRINT: PrintSelected(TPrintKind::Print); break;
    case UM_PRINTPREVIEW: PrintSelected(TPrintKind::Preview); break;
    case UM_PAGESETUP: PrintSelected(TPrintKind::PageSetup); break;
    default: TReportListScreen::ScreenMessage(Message); break;
  }
}

void TGraphScreen::PrintSelected(TPrintKind Kind) {
  const QString question = Kind == TPrintKind::Print     ? QStringLiteral("Please select what you wish to print -")
                           : Kind == TPrintKind::Preview ? QStringLiteral("Please select what you wish to preview -")
                                                         : QStringLiteral("Please select what you wish to setup -");
  const TPrintSelect::TChoice choice =
      TPrintSelect::Ask(this, question, QStringLiteral("Report List"), QStringLiteral("Year Graph"));
  if (choice == TPrintSelect::psCancel) return;
  // The first choice is the report list, printed by PrintGrid under the month heading; everything
  // below deals with the chart.
  if (choice == TPrintSelect::psFirst) {
    PrintGrid(Kind, FromQ(MonthTitle->text()));
    return;
  }
  const QString title = Kind == TPrintKind::Print ? MonthTitle->text() : Title->text();
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(fChartPageLayout);
  printer.setDocName(title);
  switch (Kind) {
    case TPrintKind::Print: {
      QPrintDialog dialog(&printer, this);
      // The chart fills exactly one page, so there is no page range to choose.
      dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
      if (dialog.exec() == QDialog::Accepted) PrintChart(printer, title);
      break;
    }
    case TPrintKind::Preview: {
      QPrintPreviewDialog dialog(&printer, this);
      // The preview may ask for the page again whenever its settings change, so PrintChart draws
      // everything from scratch each time. title is held by reference, which works because exec
      // returns only when the dialog closes.
      connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, &title](QPrinter* p) { PrintChart(*p, title); });
      dialog.exec();
      break;
    }
    case TPrintKind::PageSetup: {
      TPageSetupDialog dialog(fChartPageLayout, this);
      // Cancelling keeps the old layout. The accepted one lives in the screen object and is used
      // by the next print or preview.
      if (dialog.exec() == QDialog::Accepted) fChartPageLayout = dialog.PageLayout();
      break;
    }
  }
}

void TGraphScreen::PrintChart(QPrinter& Printer, const QString& ReportTitle) {
  QPainter painter;
  // begin fails when the printer cannot be opened; nothing is drawn then.
  if (!painter.begin(&Printer)) return;
  // The painter's origin is the corner of the printable area, so only the size of that rectangle
  // is used and the page starts at 0, 0.
  const QRectF page(QPointF(0, 0), Printer.pageLayout().paintRectPixels(Printer.resolution()).size());
  const double dpi = Printer.resolution();

  QFont small(QStringLiteral("Times New Roman"));
  small.setPointSizeF(8);
  painter.setFont(small);
  // Measuring against the printer gives the height in its pixels; screen metrics would make the
  // lines far too low at print resolution.
  const double lineHeight = QFontMetricsF(small, &Printer).height();
  // Date and time come from one reading, so they cannot disagree when midnight falls between them.
  const QDateTime now = QDateTime::currentDateTime();
  const QString printed = QLocale().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          QLocale().toString(now.time(), QLocale::ShortFormat);
  painter.drawText(QRectF(page.left(), page.top(), page.width(), lineHeight), Qt::AlignRight | Qt::AlignVCenter, printed);
  painter.drawText(QRectF(page.left(), page.bottom() - lineHeight, page.width(), lineHeight),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page 1 of 1"));

  QFont titleFont(QStringLiteral("Times New Roman"));
  titleFont.setBold(true);
  titleFont.setPointSizeF(12);
  painter.setFont(titleFont);
  const double titleHeight = QFontMetricsF(titleFont, &Printer).height();
  // Gaps are given as dpi * 0.1, a tenth of an inch at any resolution: 60 pixels at 600 dpi.
  const double titleTop = page.top() + lineHeight + dpi * 0.1;
  painter.drawText(QRectF(page.left(), titleTop, page.width(), titleHeight), Qt::AlignCenter, ReportTitle);

  // The chart fills the width and keeps its proportions, shrunk when that is too high, centred.
  const QRectF area(page.left(), titleTop + titleHeight + dpi * 0.1, page.width(),
                    page.bottom() - lineHeight - dpi * 0.1 - (titleTop + titleHeight + dpi * 0.1));
  QSizeF source = ChartView->size();
  // A view that has not been laid out, or is squeezed by the splitter, would print as a sliver, so
  // it is given a usable size first. This resizes the real view on the screen.
  if (source.width() < 100 || source.height() < 50) {
    ChartView->resize(900, 300);
    source = ChartView->size();
  }
  // A view of 900 by 300 in an area of 1800 by 1000 becomes 1800 by 600 and starts (1000 - 600) /
  // 2 = 200 below the top of the area.
  QSizeF target = source.scaled(area.width(), area.height(), Qt::KeepAspectRatio);
  const QRectF place(area.left() + (area.width() - target.width()) / 2, area.top() + (area.height() - target.height()) / 2,
                     target.width(), target.height());
  ChartView->render(&painter, place, QRect(QPoint(0, 0), ChartView->size()), Qt::KeepAspectRatio);
  painter.end();
}
