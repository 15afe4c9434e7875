// The ribbon and its merged screen toolbars, the breadcrumb bar, and the screen base's Show
// and Hide, under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "SessionTestSupport.h"
#include "cls_Breadcrumb.h"
#include "cls_BreadcrumbLayout.h"
#include "cls_MenuTracker.h"
#include "cls_NavigationControls.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "fam_BrindorScreenBase.h"

namespace {

// ---- ribbon merging ----

class RibbonMergeTest : public ::testing::Test {
 protected:
  // Builds a ribbon with one ordinary tab, General, beside which the merged tabs appear. Ribbon is
  // a child of Window and is created before Window.show(), because Qt does not by itself show a
  // child added to a parent that is already visible.
  void SetUp() override {
    Ribbon = new TRibbonBar(&Window);
    Window.resize(900, 300);
    Window.show();
    General = Ribbon->AddTab("General");
  }

  // A screen's bar manager: "Report Actions" and "Grid Actions", an edit group and one that
  // is not merged.
  void Design(TBarManager& bars, bool withEditAndSkipped) {
    // The actions are children of the bar manager passed in, so they live as long as it does.
    // Display is overwritten on each call: after two calls it points to the action of the second
    // manager.
    auto* reports = bars.AddToolbar("BarReportActions", "Report Actions");
    reports->AddItem(Display = new QAction("Display Report", &bars), true);
    auto* grid = bars.AddToolbar("BarGridActions", "Grid Actions");
    grid->AddItem(new QAction("Clear Sort", &bars));
    if (withEditAndSkipped) {
      bars.AddToolbar("BarEdit", "Edit", BarTagEditGroup)->AddItem(new QAction("Save", &bars));
      bars.AddToolbar("BarHidden", "Hidden", BarTagNotMerged)->AddItem(new QAction("Nothing", &bars));
    }
  }

  // Finds a group by its object name, which the merge sets to the toolbar's name and not to its
  // caption. The match is exact, including case, and an unknown name gives null.
  TRibbonGroup* GroupOf(TRibbonTab* tab, const QString& name) {
    for (TRibbonGroup* group : tab->Groups())
      if (group->objectName() == name) return group;
    return nullptr;
  }

  QWidget Window;
  TRibbonBar* Ribbon = nullptr;
  TRibbonTab* General = nullptr;
  TBarManager Target;
  QAction* Display = nullptr;
};

TEST_F(RibbonMergeTest, MergeMakesHiddenTabsOfCopiedToolbars) {
  TBarManager source;
  Design(source, true);
  TMenuTrackerItems tracker;
  // Four toolbars go in and three come out: BarReportActions and BarGridActions as items 0 and 1
  // on the normal tab, BarEdit as item 2 on the edit tab. The tag passed to AddToolbar decides
  // which.
  tracker.MergeBars(&source, &Target, Ribbon, "Today", "Today Edit");

  ASSERT_TRUE(tracker.NormalRibbonTab());
  ASSERT_TRUE(tracker.EditRibbonTab());
  // Merging leaves both tabs hidden. They appear when the screen itself is shown, so a screen can
  // be merged before it is first displayed.
  EXPECT_FALSE(Ribbon->IsTabVisible(tracker.NormalRibbonTab()));
  EXPECT_FALSE(Ribbon->IsTabVisible(tracker.EditRibbonTab()));
  ASSERT_EQ(tracker.Count(), 3);  // the one tagged not to merge is skipped
  EXPECT_EQ(Target.Toolbars().size(), 3u);
  EXPECT_EQ(tracker.NormalRibbonTab()->Groups().size(), 2u);
  EXPECT_EQ(tracker.EditRibbonTab()->Groups().size(), 1u);
  EXPECT_TRUE(tracker.Items(2)->IsEditGroup());
  EXPECT_EQ(tracker.Items(0)->BarName(), "BarReportActions");
  // An index past the end, here 5 with three items, gives null instead of throwing.
  EXPECT_EQ(tracker.Items(5), nullptr);

  // The merged button is the screen's own action.
  TRibbonGroup* group = GroupOf(tracker.NormalRibbonTab(), "BarReportActions");
  ASSERT_TRUE(group);
  // The button is looked up by the action's address, so this finds it only if the merge passed on
  // the same QAction and did not clone it. That sharing is why a click on the ribbon triggers
  // Display, and why disabling Display disables the button.
  QToolButton* button = group->ButtonFor(Display);
  ASSERT_TRUE(button);
  QSignalSpy triggered(Display, &QAction::triggered);
  button->click();
  EXPECT_EQ(triggered.count(), 1);
  Display->setEnabled(false);
  EXPECT_FALSE(button->isEnabled());
}

TEST_F(RibbonMergeTest, ShowAndHideFollowTheScreen) {
  TBarManager source;
  Design(source, false);
  TMenuTrackerItems tracker;
  // With neither an edit group nor a caption for one, no edit tab is made, so callers must be
  // ready for a null EditRibbonTab.
  tracker.MergeBars(&source, &Target, Ribbon, "Alerts", "");
  EXPECT_EQ(tracker.EditRibbonTab(), nullptr);

  tracker.ShowRibbonTab(true);
  EXPECT_EQ(Ribbon->ActiveTab(), tracker.NormalRibbonTab());
  EXPECT_EQ(Ribbon->VisibleTabCaptions(), (std::vector<QString>{"General", "Alerts"}));
  TRibbonGroup* grid = GroupOf(tracker.NormalRibbonTab(), "BarGridActions");
  // isVisibleTo asks whether the group would show if the tab did. It tests the group's own hidden
  // flag, independent of whether the tab's page is on screen.
  EXPECT_TRUE(grid->isVisibleTo(tracker.NormalRibbonTab()));
  EXPECT_EQ(grid->CaptionText(), "Grid Actions");

  // Hiding the tab that is active hands activity back to General. The ribbon must not be left with
  // a hidden tab as its active one.
  tracker.HideRibbonTab();
  EXPECT_EQ(Ribbon->VisibleTabCaptions(), (std::vector<QString>{"General"}));
  EXPECT_EQ(Ribbon->ActiveTab(), General);
  // Hidden toolbars carry their own name as caption.
  EXPECT_FALSE(tracker.Items(1)->ToolBar()->Visible());
  // The caption swaps with visibility: "Grid Actions" while shown, the bar's name while hidden,
  // and "Grid Actions" again once it is shown by name below.
  EXPECT_EQ(tracker.Items(1)->ToolBar()->Caption(), "BarGridActions");

  // Hidden by name (any case): stays hidden when the screen is shown again.
  tracker.HideToolBarByName("bargridactions");
  // A name that matches no toolbar is ignored without an error.
  tracker.HideToolBarByName("NoSuchBar");
  tracker.ShowRibbonTab(true);
  EXPECT_FALSE(grid->isVisibleTo(tracker.NormalRibbonTab()));
  EXPECT_TRUE(GroupOf(tracker.NormalRibbonTab(), "BarReportActions")->isVisibleTo(tracker.NormalRibbonTab()));
  // Undoes the hiding by name, again without regard to case, and takes effect at once because the
  // tab is already showing.
  tracker.ShowToolBarByName("BARGRIDACTIONS");
  EXPECT_TRUE(grid->isVisibleTo(tracker.NormalRibbonTab()));
  EXPECT_EQ(grid->CaptionText(), "Grid Actions");
}

TEST_F(RibbonMergeTest, NoToolbarsNoTab) {
  TBarManager empty;
  TMenuTrackerItems tracker;
  // A caption alone does not create a tab; there must be a toolbar to put on it. Showing and
  // hiding must then cope with a null tab and leave General active.
  tracker.MergeBars(&empty, &Target, Ribbon, "Logon", "");
  EXPECT_EQ(tracker.NormalRibbonTab(), nullptr);
  tracker.ShowRibbonTab(true);
  tracker.HideRibbonTab();
  EXPECT_EQ(Ribbon->Tabs().size(), 1u);
  EXPECT_EQ(Ribbon->ActiveTab(), General);
}

TEST_F(RibbonMergeTest, TwoScreensOwnATabEachAndFreeingRemovesIt) {
  TBarManager first, second;
  Design(first, false);
  Design(second, false);
  // The trackers are held by pointer so that the test can destroy them one at a time. Being
  // declared after the bar managers, they would also go first at the end of the scope.
  auto today = std::make_unique<TMenuTrackerItems>();
  auto alerts = std::make_unique<TMenuTrackerItems>();
  today->MergeBars(&first, &Target, Ribbon, "Today", "");
  alerts->MergeBars(&second, &Target, Ribbon, "Alerts", "");
  today->ShowRibbonTab(true);
  today->HideRibbonTab();
  alerts->ShowRibbonTab(true);
  // Three tabs exist but two are visible: Today was hidden again and still belongs to its tracker.
  EXPECT_EQ(Ribbon->VisibleTabCaptions(), (std::vector<QString>{"General", "Alerts"}));
  EXPECT_EQ(Ribbon->Tabs().size(), 3u);

  // Destroying a tracker removes its tab from the ribbon and its copies from Target. Target goes
  // from four toolbars to two here, then to none with the other tracker, while the source managers
  // stay alive.
  alerts.reset();
  EXPECT_EQ(Ribbon->Tabs().size(), 2u);
  EXPECT_EQ(Target.Toolbars().size(), 2u);
  EXPECT_EQ(Ribbon->VisibleTabCaptions(), (std::vector<QString>{"General"}));
  today.reset();
  EXPECT_TRUE(Target.Toolbars().empty());
}

TEST_F(RibbonMergeTest, QuickAccessApplicationButtonAndMinimising) {
  Ribbon->SetQuickAccessVisible(false);
  Ribbon->SetApplicationButtonVisible(false);
  EXPECT_FALSE(Ribbon->QuickAccessToolbar()->isVisibleTo(Ribbon));
  EXPECT_FALSE(Ribbon->ApplicationButton()->isVisibleTo(Ribbon));
  Ribbon->SetQuickAccessVisible(true);
  // Moving the toolbar below the ribbon must not hide it; position and visibility are separate
  // settings.
  Ribbon->SetQuickAccessBelow(true);
  EXPECT_TRUE(Ribbon->QuickAccessToolbar()->isVisibleTo(Ribbon));
  EXPECT_TRUE(Ribbon->QuickAccessBelow());
  Ribbon->SetMinimized(true);
  EXPECT_TRUE(Ribbon->Minimized());
}

// ---- breadcrumbs ----

struct TLayoutCase {
  // Width is the whole panel; Hidden counts crumbs from the oldest end. Lefts leaves hidden crumbs
  // out, so its first entry belongs to crumb number Hidden.
  int Width;
  std::vector<int> CrumbWidths;
  int Hidden;
  std::vector<int> Lefts;  // of the visible crumbs
  bool History;
};

class BreadcrumbLayoutTable : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(BreadcrumbLayoutTable, HidesOldestFirst) {
  const TLayoutCase& c = GetParam();
  std::vector<TCrumbSize> sizes;
  for (int w : c.CrumbWidths) sizes.push_back({w, 18});
  // The layout is a plain function of sizes, so it can be tested without widgets. The 24 is the
  // same height that the panel tests below give their panel.
  const TBreadcrumbLayout layout = LayoutBreadcrumbs(c.Width, 24, sizes);
  EXPECT_EQ(layout.HiddenCount, c.Hidden);
  std::vector<int> lefts;
  for (size_t i = 0; i < layout.Crumbs.size(); ++i) {
    // The hidden crumbs are one unbroken run from the start. With Hidden at 1, crumb 0 is hidden
    // and crumbs 1 and 2 must be visible.
    EXPECT_EQ(layout.Crumbs[i].Visible, static_cast<int>(i) >= c.Hidden);
    if (layout.Crumbs[i].Visible) {
      lefts.push_back(layout.Crumbs[i].Left);
      EXPECT_EQ(layout.Crumbs[i].Top, 2);
      EXPECT_EQ(layout.Crumbs[i].Width, c.CrumbWidths[i]);
    }
  }
  EXPECT_EQ(lefts, c.Lefts);
  EXPECT_EQ(layout.History.Visible, c.History);
  if (c.History) {
    EXPECT_EQ(layout.History.Left, 2);
    EXPECT_EQ(layout.History.Width, 20);
    EXPECT_EQ(layout.History.Height, 20);
  }
}

// The crumbs' widths add up to 210 and are compared with the panel width less 4. Each crumb starts
// 2 after the one before: 2, then 2 + 60 + 2 = 64, then 64 + 70 + 2 = 136. Once the history crumb
// shows, the first visible crumb starts at 20, so the next is at 20 + 70 + 2 = 92. The history
// crumb stays visible even at width 0, as the remaining way to reach the hidden crumbs. The last
// argument names the cases Case0 to Case6.
INSTANTIATE_TEST_SUITE_P(
    Cases, BreadcrumbLayoutTable,
    ::testing::Values(TLayoutCase{400, {}, 0, {}, false},                        // nothing to lay out
                      TLayoutCase{400, {60, 70, 80}, 0, {2, 64, 136}, false},    // all fit
                      TLayoutCase{214, {60, 70, 80}, 0, {2, 64, 136}, false},    // exactly: 214 - 4 = 210
                      TLayoutCase{213, {60, 70, 80}, 1, {20, 92}, true},         // one short: the oldest goes
                      TLayoutCase{100, {60, 70, 80}, 2, {20}, true},             // only the last fits
                      TLayoutCase{50, {60, 70, 80}, 3, {}, true},                // not even the last
                      TLayoutCase{0, {60}, 1, {}, true}),
    [](const ::testing::TestParamInfo<TLayoutCase>& c) { return "Case" + std::to_string(c.index); });

class BreadcrumbPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window.resize(600, 100);
    Panel = new TBreadcrumbPanel(&Window);
    Panel->resize(600, 24);
    Window.show();
    // Each reported position is appended, so a test sees unwanted extra reports as well as wrong
    // ones.
    Panel->OnCrumbClick = [this](TBreadcrumbPanel*, int index) { Clicks.push_back(index); };
    for (const char* caption : {"Alpha", "Bravo", "Charlie", "Delta"}) Panel->AddItem(caption, "");
  }
  TBreadcrumb* Crumb(int i) { return Panel->BreadcrumbList().GetObject(i); }

  QWidget Window;
  TBreadcrumbPanel* Panel = nullptr;
  std::vector<int> Clicks;
};

TEST_F(BreadcrumbPanelTest, CrumbsAreSizedByTheirText) {
  const QFontMetrics metrics(Crumb(0)->font());
  // The width is the text's advance plus 20. The height is the font's height plus 4 but at least
  // 20: a font 14 high gives 20, one 17 high gives 21.
  EXPECT_EQ(Crumb(0)->width(), metrics.horizontalAdvance("Alpha") + 20);
  EXPECT_EQ(Crumb(0)->height(), std::max(metrics.height() + 4, 20));
  TBreadcrumb fresh(&Window);
  // This is the text a crumb already starts with, as the history crumb below shows, so the caption
  // does not change and the initial size of 50 by 50 stays.
  fresh.SetCaption("New Breadcrumb");
  EXPECT_EQ(fresh.size(), QSize(50, 50));
  TBreadcrumb history(&Window);
  // The type is set first: once it is bcHistory, the crumb ignores captions and keeps a fixed size
  // of 20 by 20.
  history.SetBreadCrumbType(bcHistory);
  history.SetCaption("Ignored");
  EXPECT_EQ(history.Caption(), "New Breadcrumb");
  EXPECT_EQ(history.size(), QSize(20, 20));
}

TEST_F(BreadcrumbPanelTest, ClickReportsTheCrumbPosition) {
  QTest::mouseClick(Crumb(2), Qt::LeftButton);
  EXPECT_EQ(Clicks, std::vector<int>{2});
}

TEST_F(BreadcrumbPanelTest, NarrowingHidesAndWideningShows) {
  EXPECT_FALSE(Panel->HistoryCrumb->isVisibleTo(Panel));
  // Leaves room for the last two crumbs and 30 more. Bravo needs its text width plus 20, which is
  // more than is left, so Alpha and Bravo are hidden.
  Panel->resize(Crumb(2)->width() + Crumb(3)->width() + 30, 24);
  EXPECT_FALSE(Crumb(0)->isVisibleTo(Panel));
  EXPECT_FALSE(Crumb(1)->isVisibleTo(Panel));
  EXPECT_TRUE(Crumb(2)->isVisibleTo(Panel));
  EXPECT_TRUE(Panel->HistoryCrumb->isVisibleTo(Panel));
  EXPECT_EQ(Crumb(2)->x(), 20);
  // Too narrow for even the newest crumb: all four are hidden and the history crumb alone remains.
  Panel->resize(10, 24);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Crumb(i)->isVisibleTo(Panel));
  EXPECT_TRUE(Panel->HistoryCrumb->isVisibleTo(Panel));
  // Resizing lays the crumbs out afresh from the full list, so nothing is lost by having been
  // hidden.
  Panel->resize(600, 24);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Crumb(i)->isVisibleTo(Panel));
  EXPECT_FALSE(Panel->HistoryCrumb->isVisibleTo(Panel));
}

TEST_F(BreadcrumbPanelTest, HistoryListOffersHiddenCrumbsNewestFirst) {
  Panel->resize(Crumb(2)->width() + Crumb(3)->width() + 30, 24);
  Panel->HistoryClick();
  ASSERT_TRUE(Panel->HistoryList->isVisible());
  ASSERT_EQ(Panel->HistoryList->count(), 2);
  // The list runs opposite to the crumb positions. With two hidden crumbs, row 0 is position 1
  // (Bravo) and row 1 is position 0 (Alpha), so a row has to be converted before it is reported.
  EXPECT_EQ(Panel->HistoryList->item(0)->text(), "Bravo");
  EXPECT_EQ(Panel->HistoryList->item(1)->text(), "Alpha");
  EXPECT_GE(Panel->HistoryList->width(), 120);

  // Enter reports the highlighted line: Alpha, position 0.
  Panel->HistoryList->setCurrentRow(1);
  QTest::keyClick(Panel->HistoryList, Qt::Key_Return);
  EXPECT_FALSE(Panel->HistoryList->isVisible());
  EXPECT_EQ(Clicks, std::vector<int>{0});

  // Escape reports nothing.
  Panel->HistoryClick();
  // Highlights Bravo, so a report made by mistake would add a 1 to Clicks. The 0 there is left
  // from the Enter above.
  Panel->HistoryList->setCurrentRow(0);
  QTest::keyClick(Panel->HistoryList, Qt::Key_Escape);
  EXPECT_EQ(Clicks, std::vector<int>{0});

  // The history crumb while the list is open closes it without a choice.
  Panel->HistoryClick();
  Panel->HistoryList->setCurrentRow(0);
  // HistoryClick is a toggle: it opens the list when closed and closes it when open, and closing
  // this way counts as a cancel even with a line highlighted.
  Panel->HistoryClick();
  EXPECT_FALSE(Panel->HistoryList->isVisible());
  EXPECT_EQ(Clicks, std::vector<int>{0});
}

// The drop-down is as tall as its lines, up to eight; a longer history scrolls.
TEST(BreadcrumbHistoryList, TallAsItsLinesUpToEightThenScrolls) {
  // The counts lie on both sides of the limit: 8 is the last that fits without scrolling and 9 the
  // first that needs it.
  for (const int hidden : {1, 3, 8, 9, 14}) {
    QWidget window;
    window.resize(600, 100);
    auto* panel = new TBreadcrumbPanel(&window);
    panel->resize(600, 24);
    window.show();
    // Adds one crumb more than are to be hidden; the last, at position hidden, is the one left
    // visible.
    for (int i = 0; i <= hidden; ++i) panel->AddItem(QStringLiteral("Screen %1").arg(i), "");
    // Room for the newest crumb only.
    panel->resize(panel->BreadcrumbList().GetObject(hidden)->width() + 30, 24);
    panel->HistoryClick();
    TZarvoPopupListBox* list = panel->HistoryList;
    ASSERT_TRUE(list->isVisible()) << hidden;
    ASSERT_EQ(list->count(), hidden);
    // Item views may put off their layout, so pending events are handled before item rectangles
    // and the scroll range are read.
    QCoreApplication::processEvents();
    const int shown = std::min(hidden, 8);
    const int line = list->visualItemRect(list->item(0)).height();
    ASSERT_GT(line, 0);
    EXPECT_EQ(list->height(), shown * line + 2 * list->frameWidth()) << hidden;
    // Every line shown fits whole; the ninth would not.
    EXPECT_LE(list->visualItemRect(list->item(shown - 1)).bottom(), list->viewport()->height() - 1) << hidden;
    if (hidden > 8) {
      // QRect::bottom() is the last row inside the rectangle, hence the comparison with height -
      // 1. With lines of 16 the viewport is 128 high, so its last row is 127, and the ninth line
      // ends at 143.
      EXPECT_GT(list->visualItemRect(list->item(8)).bottom(), list->viewport()->height() - 1);
      EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << hidden;
    } else {
      EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << hidden;
    }
    // Closes the drop-down so that none stays open into the next round.
    list->CloseUp();
  }
}

TEST_F(BreadcrumbPanelTest, CopyAndShowBeneathChecks) {
  TBreadcrumbPanel copy(&Window);
  // The copy takes over the captions in the same order. It is declared after the fixture's Window,
  // its parent, and so is destroyed before it.
  copy.CopyCrumbList(Panel);
  EXPECT_EQ(copy.Captions(), Panel->Captions());
  // The list needs a widget to drop down from. Null and a widget without a parent are both refused
  // by throwing.
  EXPECT_THROW(Panel->HistoryList->ShowBeneath(nullptr), std::logic_error);
  QWidget orphan;
  EXPECT_THROW(Panel->HistoryList->ShowBeneath(&orphan), std::logic_error);
}

// ---- screen base ----

struct TSeen {
  int Message;
  bool FrameVisible;
  bool TabVisible;
};

// A screen with one toolbar that notes, for each message, whether its frame and its ribbon tab
// were visible at that moment. From this the tests read the order of steps inside Show.
class TRecordingScreen : public TBrindorScreenBase {
 public:
  TRecordingScreen(TSessionContext& session, QWidget* parent, const std::string& caption, TBarManager* target,
                   TRibbonBar* ribbon)
      : TBrindorScreenBase(session, parent), fTarget(target), fRibbon(ribbon) {
    fCaption = caption;
    auto* bar = fBars.AddToolbar("BarActions", "Actions");
    bar->AddItem(new QAction(QString::fromStdString(caption + " action"), &fBars), true);
  }
  void MergeToolbars() override { MenuTracker->MergeBars(&fBars, fTarget, fRibbon, ToQ(fCaption), ""); }
  // Offers the two ways an opening can fail: by throwing, or by returning normally with the screen
  // marked not ready.
  void OpenQueries() override {
    if (ThrowInOpen) throw std::runtime_error("no data");
    fScreenReady = Ready;
  }

  std::vector<TSeen> Seen;
  int ThrowOn = 0;
  bool ThrowInOpen = false;
  bool Ready = true;

 protected:
  void ScreenMessage(TMessageEvent& message) override {
    // The tab is null until the toolbars are merged, and then counts as not visible. The entry is
    // made before the possible throw, so a failing message is still counted in Seen.
    TRibbonTab* tab = MenuTracker->NormalRibbonTab();
    Seen.push_back({message.Message, isVisible(), tab && fRibbon->IsTabVisible(tab)});
    if (message.Message == ThrowOn) throw std::runtime_error("handler failed");
    // A recognisable value that SendScreenMessage must hand back to its caller.
    message.Result = 42;
  }

 private:
  // The screen owns its source toolbars. The target manager and the ribbon are borrowed and must
  // outlive it.
  TBarManager fBars;
  TBarManager* fTarget;
  TRibbonBar* fRibbon;
};

class ScreenBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window.resize(800, 600);
    Ribbon = new TRibbonBar(&Window);
    Panel = new QWidget(&Window);
    Panel->setGeometry(0, 100, 800, 500);
    Window.show();
  }
  // The screens here merge into Ribbon and use nothing of the session but its message service.
  SessionTest::TTestSession Session;
  // Members are destroyed in reverse order, so the window and its child widgets go before Session.
  QWidget Window;
  TRibbonBar* Ribbon = nullptr;
  QWidget* Panel = nullptr;
  TBarManager Target;
};

TEST_F(ScreenBaseTest, ShowUpdatesBeforeTheFrameIsVisible) {
  TRecordingScreen screen(Session.Context(), Panel, "Today", &Target, Ribbon);
  EXPECT_FALSE(screen.isVisible());
  EXPECT_TRUE(screen.ScreenReady());
  EXPECT_FALSE(screen.BreadcrumbsVisible());
  screen.MergeToolbars();
  screen.PlaceInDisplay();
  // The screen fills its parent in the parent's own coordinates, so it sits at 0, 0 although Panel
  // itself is at 0, 100 in the window.
  EXPECT_EQ(screen.geometry(), QRect(0, 0, 800, 500));

  // The order inside Show is tab first, then the message, then the frame. The handler can thus
  // work on a visible tab while the user does not yet see stale content.
  screen.Show();
  ASSERT_EQ(screen.Seen.size(), 1u);
  EXPECT_EQ(screen.Seen[0].Message, UM_UPDATEMENUS);
  EXPECT_FALSE(screen.Seen[0].FrameVisible);
  EXPECT_TRUE(screen.Seen[0].TabVisible);
  EXPECT_TRUE(screen.isVisible());

  screen.Hide();
  EXPECT_FALSE(screen.isVisible());
  EXPECT_FALSE(Ribbon->IsTabVisible(screen.MenuTracker->NormalRibbonTab()));

  // Flagged: every later Show reloads.
  screen.SetRefreshFlag();
  screen.Show();
  screen.Hide();
  screen.Show();
  // One menu update from the first Show and one refresh from each of the two later ones. The
  // refresh takes the place of the menu update, and showing does not clear the flag.
  ASSERT_EQ(screen.Seen.size(), 3u);
  EXPECT_EQ(screen.Seen[1].Message, UM_REFRESHDATA);
  EXPECT_EQ(screen.Seen[2].Message, UM_REFRESHDATA);
  EXPECT_FALSE(screen.Seen[2].FrameVisible);
}

TEST_F(ScreenBaseTest, MessagesPostedAndSent) {
  TRecordingScreen screen(Session.Context(), Panel, "Alerts", &Target, Ribbon);
  screen.PostScreenMessage(UM_PRINT, 0, 0);
  EXPECT_TRUE(screen.Seen.empty());
  // A posted message waits in Qt's event queue; this delivers what is queued for this screen at
  // once, without running an event loop.
  QCoreApplication::sendPostedEvents(&screen);
  ASSERT_EQ(screen.Seen.size(), 1u);
  EXPECT_EQ(screen.Seen[0].Message, UM_PRINT);
  EXPECT_EQ(screen.SendScreenMessage(UM_PAGESETUP, 0, 0), 42);
  // A failing handler is reported, never thrown into the event loop.
  screen.ThrowOn = UM_PRINTPREVIEW;
  EXPECT_NO_THROW(screen.SendScreenMessage(UM_PRINTPREVIEW, 0, 0));
  screen.PostScreenMessage(UM_PRINTPREVIEW, 0, 0);
  EXPECT_NO_THROW(QCoreApplication::sendPostedEvents(&screen));
  // UM_PRINT, UM_PAGESETUP and UM_PRINTPREVIEW twice, once sent and once posted. The last two
  // failed, which gives the two boxes checked next.
  EXPECT_EQ(screen.Seen.size(), 4u);
  // Each failure is an error box of the session's message service.
  ASSERT_EQ(Session.Messages.Count(), 2u);
  for (const auto& box : Session.Messages.Boxes) {
    EXPECT_EQ(box.Text, "handler failed");
    EXPECT_EQ(box.Caption, "Orvex Report");
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONERROR);
  }
}

TEST_F(ScreenBaseTest, BaseOperationsAndBreadcrumbs) {
  TBrindorScreenBase screen(Session.Context(), Panel);
  screen.InClickEvent = true;
  screen.ClearInEventFlag();
  EXPECT_FALSE(screen.InClickEvent);
  EXPECT_TRUE(screen.CloseQuery());
  EXPECT_FALSE(screen.DataRefreshRequired);
  // In the base class a changed field does not ask for a refresh; only the explicit call below
  // does.
  screen.FieldChanged({"x"});
  EXPECT_FALSE(screen.DataRefreshRequired);
  screen.SetRefreshFlag();
  EXPECT_TRUE(screen.DataRefreshRequired);

  // A screen without toolbars leaves the ribbon alone.
  screen.MergeToolbars();
  const auto tabs = Ribbon->Tabs().size();
  screen.Show();
  screen.Hide();
  EXPECT_EQ(Ribbon->Tabs().size(), tabs);

  screen.ShowBreadcrumbs();
  // The screen is still hidden from the Hide above, so this reports the state of the bar itself
  // and not whether it can be seen.
  EXPECT_TRUE(screen.BreadcrumbsVisible());
  screen.AddCrumb("Today");
  screen.AddCrumb("Search");
  EXPECT_EQ(screen.Crumbs(), (std::vector<std::string>{"Today", "Search"}));
  // Starts at -1 so that a report of position 0 can be told from no report.
  int clicked = -1;
  screen.SetOnCrumbClick([&](int index) { clicked = index; });
  QTest::mouseClick(screen.BreadcrumbPanel()->BreadcrumbList().GetObject(0), Qt::LeftButton);
  EXPECT_EQ(clicked, 0);
}

// ---- window manager with real screens ----

class NavigationGlueTest : public ScreenBaseTest {
 protected:
  void SetUp() override {
    // Must run first: the factories use Ribbon, and the window manager is given Panel.
    ScreenBaseTest::SetUp();
    for (auto [code, caption] : std::vector<std::pair<TBrindorScreenCode, std::string>>{
             {Screen_Today, "Today"}, {Screen_Alerts, "Alerts"}, {Screen_Graph, "Graph"}}) {
      // Caption is copied into the factory, since the list it comes from is gone after the loop.
      // The factory also holds this fixture, so it must be unregistered before the fixture ends.
      RegisterScreen(code, [this, caption = caption](TSessionContext& session, QWidget* parent) -> TBrindorScreenBase* {
        auto* screen = new TRecordingScreen(session, parent, caption, &Target, Ribbon);
        // The flags are read when a screen is created, so a test sets them before LoadScreen;
        // screens that already exist are not affected.
        screen->Ready = NextReady;
        screen->ThrowInOpen = NextThrows;
        Screens[caption] = screen;
        // The entry goes when the screen is really destroyed, so a count of 0 in Screens shows
        // that the object is gone and not just hidden.
        QObject::connect(screen, &QObject::destroyed, [this, caption] { Screens.erase(caption); });
        return screen;
      });
    }
    Back = new QAction("Back", &Window);
    Forward = new QAction("Forward", &Window);
    Home = new QAction("Home", &Window);
    BackPopup = new QMenu(&Window);
    ForwardPopup = new QMenu(&Window);
    Manager = CreateWindowManager([this] { return &Session.Context(); }, Panel, Back, Forward, Home, BackPopup,
                                  ForwardPopup);
    Manager->OnError = [this](const std::string& text) { Errors.push_back(text); };
  }
  void TearDown() override {
    // The manager goes while the window, the menus and the Screens map are still alive.
    Manager.reset();
    for (TBrindorScreenCode code : {Screen_Today, Screen_Alerts, Screen_Graph}) UnregisterScreen(code);
  }
  static std::vector<QString> Lines(QMenu* menu) {
    std::vector<QString> lines;
    for (QAction* action : menu->actions()) lines.push_back(action->text());
    return lines;
  }

  std::map<std::string, TRecordingScreen*> Screens;
  bool NextReady = true;
  bool NextThrows = false;
  QAction *Back = nullptr, *Forward = nullptr, *Home = nullptr;
  QMenu *BackPopup = nullptr, *ForwardPopup = nullptr;
  std::unique_ptr<TBrindorWindowManager> Manager;
  std::vector<std::string> Errors;
};

TEST_F(NavigationGlueTest, ButtonsMenusTabsAndCrumbsFollowNavigation) {
  Manager->LoadScreen(Screen_Today, NilGuid);
  // The first screen is its own home with nothing before or after it, so all three buttons are
  // disabled.
  EXPECT_FALSE(Back->isEnabled());
  EXPECT_FALSE(Home->isEnabled());
  EXPECT_FALSE(Forward->isEnabled());
  Manager->LoadScreen(Screen_Alerts, NilGuid);
  Manager->LoadScreen(Screen_Graph, NilGuid);
  // This fixture adds no General tab, so the current screen's tab is the only one visible.
  EXPECT_EQ(Ribbon->VisibleTabCaptions(), std::vector<QString>{"Graph"});
  // The Back menu lists the nearest screen first, while the breadcrumbs below run from the oldest
  // to the current one.
  EXPECT_EQ(Lines(BackPopup), (std::vector<QString>{"Alerts", "Today"}));
  EXPECT_TRUE(Screens["Graph"]->isVisible());
  EXPECT_FALSE(Screens["Today"]->isVisible());
  EXPECT_EQ(Screens["Graph"]->Crumbs(), (std::vector<std::string>{"Today", "Alerts", "Graph"}));
  EXPECT_EQ(Screens["Graph"]->geometry(), Panel->rect());

  // The Back drop-down's second line, chosen as a user would.
  emit BackPopup->aboutToShow();
  BackPopup->actions().at(1)->trigger();
  EXPECT_EQ(Manager->GetCurrentScreen()->DisplayForm()->Caption(), "Today");
  EXPECT_EQ(Lines(ForwardPopup), (std::vector<QString>{"Alerts", "Graph"}));
  EXPECT_TRUE(BackPopup->actions().isEmpty());
  EXPECT_TRUE(Forward->isEnabled());
  EXPECT_EQ(Ribbon->VisibleTabCaptions(), std::vector<QString>{"Today"});

  Forward->trigger();
  EXPECT_EQ(Manager->GetCurrentScreen()->DisplayForm()->Caption(), "Alerts");
  // Home moves within the history and does not discard it: the two Forward steps below still reach
  // Alerts and then Graph.
  Home->trigger();
  EXPECT_EQ(Manager->GetCurrentScreen()->DisplayForm()->Caption(), "Today");

  // A breadcrumb click, from the Graph screen's bar.
  Forward->trigger();
  Forward->trigger();
  QTest::mouseClick(Screens["Graph"]->BreadcrumbPanel()->BreadcrumbList().GetObject(1), Qt::LeftButton);
  EXPECT_EQ(Manager->GetCurrentScreen()->DisplayForm()->Caption(), "Alerts");

  // A new screen discards the forward screens with their tabs.
  Manager->LoadScreen(Screen_Today, NilGuid);  // the current code is Alerts: Today is new
  // Delivers events still queued before checking that the discarded Graph screen is gone.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Screens.count("Graph"), 0u);
  EXPECT_TRUE(ForwardPopup->actions().isEmpty());
  EXPECT_EQ(Ribbon->Tabs().size(), 3u);  // Today, Alerts and the new Today
}

TEST_F(NavigationGlueTest, FailingScreenReportsAndRestores) {
  Manager->LoadScreen(Screen_Today, NilGuid);
  NextThrows = true;
  Manager->LoadScreen(Screen_Alerts, NilGuid);
  ASSERT_EQ(Errors.size(), 1u);
  // The reported text must contain the exception's message; other words may surround it.
  EXPECT_NE(Errors[0].find("no data"), std::string::npos);
  EXPECT_EQ(Screens.count("Alerts"), 0u);
  EXPECT_TRUE(Screens["Today"]->isVisible());
  EXPECT_EQ(Ribbon->VisibleTabCaptions(), std::vector<QString>{"Today"});
  NextThrows = false;
  NextReady = false;
  // A screen that opens without an exception but is not ready is dropped quietly: no new error,
  // and Today is shown again.
  Manager->LoadScreen(Screen_Graph, NilGuid);
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Screens.count("Graph"), 0u);
  EXPECT_TRUE(Screens["Today"]->isVisible());
  // Neither failed screen left an entry in the history, so there is still nothing to go back to
  // from Today.
  EXPECT_TRUE(BackPopup->actions().isEmpty());
}

}  // namespace
