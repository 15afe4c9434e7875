/*
 * Shows the reports received in the last days under a header of three counts that link to the
 * alerts. The number of days lives in Days as one less than the number displayed, and it can come
 * from the configuration, from the data reply or from the popup menu. UpdateDaysMenu carries it
 * into the menu ticks and Label4, and Panel3Resize then places the three parts of the title line
 * as one centred sentence. Choosing a menu item saves the setting through ConfigSaveToServer, with
 * SaveParams supplying the value.
 */
#include "fam_TodayScreen.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "cls_BrindorConfiguration.h"
#include "cls_GridHelper.h"
#include "cls_JsonHelpers.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_Messages.h"
#include "cls_QtText.h"
#include "iface_BrindorMainFrame.h"

namespace {

// The menu items are created in this order, and UpdateDaysMenu pairs both lists by index, so an
// entry added here also gets its menu item.
const int kDaysItems[] = {1, 2, 3, 4, 5, 6, 7, 14, 21, 28};

TReportListScreenDescriptor TodayDescriptor() {
  TReportListScreenDescriptor d;
  d.ClearSortReselectsFocusedRow = true;
  d.Caption = "Today";
  d.Module = "today";
  d.DataFunction = "TodayData";
  d.Lists = {{"cxGrid1Level1", QString(), "cxGrid1TableView1", "gridToday", "reportsList", "reportGuid", "GridPopupMenu"}};
  return d;
}

// Format must hold exactly one %d, because the count is passed as an int. Text longer than 159
// characters is cut off.
std::string FormatCount(const char* Format, int64_t N) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, Format, static_cast<int>(N));
  return buffer;
}

// A missing field, or one that is not an integer, such as the text "7", gives Fallback.
int ReadInt(const TJson& Reply, const char* Name, int Fallback) {
  const auto it = Reply.find(Name);
  return it != Reply.end() && it->is_number_integer() ? it->get<int>() : Fallback;
}

}  // namespace

// ---- TLinkLabel ----

TLinkLabel::TLinkLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {
  QFont f = font();
  f.setBold(true);
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::blue);
  setPalette(p);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the label, but a mouse click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
}

void TLinkLabel::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) emit pressed(Event->position().toPoint());
  QLabel::mousePressEvent(Event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
  // Releasing the button outside the label cancels the click, as with a push button.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(Event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Event->key() == Qt::Key_Space) {
    // A key has no mouse position, so the bottom left corner is reported and a menu opened there
    // appears just below the label. Both signals are sent, so users of either one work from the
    // keyboard too.
    emit pressed(QPoint(0, height()));
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(Event);
}

// ---- TTodayScreen ----

const char* TTodayScreen::RepairsText(int32_t DefectLevel) {
  // Each text must keep its single %d, since DataRead passes it to FormatCount as the format.
  // Levels other than 2, 3 and 4 get the default text.
  switch (DefectLevel) {
    case 4: return "%d Outstanding Repairs - Immediate Repair Only";
    case 3: return "%d Outstanding Repairs - Time Qual.+Immediate Repair";
    case 2: return "%d Outstanding Repairs and Observations";
    default: return "%d Outstanding Repairs - Unknown Condition";
  }
}

TTodayScreen::TTodayScreen(TSessionContext& ASession, QWidget* AOwner)
    : TReportListScreen(ASession, TodayDescriptor(), AOwner) {
  setObjectName(QStringLiteral("TTodayScreen"));
  DataView = ListView(0);
  GridDataSource = ListSource(0);

  // The header panel.
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("Panel1"));
  header->setAutoFillBackground(true);
  QPalette white = header->palette();
  white.setColor(QPalette::Window, Qt::white);
  header->setPalette(white);
  auto* headerLayout = new QHBoxLayout(header);
  Image1 = new QLabel(header);
  Image1->setObjectName(QStringLiteral("Image1"));
  if (QFile::exists(QStringLiteral(":/icons/today.png")))
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/today.png")).pixmap(32, 32));
  headerLayout->addWidget(Image1);
  auto* texts = new QVBoxLayout;
  Label1 = new QLabel(header);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 4);
  Label1->setFont(bold);
  // The month name is English whatever the user's locale is.
  Label1->setText(QStringLiteral("Today (") + QLocale(QLocale::English).toString(QDate::currentDate(), QStringLiteral("dd MMM yyyy")) +
                  QStringLiteral(")"));
  texts->addWidget(Label1);
  auto* counts = new QHBoxLayout;
  OverdueCount = new TLinkLabel(QStringLiteral("Overdue"), header);
  OverdueCount->setObjectName(QStringLiteral("OverdueCount"));
  RepairsCount = new TLinkLabel(QStringLiteral("Actions"), header);
  RepairsCount->setObjectName(QStringLiteral("RepairsCount"));
  NACount = new TLinkLabel(QStringLiteral("Not Available"), header);
  NACount->setObjectName(QStringLiteral("NACount"));
  for (TLinkLabel* l : {OverdueCount, RepairsCount, NACount}) {
    counts->addWidget(l);
    connect(l, &TLinkLabel::clicked, this, [this] { OverdueCountClick(); });
  }
  counts->addStretch(1);
  texts->addLayout(counts);
  headerLayout->addLayout(texts, 1);

  // The title line, centred by Panel3Resize.
  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setAutoFillBackground(true);
  Panel3->setPalette(white);
  Label2 = new QLabel(QStringLiteral("Reports received in the last "), Panel3);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label4 = new TLinkLabel(QStringLiteral("28"), Panel3);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setAccessibleName(QStringLiteral("Days shown"));
  Label4->setAlignment(Qt::AlignCenter);
  // Room for three digits keeps the width the same for "1" and "28", so Panel3Resize need not
  // measure this label again.
  Label4->setFixedWidth(Label4->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 6);
  RecentCount = new QLabel(QStringLiteral("days = xx"), Panel3);
  RecentCount->setObjectName(QStringLiteral("RecentCount"));
  Label2->setBuddy(Label4);
  // Panel3 has no layout, so its labels need a size of their own before they are placed. The cast
  // gives the list a single element type, which the loop requires.
  for (QLabel* l : {Label2, static_cast<QLabel*>(Label4), RecentCount}) l->adjustSize();
  Panel3->setFixedHeight(Label2->sizeHint().height() + 8);
  // Installed once the three labels exist, because the filter leads to Panel3Resize, which uses
  // them all.
  Panel3->installEventFilter(this);
  // Connected to pressed rather than clicked, because that signal carries the position at which
  // the menu opens.
  connect(Label4, &TLinkLabel::pressed, this, [this](const QPoint& at) { Label4MouseDown(at); });

  DaysPopup = new QMenu(this);
  DaysPopup->setObjectName(QStringLiteral("DaysPopup"));
  for (int n : kDaysItems) {
    QAction* item = DaysPopup->addAction(QString::number(n));
    item->setObjectName(QStringLiteral("mnuLast%1").arg(n));
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, n] { DaysItemClick(n); });
    DaysItems.push_back(item);
  }

  // Each insertion goes directly before the grid, so the order from the top is header, Panel3,
  // grid.
  FrameLayout()->insertWidget(FrameLayout()->indexOf(cxGrid1), header);
  FrameLayout()->insertWidget(FrameLayout()->indexOf(cxGrid1), Panel3);

  // These calls come last because the handlers for their replies write to the labels and menu
  // items created above.
  ConfigGetFromServer();
  OpenQuery();
}

TTodayScreen::~TTodayScreen() = default;

// Without a usable "days" field the present value stays.
void TTodayScreen::ConfigRead(const TJson& Reply) { Days = ReadInt(Reply, "days", Days); }

void TTodayScreen::ConfigCompleted() { UpdateDaysMenu(); }

void TTodayScreen::SaveParams(THttpDataRequest& Request) { Request.SetRequestParam("days", static_cast<int>(Days)); }

void TTodayScreen::SaveSucceeded() { UpdateDaysMenu(); }

void TTodayScreen::OpenQuery() { LoadData(); }

// A count absent from the reply is shown as 0, whereas an absent "days" leaves the setting as it
// was.
void TTodayScreen::DataRead(const TJson& Reply) {
  OverdueCount->setText(ToQ(FormatCount("%d Overdue Inspections", ReadInt(Reply, "overdueCount", 0))));
  RepairsCount->setText(ToQ(FormatCount(RepairsText(Session.Configuration.DefectLevel), ReadInt(Reply, "actionCount", 0))));
  NACount->setText(ToQ(FormatCount("%d Not Availables", ReadInt(Reply, "notAvailableCount", 0))));
  Days = ReadInt(Reply, "days", Days);
}

void TTodayScreen::DataLoaded() {
  // The days item and Label4 follow the days the reply gave, so the title says what is shown.
  UpdateDaysMenu();
  const int n = DataView->RecordCount();
  // Completes the sentence begun by Label2 and Label4: Days = 6 with 12 rows reads "Reports
  // received in the last 7 days = 12". Days = 0 means one day, hence the singular.
  RecentCount->setText(ToQ(FormatCount(Days != 0 ? " days = %d" : " day = %d", n)));
  // The new count can change the width of RecentCount, so the line is centred again.
  Panel3Resize();
}

// Days = 6 matches the entry 7 at index 6. A value with no entry, such as 9 for ten days, leaves
// the ticks and Label4 unchanged.
void TTodayScreen::UpdateDaysMenu() {
  for (size_t i = 0; i < DaysItems.size(); ++i)
    if (kDaysItems[i] - 1 == Days) {
      // setChecked does not emit triggered, so updating the ticks does not save the setting again.
      for (QAction* item : DaysItems) item->setChecked(item == DaysItems[i]);
      Label4->setText(DaysItems[i]->text());
      return;
    }
}

std::string TTodayScreen::GetListTitle() const {
  return "Reports received in the last " + FromQ(Label4->text()) + (Days != 0 ? " days" : " day");
}

void TTodayScreen::Panel3Resize() {
  for (QLabel* l : {Label2, RecentCount}) l->adjustSize();
  // In a panel 600 wide with labels of 180, 27 and 80, the result is 300 - 143.5 = 156.5, which
  // the next line rounds to 156.
  const double middle = Panel3->contentsRect().width() / 2.0 - (Label2->width() + Label4->width() + RecentCount->width()) / 2.0;
  const int left = static_cast<int>(std::nearbyint(middle));  // halves to even, as the default rounding does
  const int top = (Panel3->height() - Label2->height()) / 2;
  Label2->move(left, top);
  Label4->move(Label2->x() + Label2->width(), top);
  RecentCount->move(Label4->x() + Label4->width(), top);
}

// The event is still handed to the base class, so watching Panel3 takes nothing away from its
// handling.
bool TTodayScreen::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Panel3 && Event->type() == QEvent::Resize) Panel3Resize();
  return TReportListScreen::eventFilter(Watched, Event);
}

void TTodayScreen::DaysItemClick(int N) {
  Days = N - 1;
  // Triggering a checkable item toggles its own tick, so choosing the current item would untick
  // it; setting every item restores exactly one tick.
  for (QAction* item : DaysItems) item->setChecked(item->text() == QString::number(N));
  Label4->setText(QString::number(N));
  ConfigSaveToServer(true);
}

// All three count labels end here, and the message does not say which one was clicked.
void TTodayScreen::OverdueCountClick() { PostMessageTo(Session.MainFrame.MainWindow(), UM_SHOWALERTS, 0, 0); }

// At is relative to Label4, while popup expects screen coordinates.
void TTodayScreen::Label4MouseDown(const QPoint& At) { DaysPopup->popup(Label4->mapToGlobal(At)); }
