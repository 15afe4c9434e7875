// The ribbon as its users work it, offscreen: groups fold into drop-down buttons in a narrow
// window without cutting a label short, the minimised ribbon shows a page over the screen on a
// tab click, double-clicking a tab minimises and restores, and the keyboard reaches the tabs,
// the application menu and every command. Also the real main window at its usual widths.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "RecordingMessageService.h"
#include "cls_MenuTracker.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "fam_BrindorScreenBase.h"
#include "frm_BrindorMain.h"

namespace {

// Every command of a tab is on a visible button that got the width its label needs, inside
// the page, or in the menu of a visible folded group whose button is named by the group.
void ExpectReachable(TRibbonTab* tab, const std::string& where, int& folded) {
  // The function returns void because ASSERT_TRUE can leave only a function without a return
  // value, so the count goes out through folded. It is added to and never reset here, so the
  // caller has to start it at zero.
  SCOPED_TRACE(where + ", tab " + FromQ(tab->Caption()));
  for (TRibbonGroup* group : tab->Groups()) {
    // isVisibleTo(tab) asks whether the group would show if the tab did, so the answer does not
    // depend on the tab being on the screen. A hidden group is neither checked nor counted.
    if (!group->isVisibleTo(tab)) continue;
    SCOPED_TRACE("group " + FromQ(group->CaptionText()));
    QToolButton* shown = nullptr;
    if (group->Collapsed()) {
      ++folded;
      // For a folded group this one button stands for its commands, so the size and position
      // checks below run on it again for each of them. For an open group shown is replaced by the
      // command's own button.
      shown = group->CollapsedButton();
      EXPECT_EQ(shown->text(), group->CaptionText());
      EXPECT_EQ(shown->accessibleName(), group->CaptionText());
    }
    for (const TBarItem& item : group->Toolbar()->Items()) {
      if (!item.Action) continue;
      SCOPED_TRACE("command " + FromQ(item.Action->text()));
      if (group->Collapsed()) {
        QMenu* menu = group->CollapsedMenu();
        // The menu has to hold the same QAction object as the toolbar, not a copy with the same
        // text, so that state and triggering are shared.
        ASSERT_TRUE(menu->actions().contains(item.Action.data()));
        // A menu is as wide as its longest entry, so the full text shows.
        EXPECT_GT(menu->sizeHint().width(), menu->fontMetrics().horizontalAdvance(item.Action->text()));
        // The command's own button still exists while the group is folded, but must be hidden, or
        // the command would show twice.
        EXPECT_FALSE(group->ButtonFor(item.Action)->isVisibleTo(tab));
      } else {
        shown = group->ButtonFor(item.Action);
        ASSERT_TRUE(shown);
      }
      ASSERT_TRUE(shown->isVisibleTo(tab));
      EXPECT_GE(shown->width(), shown->sizeHint().width()) << "label cut short";
      // Position is measured in the tab's coordinates, since a button's own x is relative to its
      // parent. QRect::right() is left + width - 1, so a button flush with the right edge of a 450
      // px page gives 449 and passes.
      const QRect onPage(shown->mapTo(tab, QPoint(0, 0)), shown->size());
      EXPECT_GE(onPage.left(), 0);
      EXPECT_LE(onPage.right(), tab->width());
    }
  }
}

// The same; returns how many groups were folded.
int ExpectEveryCommandReachable(TRibbonTab* tab, const std::string& where) {
  // A failed ASSERT in ExpectReachable ends that call but not this one, so the count returned then
  // covers the groups met up to that point.
  int folded = 0;
  ExpectReachable(tab, where, folded);
  return folded;
}

// Groups fold narrowest first (of two as wide, the one further right), so no open group is
// narrower than a folded one.
void ExpectNarrowestFoldedFirst(TRibbonTab* tab) {
  // Hidden groups are left out, and the order of Groups() is kept because the tie rule below
  // compares positions.
  std::vector<TRibbonGroup*> shown;
  for (TRibbonGroup* group : tab->Groups())
    if (group->isVisibleTo(tab)) shown.push_back(group);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = 0; j < shown.size(); ++j) {
      // Of the ordered pairs, only those with group i folded and group j open say anything about
      // the folding order.
      if (!shown[i]->Collapsed() || shown[j]->Collapsed()) continue;
      const int foldedWidth = shown[i]->ExpandedWidth(), openWidth = shown[j]->ExpandedWidth();
      // With widths 200, 120 and 120 the third group has to fold first: i = 2, j = 1 is a tie and
      // 2 > 1 holds. Had the second folded while the third stayed open, i = 1, j = 2 would be a
      // tie with 1 > 2 false, and the check fails.
      EXPECT_TRUE(foldedWidth < openWidth || (foldedWidth == openWidth && i > j))
          << FromQ(shown[i]->CaptionText()) << " folded before " << FromQ(shown[j]->CaptionText());
    }
}

// A window like the main one: the ribbon over a screen that has the keyboard.
class RibbonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&Window);
    // Without margins the ribbon is exactly as wide as the window, which the width table relies on
    // when it compares the two.
    layout->setContentsMargins(0, 0, 0, 0);
    Ribbon = new TRibbonBar(&Window);
    layout->addWidget(Ribbon);
    Screen = new QPlainTextEdit(&Window);
    Screen->setObjectName("Screen");
    layout->addWidget(Screen, 1);

    // The "General" tab as the main window designs it.
    auto* navigation = Bars.AddToolbar("BarNavigation", "Navigation");
    navigation->AddItem(Act("Home"));
    // The menu is kept in BackList so that a test can tell whether the folded group offers this
    // very list.
    navigation->AddItem(Act("Back"), false, false, BackList = new QMenu(&Window));
    navigation->AddItem(Act("Forward"));
    navigation->AddItem(Act("Today"), true, true);
    navigation->AddItem(Act("Alerts"), true);
    navigation->AddItem(Act("Reports by Date"), true, true);
    navigation->AddItem(Act("Graph"), true);
    navigation->AddItem(Act("Search"), true, true);
    navigation->AddItem(Act("Location"), true);
    auto* admin = Bars.AddToolbar("BarAdmin", "Admin");
    admin->AddItem(Act("Data Filter"), true);
    admin->AddItem(Act("Configure"));
    admin->AddItem(Act("Change Password"));
    admin->AddItem(Act("Check For Updates"));
    admin->AddItem(Act("Spell Checking Options"));
    admin->AddItem(Act("AutoCorrect Options"));
    General = Ribbon->AddTab("General");
    General->AddGroup(navigation);
    General->AddGroup(admin);

    // A screen's tab, merged as the screens merge theirs.
    auto* reports = ScreenBars.AddToolbar("BarReportActions", "Report Actions");
    reports->AddItem(Act("Display Report"), true);
    reports->AddItem(Act("E-mail Reports"), true);
    reports->AddItem(Act("Print Reports"), true);
    auto* grid = ScreenBars.AddToolbar("BarGridActions", "Grid Actions");
    for (const char* text : {"Clear Sorting", "Clear Grouping", "Expand All Groups", "Collapse All Groups"})
      grid->AddItem(Act(text));
    auto* view = ScreenBars.AddToolbar("BarView", "View");
    view->AddItem(Act("Show Group Panel"));
    view->AddItem(Act("Show Filter Row"));
    auto* exports = ScreenBars.AddToolbar("BarExport", "Export");
    exports->AddItem(Act("Export to Excel"), true);
    exports->AddItem(Act("Export to HTML"));
    exports->AddItem(Act("Export to Text"));
    // The merge is what makes the "Today" tab, which the tests then get from
    // Tracker.NormalRibbonTab().
    Tracker.MergeBars(&ScreenBars, &Bars, Ribbon, "Today", "");
    Tracker.ShowRibbonTab(false);

    // At 1200 px no group of either tab folds, so a test that needs folded groups has to call
    // SetWidth first.
    Window.resize(1200, 500);
    Window.show();
    Window.activateWindow();
    // A widget gets keyboard focus only in the active window, so the setFocus below depends on
    // this wait. If the wait fails, Google Test skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Screen->setFocus();
    Settle();
  }

  // Makes a command that the window owns and that logs its runs in Ran. The text is also the key
  // in Actions, so two commands with the same text would leave only the later one to be found
  // there.
  QAction* Act(const char* text) {
    auto* action = new QAction(text, &Window);
    QObject::connect(action, &QAction::triggered, &Window, [this, action] {
      // The popup's state is read at the moment the command runs. That is how a test tells a page
      // that closed before the command from one that closed after it.
      Ran.push_back({FromQ(action->text()), Ribbon->PopupVisible()});
    });
    Actions[text] = action;
    return action;
  }
  // Layout requests and resizes travel as posted events. Widths, fold states and focus read before
  // this call may still be those from before the change.
  void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void SetWidth(int width) {
    Window.resize(width, 500);
    Settle();
  }
  // Groups are found by object name, which is the name given to AddToolbar, not the caption. An
  // unknown name gives nullptr, and the tests use the result without checking it.
  TRibbonGroup* GroupOf(TRibbonTab* tab, const QString& name) {
    for (TRibbonGroup* group : tab->Groups())
      if (group->objectName() == name) return group;
    return nullptr;
  }
  QPoint TabCentre(TRibbonTab* tab) {
    // The list is kept in a local so that begin() and end() belong to the same container even if
    // Tabs() returns a copy.
    const auto tabs = Ribbon->Tabs();
    // The position in Tabs() is used as the index in the tab bar, so the two must be in the same
    // order. A tab that is not in the list gives an index past the end.
    const int index = static_cast<int>(std::find(tabs.begin(), tabs.end(), tab) - tabs.begin());
    return Ribbon->TabBar()->tabRect(index).center();
  }
  // A click as the window system delivers it, so an open popup sees it first.
  void ClickThroughWindow(QWidget* widget, QPoint at) {
    // The window is looked up at the time of the click, so a button whose page has moved into
    // another window is still hit. windowHandle() is null until the window has been created, so
    // the widget must have been shown.
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
    Settle();
  }

  struct TRun {
    std::string Command;
    bool PopupWasVisible;
  };

  // Members are destroyed in reverse order, so the tracker and both bar managers go before Window.
  // Window then deletes the widgets and actions parented to it, and the raw pointers below own
  // nothing.
  QWidget Window;
  TRibbonBar* Ribbon = nullptr;
  QPlainTextEdit* Screen = nullptr;
  TBarManager Bars, ScreenBars;
  TMenuTrackerItems Tracker;
  TRibbonTab* General = nullptr;
  QMenu* BackList = nullptr;
  // Looking up a text that Act never got inserts a null pointer, so tests must spell the texts
  // exactly as SetUp does.
  std::map<std::string, QAction*> Actions;
  std::vector<TRun> Ran;
};

class RibbonWidthTable : public RibbonTest, public ::testing::WithParamInterface<int> {};

TEST_P(RibbonWidthTable, EveryCommandReachableNoLabelCutShort) {
  const int width = GetParam();
  SetWidth(width);
  // This also fails if the ribbon's minimum size keeps the window from shrinking to the requested
  // width, which would make the checks below meaningless.
  ASSERT_EQ(Ribbon->width(), width);
  int folded = 0;
  for (TRibbonTab* tab : {General, Tracker.NormalRibbonTab()}) {
    Ribbon->SetActiveTab(tab);
    Settle();
    // The count runs over both tabs, so the limits below apply to their sum: at 1200 px neither
    // tab may fold anything, at 450 px one folded group in either is enough. At 700 px the number
    // is left open and just reachability and order are checked.
    folded += ExpectEveryCommandReachable(tab, std::to_string(width) + " px");
    ExpectNarrowestFoldedFirst(tab);
  }
  if (width >= 1200) {
    EXPECT_EQ(folded, 0);
  }
  if (width <= 450) {
    EXPECT_GT(folded, 0);
  }

  // Widening again opens what folded.
  SetWidth(1200);
  for (TRibbonTab* tab : {General, Tracker.NormalRibbonTab()}) {
    Ribbon->SetActiveTab(tab);
    Settle();
    EXPECT_EQ(ExpectEveryCommandReachable(tab, "widened"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, RibbonWidthTable, ::testing::Values(450, 700, 1200));

TEST_F(RibbonTest, FoldedGroupMenuRunsTheCommandsAndOffersTheSplitButtonList) {
  SetWidth(450);
  Ribbon->SetActiveTab(General);
  Settle();
  TRibbonGroup* admin = GroupOf(General, "BarAdmin");
  TRibbonGroup* navigation = GroupOf(General, "BarNavigation");
  ASSERT_TRUE(admin->Collapsed());
  ASSERT_TRUE(navigation->Collapsed());

  // The entries are the commands themselves: same text, same state.
  QMenu* menu = navigation->CollapsedMenu();
  // Separators are dropped so that the indexes used below count entries a user can choose.
  QList<QAction*> entries;
  for (QAction* entry : menu->actions())
    if (!entry->isSeparator()) entries.push_back(entry);
  ASSERT_EQ(entries.size(), 10);  // nine commands and Back's list after Back
  EXPECT_EQ(entries[1], Actions["Back"]);
  EXPECT_EQ(entries[2]->menu(), BackList);
  EXPECT_EQ(entries[2]->text(), "Back List");
  Actions["Back"]->setEnabled(false);
  // The signal is emitted by hand, as opening the menu would do. The list's entry takes over the
  // enabled state of Back at that moment, so a change to Back is checked after the next signal.
  emit menu->aboutToShow();
  EXPECT_FALSE(entries[2]->isEnabled());
  Actions["Back"]->setEnabled(true);
  emit menu->aboutToShow();
  EXPECT_TRUE(entries[2]->isEnabled());

  // Back's list shifts what follows it by one: Home 0, Back 1, Back List 2, Forward 3, Today 4,
  // Alerts 5.
  entries[5]->trigger();
  ASSERT_EQ(Ran.size(), 1u);
  EXPECT_EQ(Ran[0].Command, "Alerts");
}

// ---- the minimised ribbon ----

TEST_F(RibbonTest, MinimisedTabClickShowsThePageOverTheScreenUntilACommandRuns) {
  QWidget* pages = Ribbon->findChild<QWidget*>("RibbonPages");
  ASSERT_TRUE(pages);
  // Taken before minimising, as the height to compare with afterwards.
  const int fullHeight = Ribbon->height();
  Ribbon->SetMinimized(true);
  Settle();
  EXPECT_FALSE(pages->isVisible());
  EXPECT_LT(Ribbon->height(), fullHeight);  // the screen gets the room
  EXPECT_FALSE(Ribbon->PopupVisible());

  TRibbonTab* today = Tracker.NormalRibbonTab();
  QTest::mouseClick(Ribbon->TabBar(), Qt::LeftButton, {}, TabCentre(today));
  Settle();
  ASSERT_TRUE(Ribbon->PopupVisible());
  EXPECT_EQ(Ribbon->ActiveTab(), today);
  EXPECT_TRUE(Ribbon->Minimized());
  // Under the tabs, as wide as the ribbon, over the screen.
  QWidget* popup = Ribbon->Popup();
  EXPECT_EQ(popup->width(), Ribbon->width());
  // A popup's geometry is in screen coordinates, so the tab bar's origin is mapped to the screen
  // before the two are compared.
  EXPECT_GE(popup->geometry().top(), Ribbon->TabBar()->mapToGlobal(QPoint(0, 0)).y());
  EXPECT_EQ(popup->accessibleName(), "Today");
  QToolButton* display = GroupOf(today, "BarReportActions")->ButtonFor(Actions["Display Report"]);
  ASSERT_TRUE(display->isVisible());

  // The page goes before the command runs, so what the command opens has the keyboard.
  ClickThroughWindow(display, display->rect().center());
  ASSERT_EQ(Ran.size(), 1u);
  EXPECT_EQ(Ran[0].Command, "Display Report");
  EXPECT_FALSE(Ran[0].PopupWasVisible);
  EXPECT_FALSE(Ribbon->PopupVisible());
  EXPECT_TRUE(Ribbon->Minimized());
}

TEST_F(RibbonTest, MinimisedPageClosesWhenTheUserGoesElsewhere) {
  Ribbon->SetMinimized(true);
  Settle();
  TRibbonTab* today = Tracker.NormalRibbonTab();
  struct TCase {
    // A case names what the user does, how to do it, and what is expected afterwards: whether a
    // page is still open and which tab is active.
    const char* What;
    // The lambdas capture by reference and run inside this test, so TabCentre and the screen's
    // height are worked out when the click happens, not when the table is built.
    std::function<void()> Do;
    bool OpenAfter;
    TRibbonTab* ActiveAfter;
  };
  const std::vector<TCase> cases = {
      {"a click on the screen below the page", [&] { ClickThroughWindow(Screen, QPoint(10, Screen->height() - 10)); },
       false, today},
      {"a click on the same tab", [&] { ClickThroughWindow(Ribbon->TabBar(), TabCentre(today)); }, false, today},
      {"a click on another tab shows that one", [&] { ClickThroughWindow(Ribbon->TabBar(), TabCentre(General)); }, true,
       General},
      {"Escape", [&] { QTest::keyClick(Ribbon->Popup(), Qt::Key_Escape); }, false, today},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each round selects the tab and opens the page itself, so no case depends on how the one
    // before it ended.
    Ribbon->SetActiveTab(today);
    Ribbon->ShowPopup();
    Settle();
    ASSERT_TRUE(Ribbon->PopupVisible());
    c.Do();
    Settle();
    EXPECT_EQ(Ribbon->PopupVisible(), c.OpenAfter);
    EXPECT_EQ(Ribbon->ActiveTab(), c.ActiveAfter);
    // The click on another tab leaves a page open, which has to go before the next round.
    Ribbon->HidePopup();
  }
  // Closing the page in any of these ways must not run a command, including the click that lands
  // on the screen.
  EXPECT_TRUE(Ran.empty());
}

TEST_F(RibbonTest, MinimisedPageGoesBeforeAFoldedGroupsCommandRuns) {
  SetWidth(450);
  Ribbon->SetMinimized(true);
  Ribbon->SetActiveTab(General);
  Ribbon->ShowPopup();
  Settle();
  TRibbonGroup* admin = GroupOf(General, "BarAdmin");
  ASSERT_TRUE(admin->Collapsed());  // the page in the popup folds as the ribbon did
  ASSERT_TRUE(admin->CollapsedButton()->isVisible());
  QPointer<QMenu> opened;
  // showMenu() below does not return until the menu closes, so the key press has to be queued
  // first. The timer fires in the menu's own event loop, finds the open menu and chooses an entry,
  // which closes it and lets the test go on.
  QTimer::singleShot(0, [&] {
    opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!opened) return;
    // Making the entry current and pressing Return takes the same way as a user at the keyboard,
    // where trigger() would bypass the menu.
    opened->setActiveAction(Actions["Configure"]);
    QTest::keyClick(opened, Qt::Key_Return);
  });
  admin->CollapsedButton()->showMenu();
  Settle();
  ASSERT_EQ(opened, admin->CollapsedMenu());
  ASSERT_EQ(Ran.size(), 1u);
  EXPECT_EQ(Ran[0].Command, "Configure");
  EXPECT_FALSE(Ran[0].PopupWasVisible);
  EXPECT_FALSE(Ribbon->PopupVisible());
}

TEST_F(RibbonTest, DoubleClickOnATabMinimisesAndRestores) {
  QWidget* pages = Ribbon->findChild<QWidget*>("RibbonPages");
  TRibbonTab* today = Tracker.NormalRibbonTab();
  QTest::mouseDClick(Ribbon->TabBar(), Qt::LeftButton, {}, TabCentre(today));
  Settle();
  EXPECT_TRUE(Ribbon->Minimized());
  EXPECT_FALSE(pages->isVisible());
  EXPECT_FALSE(Ribbon->PopupVisible());

  // The second double-click falls on the other tab, so restoring is expected to leave General
  // active as well as bring the page back.
  QTest::mouseDClick(Ribbon->TabBar(), Qt::LeftButton, {}, TabCentre(General));
  Settle();
  EXPECT_FALSE(Ribbon->Minimized());
  EXPECT_FALSE(Ribbon->PopupVisible());
  EXPECT_TRUE(pages->isVisible());
  // The page must be a child of the ribbon again, not of the popup that can hold it while the
  // ribbon is minimised.
  EXPECT_EQ(pages->parentWidget(), Ribbon);
  EXPECT_EQ(Ribbon->ActiveTab(), General);
  // Restored, the page's buttons run from the ribbon itself.
  QToolButton* todayButton = GroupOf(General, "BarNavigation")->ButtonFor(Actions["Today"]);
  ASSERT_TRUE(todayButton->isVisible());
  QTest::mouseClick(todayButton, Qt::LeftButton);
  ASSERT_EQ(Ran.size(), 1u);
  EXPECT_EQ(Ran[0].Command, "Today");

  // A right double-click is no toggle.
  QTest::mouseDClick(Ribbon->TabBar(), Qt::RightButton, {}, TabCentre(General));
  EXPECT_FALSE(Ribbon->Minimized());
}

// ---- the keyboard ----

struct TKeyCase {
  // The name is also the suffix of the generated test name, so it has to be unique and made of
  // characters that Google Test allows there.
  const char* Name;
  // Sends the key to the given widget, which should be the one with the keyboard at that point.
  std::function<void(QWidget*)> Press;
};

class RibbonKeyTable : public RibbonTest, public ::testing::WithParamInterface<TKeyCase> {};

// The same key works both ways: pressed on the screen it moves to the tabs, pressed on the tabs it
// returns to the widget that had the keyboard before.
TEST_P(RibbonKeyTable, ReachesTheTabsAndGoesBack) {
  ASSERT_TRUE(Screen->hasFocus());
  GetParam().Press(Screen);
  EXPECT_TRUE(Ribbon->TabBar()->hasFocus());
  GetParam().Press(Ribbon->TabBar());
  EXPECT_TRUE(Screen->hasFocus());

  // From the first tab, Left reaches the application button and Right comes back.
  GetParam().Press(Screen);
  Ribbon->SetActiveTab(General);
  QTest::keyClick(Ribbon->TabBar(), Qt::Key_Left);
  EXPECT_TRUE(Ribbon->ApplicationButton()->hasFocus());
  QTest::keyClick(Ribbon->ApplicationButton(), Qt::Key_Right);
  EXPECT_TRUE(Ribbon->TabBar()->hasFocus());
  // Escape gives the keyboard back.
  QTest::keyClick(Ribbon->TabBar(), Qt::Key_Escape);
  EXPECT_TRUE(Screen->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Keys, RibbonKeyTable,
                         ::testing::Values(TKeyCase{"F10", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10); }},
                                           TKeyCase{"Alt",
                                                    [](QWidget* w) {
                                                      // Alt goes down and up with nothing in between,
                                                      // which is what makes it a key of its own.
                                                      // AltWithAnotherKeyIsAModifierOnly puts X between
                                                      // the two and expects the focus to stay.
                                                      QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
                                                      QTest::keyRelease(w, Qt::Key_Alt);
                                                    }}),
                         [](const ::testing::TestParamInfo<TKeyCase>& key) { return std::string(key.param.Name); });

TEST_F(RibbonTest, AltWithAnotherKeyIsAModifierOnly) {
  QTest::keyPress(Screen, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyClick(Screen, Qt::Key_X, Qt::AltModifier);
  QTest::keyRelease(Screen, Qt::Key_Alt);
  EXPECT_TRUE(Screen->hasFocus());
  // Alt in another window leaves this one alone.
  QWidget other;
  // The editor belongs to a window that has nothing to do with the ribbon's. Both the bare Alt and
  // F10 are tried there, and neither may pull the focus to the tabs.
  auto* edit = new QLineEdit(&other);
  other.show();
  QTest::keyPress(edit, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyRelease(edit, Qt::Key_Alt);
  QTest::keyClick(edit, Qt::Key_F10);
  EXPECT_FALSE(Ribbon->TabBar()->hasFocus());
}

TEST_F(RibbonTest, EnterRunsTheFocusedCommandAndGivesTheKeyboardBack) {
  Ribbon->SetActiveTab(General);
  QTest::keyClick(Screen, Qt::Key_F10);
  ASSERT_TRUE(Ribbon->TabBar()->hasFocus());
  QTest::keyClick(Ribbon->TabBar(), Qt::Key_Down);
  QToolButton* home = GroupOf(General, "BarNavigation")->ButtonFor(Actions["Home"]);
  ASSERT_TRUE(home->hasFocus());
  QTest::keyClick(home, Qt::Key_Escape);  // back up to the tabs, and down again
  ASSERT_TRUE(Ribbon->TabBar()->hasFocus());
  QTest::keyClick(Ribbon->TabBar(), Qt::Key_Down);
  ASSERT_TRUE(home->hasFocus());
  QTest::keyClick(home, Qt::Key_Right);  // on along the page
  QToolButton* back = GroupOf(General, "BarNavigation")->ButtonFor(Actions["Back"]);
  ASSERT_TRUE(back->hasFocus());
  QTest::keyClick(back, Qt::Key_Return);
  ASSERT_EQ(Ran.size(), 1u);
  EXPECT_EQ(Ran[0].Command, "Back");
  // The keyboard returns to the widget that had it before F10, not to the tab bar that was passed
  // on the way.
  EXPECT_TRUE(Screen->hasFocus());

  // A focused button runs on Enter however it got the keyboard; a disabled one does not.
  QToolButton* search = GroupOf(General, "BarNavigation")->ButtonFor(Actions["Search"]);
  search->setFocus();
  // Key_Enter is the key on the number pad and differs from Key_Return, so both are covered
  // between this press and the one on Back.
  QTest::keyClick(search, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_EQ(Ran.size(), 2u);
  EXPECT_EQ(Ran[1].Command, "Search");
  Actions["Graph"]->setEnabled(false);
  // The key is sent straight to the disabled button, and the count staying at 2 shows that it did
  // not run.
  QTest::keyClick(GroupOf(General, "BarNavigation")->ButtonFor(Actions["Graph"]), Qt::Key_Return);
  EXPECT_EQ(Ran.size(), 2u);
}

TEST_F(RibbonTest, KeyboardOpensFoldedGroupsAndTheApplicationMenu) {
  QMenu appMenu;
  appMenu.addAction(Actions["Configure"]);
  // The menu is on the test's stack and goes before the fixture's ribbon, so the ribbon must not
  // take ownership of it.
  Ribbon->SetApplicationMenu(&appMenu);
  SetWidth(450);
  Ribbon->SetActiveTab(General);
  Settle();
  QWidget* seen = nullptr;
  // Call this before the key that opens a menu. That key press returns once the menu has closed,
  // so the queued timer has to record and close it from the menu's own event loop. Setting seen to
  // null first keeps a menu from an earlier step from passing the next check.
  auto closeWhatOpens = [&] {
    seen = nullptr;
    QTimer::singleShot(0, [&] {
      seen = QApplication::activePopupWidget();
      if (seen) seen->close();
    });
  };

  TRibbonGroup* navigation = GroupOf(General, "BarNavigation");
  ASSERT_TRUE(navigation->Collapsed());
  QTest::keyClick(Screen, Qt::Key_F10);
  QTest::keyClick(Ribbon->TabBar(), Qt::Key_Return);
  ASSERT_TRUE(navigation->CollapsedButton()->hasFocus());  // the page's first control
  closeWhatOpens();
  QTest::keyClick(navigation->CollapsedButton(), Qt::Key_Return);
  EXPECT_EQ(seen, navigation->CollapsedMenu());

  closeWhatOpens();
  // The key goes to the application button directly, wherever the focus is, so opening by Return
  // and by Down is checked apart from getting there.
  QTest::keyClick(Ribbon->ApplicationButton(), Qt::Key_Return);
  EXPECT_EQ(seen, &appMenu);
  closeWhatOpens();
  QTest::keyClick(Ribbon->ApplicationButton(), Qt::Key_Down);
  EXPECT_EQ(seen, &appMenu);
  // The menus were closed without a choice, so nothing may have run.
  EXPECT_TRUE(Ran.empty());
}

TEST_F(RibbonTest, KeyboardOnTheMinimisedRibbonOpensThePageAtItsFirstCommand) {
  Ribbon->SetMinimized(true);
  Ribbon->SetActiveTab(Tracker.NormalRibbonTab());
  Settle();
  QTest::keyClick(Screen, Qt::Key_F10);
  QTest::keyClick(Ribbon->TabBar(), Qt::Key_Down);
  Settle();
  ASSERT_TRUE(Ribbon->PopupVisible());
  QToolButton* display = GroupOf(Tracker.NormalRibbonTab(), "BarReportActions")->ButtonFor(Actions["Display Report"]);
  ASSERT_TRUE(display->hasFocus());
  QTest::keyClick(display, Qt::Key_Return);
  Settle();
  ASSERT_EQ(Ran.size(), 1u);
  EXPECT_EQ(Ran[0].Command, "Display Report");
  EXPECT_FALSE(Ran[0].PopupWasVisible);
  EXPECT_FALSE(Ribbon->PopupVisible());
  // The focus was inside the popup when the command ran, and still has to return to the screen
  // that had it before F10.
  EXPECT_TRUE(Screen->hasFocus());
}

// ---- assistive tools ----

TEST_F(RibbonTest, EveryControlHasAName) {
  // The narrow width brings folded groups into the check, with the drop-down buttons that stand in
  // for them.
  SetWidth(450);
  for (TRibbonTab* tab : {General, Tracker.NormalRibbonTab()}) {
    Ribbon->SetActiveTab(tab);
    Settle();
    for (QWidget* widget : Ribbon->findChildren<QWidget*>()) {
      // Widgets that are hidden or have no focus policy are skipped, as the keyboard cannot stop
      // on them.
      if (!widget->isVisible() || !widget->focusPolicy()) continue;
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
      ASSERT_TRUE(face);
      EXPECT_FALSE(face->text(QAccessible::Name).isEmpty())
          << widget->metaObject()->className() << " " << FromQ(widget->objectName());
    }
    for (TRibbonGroup* group : tab->Groups()) {
      if (!group->Collapsed()) continue;
      EXPECT_EQ(QAccessible::queryAccessibleInterface(group->CollapsedButton())->text(QAccessible::Name),
                group->CaptionText());
    }
  }
  // The tab bar is named by its current tab, each tab by its caption.
  QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(Ribbon->TabBar());
  // At least two rather than exactly two, because Qt also counts the tab bar's scroll buttons
  // among its accessible children.
  ASSERT_GE(tabs->childCount(), 2);
  EXPECT_EQ(tabs->child(0)->text(QAccessible::Name), "General");
  EXPECT_EQ(tabs->child(1)->text(QAccessible::Name), "Today");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Ribbon->ApplicationButton())->text(QAccessible::Name),
            "Application Menu");
}

// ---- the main window ----

class TOneBarScreen : public TBrindorScreenBase {
 public:
  // A minimal screen with one toolbar of three commands. The actions are children of fBars and go
  // with it.
  TOneBarScreen(TSessionContext& session, QWidget* parent, const std::string& caption)
      : TBrindorScreenBase(session, parent) {
    fCaption = caption;
    auto* actions = fBars.AddToolbar("BarReportActions", "Report Actions");
    for (const char* text : {"Display Report", "E-mail Reports", "Print Reports"})
      actions->AddItem(new QAction(text, &fBars), true);
  }
  // Merges the screen's bars into the main window's ribbon under the screen's caption, which
  // becomes the caption of its tab.
  void MergeToolbars() override {
    MenuTracker->MergeBars(&fBars, Session.MainFrame.MainBarManager(), Session.MainFrame.MainRibbon(), ToQ(fCaption),
                           "");
  }
  void OpenQueries() override {}

 private:
  TBarManager fBars;
};

class MainWindowWidthTable : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override {
    // The window goes first, while the screens it shows are still registered. The registry
    // outlives a single test, so both codes are removed to let the next width register them
    // afresh.
    Main.reset();
    for (TBrindorScreenCode code : {Screen_Logon, Screen_Today}) UnregisterScreen(code);
  }
  // Declared before Main because the window is given a pointer to it: members are destroyed in
  // reverse, so the service outlives the window.
  TRecordingMessageService Messages;
  std::unique_ptr<TBrindorMain> Main;
};

TEST_P(MainWindowWidthTable, EveryCommandReachable) {
  // The caption is copied into the lambda as a std::string, since the loop variable is gone by the
  // time the window asks for a screen.
  for (auto [code, caption] : {std::pair{Screen_Logon, "Logon"}, std::pair{Screen_Today, "Today"}})
    RegisterScreen(code, [caption = std::string(caption)](TSessionContext& session, QWidget* parent) {
      return new TOneBarScreen(session, parent, caption);
    });
  Main = std::make_unique<TBrindorMain>(&Messages);
  Main->show();
  // The message is queued and then delivered at once by the call below. Afterwards the ribbon is
  // expected to show General and Today but no Logon tab.
  PostMessageTo(Main.get(), UM_LOGONCOMPLETE);
  QCoreApplication::sendPostedEvents(Main.get());
  ASSERT_EQ(Main->RibbonBar->VisibleTabCaptions(), (std::vector<QString>{"General", "Today"}));

  const int width = GetParam();
  Main->resize(width, 640);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Main->width(), width);  // the ribbon never holds the window wider
  for (TRibbonTab* tab : Main->RibbonBar->Tabs()) {
    // Tabs that are not shown are passed over, since a user could not get to them at this point.
    if (!Main->RibbonBar->IsTabVisible(tab)) continue;
    Main->RibbonBar->SetActiveTab(tab);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const int folded = ExpectEveryCommandReachable(tab, "main window at " + std::to_string(width) + " px");
    ExpectNarrowestFoldedFirst(tab);
    // Unlike RibbonWidthTable this does not demand a fold at 450 px, only that nothing folds at
    // 1200 px.
    if (width >= 1200) {
      EXPECT_EQ(folded, 0);
    }
  }
  EXPECT_TRUE(Messages.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Widths, MainWindowWidthTable, ::testing::Values(450, 700, 1200));

}  // namespace

namespace {

// A drop-down list on a toolbar becomes a box in the ribbon group and in the folded group's
// menu; every box shows the value, a pick in any of them is reported once, and a value set by
// the program is shown without being reported.
TEST(RibbonWidgetItems, ComboOnAGroupAndInItsMenu) {
  TRibbonBar ribbon;
  TBarManager bars;
  TBarToolbar* bar = bars.AddToolbar(QStringLiteral("Bar"), QStringLiteral("Repair Actions"));
  const QStringList items = {QStringLiteral("One"), QStringLiteral("Two")};
  auto* combo = new TBarComboAction(QStringLiteral("Threshold"), items, &bars);
  // The boxes take over the action's object name, which is how the test finds the one in the
  // group.
  combo->setObjectName(QStringLiteral("comboThreshold"));
  auto* clear = new QAction(QStringLiteral("Clear"), &bars);
  bar->AddItem(combo);
  bar->AddItem(clear);
  TRibbonTab* tab = ribbon.AddTab(QStringLiteral("Alerts"));
  TRibbonGroup* group = tab->AddGroup(bar);
  QSignalSpy picked(combo, &TBarComboAction::Picked);

  // "Designed" is not one of the two items, yet the box has to show it: the value may lie outside
  // the list.
  combo->SetCurrentText(QStringLiteral("Designed"));
  auto* box = group->findChild<QComboBox*>(QStringLiteral("comboThreshold"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->accessibleName(), QStringLiteral("Threshold"));
  EXPECT_EQ(box->currentText(), QStringLiteral("Designed"));
  EXPECT_NE(group->ButtonFor(clear), nullptr);
  combo->SetCurrentText(QStringLiteral("Two"));
  EXPECT_EQ(box->currentText(), QStringLiteral("Two"));
  // Two values were set by the program by now, and neither counts as a pick.
  EXPECT_EQ(picked.count(), 0);

  group->SetCollapsed(true);
  QMenu* menu = group->CollapsedMenu();
  // popup() returns at once, where exec() would wait for the menu to close. Once it is open there
  // are two boxes, one in the group and one in the menu.
  menu->popup(QPoint(0, 0));
  EXPECT_EQ(combo->Combos().size(), 2u);
  // Emitted by hand, as Qt sends activated only when a user picks. Index 0 is "One", and the
  // single report shows that bringing the other box into line does not count as a second pick.
  emit box->activated(0);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked[0][0].toString(), QStringLiteral("One"));
  for (QComboBox* each : combo->Combos()) EXPECT_EQ(each->currentText(), QStringLiteral("One"));
  menu->hide();
  combo->setEnabled(false);
  EXPECT_FALSE(box->isEnabled());
}

// A check item is a check box in the group and in the folded group's menu; the boxes and the
// action follow one another both ways.
TEST(RibbonWidgetItems, CheckBoxOnAGroupAndInItsMenu) {
  TRibbonBar ribbon;
  TBarManager bars;
  TBarToolbar* bar = bars.AddToolbar(QStringLiteral("Bar"), QStringLiteral("Search Options"));
  auto* check = new TBarCheckAction(QStringLiteral("Current Reports Only"), &bars);
  check->setObjectName(QStringLiteral("chkCurrent"));
  // Set before the group is built and before the spy exists, so the box has to start out checked
  // and the change is not counted.
  check->setChecked(true);
  bar->AddItem(check);
  TRibbonTab* tab = ribbon.AddTab(QStringLiteral("Search"));
  TRibbonGroup* group = tab->AddGroup(bar);
  QSignalSpy toggled(check, &QAction::toggled);

  auto* box = group->findChild<QCheckBox*>(QStringLiteral("chkCurrent"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->accessibleName(), QStringLiteral("Current Reports Only"));
  EXPECT_TRUE(box->isChecked());
  box->click();
  EXPECT_FALSE(check->isChecked());
  // One signal and not two: the action's change must not come back through the box as another
  // toggle.
  EXPECT_EQ(toggled.count(), 1);

  group->SetCollapsed(true);
  QMenu* menu = group->CollapsedMenu();
  menu->popup(QPoint(0, 0));
  ASSERT_EQ(check->CheckBoxes().size(), 2u);
  // The state goes from checked to unchecked by the click above, to checked here, and back to
  // unchecked by trigger(), which toggles a checkable action. Both boxes have to follow each time.
  check->setChecked(true);
  for (QCheckBox* each : check->CheckBoxes()) EXPECT_TRUE(each->isChecked());
  check->trigger();
  for (QCheckBox* each : check->CheckBoxes()) EXPECT_FALSE(each->isChecked());
  menu->hide();
}

}  // namespace
