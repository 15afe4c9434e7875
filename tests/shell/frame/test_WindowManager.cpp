// Navigation on fake screens: stacks, drop-down lines, button states and what each screen
// is told, step by step.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "cls_WindowManager.h"

namespace {

// How one fake screen behaves. The defaults describe a screen that opens, shows and may be left,
// so a test sets only what it wants to go wrong.
struct TFakeOptions {
  bool Ready = true;
  bool ThrowInCreate = false;
  bool ThrowInOpen = false;
  bool ThrowInShow = false;
  bool CloseQuery = true;
  // Runs inside the screen's CloseQuery, before the answer is read, so a test can click navigation
  // buttons while a navigation is still waiting for that answer.
  std::function<void()> OnCloseQuery;
};

// What the fake screens share with the test. It lives outside the frames because frames are freed
// during navigation while their log lines and options must remain.
struct TWorld {
  std::vector<std::string> Log;
  // Keyed by caption and not by frame, so a test can set up a failure before the screen exists,
  // and a screen that is freed and loaded again finds the same options.
  std::map<std::string, TFakeOptions> Options;  // by caption
  // Borrowed pointers: a frame enters itself in its constructor and erases itself in its
  // destructor. There is room for one live frame per caption. The word class here also declares
  // TFakeFrame, which is defined below.
  std::map<std::string, class TFakeFrame*> Live;
  int Created = 0;
};

// A screen without widgets. Calls whose order matters go into the shared log as "caption action";
// the others only set a public member that the tests read. OpenQueries, CloseQuery and the setters
// write no log line, so the expected logs don't list them.
class TFakeFrame : public IBrindorScreenFrame {
 public:
  TFakeFrame(std::string caption, TWorld& world) : fCaption(std::move(caption)), fWorld(world) {
    fWorld.Live[fCaption] = this;
    ++fWorld.Created;
  }
  // The "freed" line is how the tables see when the manager destroys a screen relative to hiding
  // and showing others. It writes to the world, which must therefore outlive the frame.
  ~TFakeFrame() override {
    fWorld.Log.push_back(fCaption + " freed");
    fWorld.Live.erase(fCaption);
  }
  // Creates default options for a caption that has none yet, so callers need no check.
  TFakeOptions& Opt() { return fWorld.Options[fCaption]; }

  void Hide() override {
    Visible = false;
    fWorld.Log.push_back(fCaption + " hide");
  }
  // A throw comes before the log line and before Visible is set, so a failed show leaves no trace
  // in the log and the frame stays hidden. Refresh is never reset here: once flagged, a frame logs
  // "sent refresh" at every later show.
  void Show() override {
    if (Opt().ThrowInShow) throw std::runtime_error(fCaption + " cannot show");
    // As the screen base does: a sent refresh or menu update, then visible.
    fWorld.Log.push_back(fCaption + (Refresh ? " sent refresh" : " sent menus"));
    Visible = true;
  }
  void ClearInEventFlag() override { fWorld.Log.push_back(fCaption + " clear"); }
  // The callback goes first, so it can still change the answer that is returned.
  bool CloseQuery() override {
    if (Opt().OnCloseQuery) Opt().OnCloseQuery();
    return Opt().CloseQuery;
  }
  void MergeToolbars() override { fWorld.Log.push_back(fCaption + " merge"); }
  void OpenQueries() override {
    if (Opt().ThrowInOpen) throw std::runtime_error("the service did not answer");
  }
  void SetReportId(const std::string& value) override { ReportId = value; }
  void SetRefreshFlag() override { Refresh = true; }
  void FieldChanged(const std::vector<std::string>& names) override { Fields = names; }
  std::string Caption() const override { return fCaption; }
  // Looks the caption up without adding an entry; a screen with no options counts as ready.
  bool ScreenReady() const override { return fWorld.Options.count(fCaption) ? fWorld.Options.at(fCaption).Ready : true; }
  bool ScreenPrinting() const override { return false; }
  void PlaceInDisplay() override {}
  void ShowBreadcrumbs() override { BreadcrumbsShown = true; }
  bool BreadcrumbsVisible() const override { return BreadcrumbsShown; }
  std::vector<std::string> Crumbs() const override { return CrumbList; }
  void AddCrumb(const std::string& caption) override { CrumbList.push_back(caption); }
  void SetOnCrumbClick(std::function<void(int)> handler) override { OnCrumb = std::move(handler); }
  // Numbers are logged in hex without a prefix, so message 0x412 on Today gives "Today post 412".
  // A wParam is added only when it isn't zero, and the last argument is left out.
  void PostScreenMessage(int message, intptr_t wParam, intptr_t) override {
    std::ostringstream line;
    line << fCaption << " post " << std::hex << message;
    if (wParam) line << " " << wParam;
    fWorld.Log.push_back(line.str());
  }
  // The fixed 7 lets a test tell an answer that came back from a screen from the 0 the manager
  // gives when no screen is current.
  intptr_t SendScreenMessage(int message, intptr_t, intptr_t) override {
    std::ostringstream line;
    line << fCaption << " send " << std::hex << message;
    fWorld.Log.push_back(line.str());
    return 7;
  }

  bool Visible = false;
  bool Refresh = false;
  bool BreadcrumbsShown = false;
  std::string ReportId;
  std::vector<std::string> Fields;
  std::vector<std::string> CrumbList;
  // Kept so that the "crumb" step can act as the user's click.
  std::function<void(int)> OnCrumb;

 private:
  std::string fCaption;
  TWorld& fWorld;
};

// Doubles as the list of available screens: the factory offers exactly the codes found here, and
// the captions become the keys of Options and Live.
const std::map<TBrindorScreenCode, std::string> Captions = {
    {Screen_Logon, "Logon"},   {Screen_Today, "Today"},   {Screen_Alerts, "Alerts"},
    {Screen_ReportByDate, "Dates"}, {Screen_Graph, "Graph"}, {Screen_Search, "Search"},
    {Screen_History, "History"}, {Screen_ReportDisplay, "Report"},
};

// Turns the argument of a "load" step into a code. It has Location in addition to the codes in
// Captions, so a step can ask for a screen that the factory refuses.
const std::map<std::string, TBrindorScreenCode> Codes = {
    {"Logon", Screen_Logon},   {"Today", Screen_Today},   {"Alerts", Screen_Alerts},
    {"Dates", Screen_ReportByDate}, {"Graph", Screen_Graph}, {"Search", Screen_Search},
    {"History", Screen_History}, {"Report", Screen_ReportDisplay}, {"Location", Screen_Location},
};

// Gives each test a fresh world and a manager whose factory builds fake frames. Tests drive the
// manager through Run and compare stacks, lines and log as short strings.
class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TScreenFactory factory;
    // Location is a screen this build does not have.
    factory.Available = [](TBrindorScreenCode code) { return Captions.count(code) > 0; };
    factory.Create = [this](TBrindorScreenCode code) -> std::unique_ptr<IBrindorScreenFrame> {
      const std::string& caption = Captions.at(code);
      // Thrown before a frame is made, so a failed creation logs no "freed" line, unlike a screen
      // that fails after it was built.
      if (World.Options[caption].ThrowInCreate) throw std::runtime_error("cannot build " + caption);
      return std::make_unique<TFakeFrame>(caption, World);
    };
    Manager = std::make_unique<TBrindorWindowManager>(std::move(factory));
    // Collects the reported errors; tests check their number and, in one place, the text.
    Manager->OnError = [this](const std::string& text) { Errors.push_back(text); };
  }

  // Gives nullptr for a screen that was never built or is already freed, which is how the tests
  // check that a failed screen is gone.
  TFakeFrame* Frame(const std::string& caption) {
    auto it = World.Live.find(caption);
    return it == World.Live.end() ? nullptr : it->second;
  }

  // Runs steps such as "load Today", "back", "forward", "home", "backline 1", "fwdline 0",
  // "crumb 2", "refresh" (GlobalRefresh).
  void Run(const std::vector<std::string>& steps) {
    // The steps run in order on the same manager. A failed assertion in here leaves Run but not
    // the calling test, which goes on to its own checks.
    for (const std::string& step : steps) {
      std::istringstream in(step);
      std::string verb, arg;
      in >> verb >> arg;
      if (verb == "load") {
        // An unknown caption makes at() throw, so a misspelt step fails the test instead of being
        // skipped.
        Manager->LoadScreen(Codes.at(arg), NilGuid);
      } else if (verb == "back") {
        Manager->BackMenuClick();
      } else if (verb == "forward") {
        Manager->ForwardMenuClick();
      } else if (verb == "home") {
        Manager->HomeMenuClick();
      } else if (verb == "backline" || verb == "fwdline") {
        // Opens the drop-down first, as a user would, then clicks a line of that side. With Today,
        // Alerts, Graph and Search open, the Back lines are Graph, Alerts, Today, so "backline 1"
        // goes to Alerts.
        const bool back = verb == "backline";
        Manager->HistoryPopup(back);
        const auto& lines = back ? Manager->BackPopupLines() : Manager->ForwardPopupLines();
        // A line number past the end throws and fails the test.
        lines.at(std::stoul(arg))->ClickHistoryButton();
      } else if (verb == "crumb") {
        // The cast holds because the factory in SetUp creates nothing but TFakeFrame. The step
        // needs a current screen.
        TFakeFrame* current = static_cast<TFakeFrame*>(Manager->GetCurrentScreen()->DisplayForm());
        ASSERT_TRUE(current->OnCrumb) << step;
        current->OnCrumb(std::stoi(arg));
      } else if (verb == "refresh") {
        Manager->GlobalRefresh();
      } else {
        FAIL() << "unknown step " << step;
      }
    }
  }

  // Joins the captions from entry 0 up, the oldest first on the back stack, whose last entry is
  // the current screen. An empty stack gives an empty string.
  static std::string Names(const TBrindorScreenStack& stack) {
    std::string out;
    for (int i = 0; i < stack.Count(); ++i) out += (i ? "," : "") + stack.GetObject(i)->DisplayForm()->Caption();
    return out;
  }
  // Uses the menu caption rather than the form's caption, so the text of the drop-down lines is
  // tested as well.
  static std::string Names(const std::vector<TBrindorScreen*>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "," : "") + lines[i]->MenuCaption();
    return out;
  }
  // One character per button in the order Back, Home, Forward, with a dash for a disabled one:
  // "--F" means only Forward is enabled.
  std::string Buttons() const {
    return std::string(Manager->BackEnabled() ? "B" : "-") + (Manager->HomeEnabled() ? "H" : "-") +
           (Manager->ForwardEnabled() ? "F" : "-");
  }
  // The log since the mark.
  std::vector<std::string> LogSince(size_t mark) const {
    // The mark is the log's size taken earlier. It stays valid because the log only grows.
    return std::vector<std::string>(World.Log.begin() + static_cast<long>(mark), World.Log.end());
  }

  // Must stay declared before Manager. Members are destroyed in reverse order, so the manager
  // frees its frames while the world they write to still exists.
  TWorld World;
  std::unique_ptr<TBrindorWindowManager> Manager;
  std::vector<std::string> Errors;
};

// One row of the navigation table. Stacks and drop-downs list the same screens in different
// orders: the stacks start at their bottom entry, the drop-downs at the screen nearest to the
// current one.
struct TNavCase {
  const char* Name;
  std::vector<std::string> Setup;  // before the log mark
  std::vector<std::string> Steps;
  const char* Back;         // back stack, entry 0 first
  const char* Forward;      // forward stack, entry 0 first
  const char* BackLines;    // Back drop-down, line 0 first
  const char* ForwardLines; // Forward drop-down, line 0 first
  const char* Buttons;      // Back, Home, Forward enabled
  std::vector<std::string> Log;  // what the screens saw during Steps
};

class NavigationTable : public WindowManagerTest, public ::testing::WithParamInterface<TNavCase> {};

// Compares the whole visible state after the steps, not just the screen arrived at, so a wrong
// move in either stack shows up even when the right screen is current.
TEST_P(NavigationTable, StacksLinesButtonsAndMessages) {
  const TNavCase& c = GetParam();
  Run(c.Setup);
  // Taken after Setup so that the expected log covers Steps alone.
  const size_t mark = World.Log.size();
  Run(c.Steps);
  EXPECT_EQ(Names(Manager->BackStack()), c.Back);
  EXPECT_EQ(Names(Manager->ForwardStack()), c.Forward);
  EXPECT_EQ(Names(Manager->BackPopupLines()), c.BackLines);
  EXPECT_EQ(Names(Manager->ForwardPopupLines()), c.ForwardLines);
  EXPECT_EQ(Buttons(), c.Buttons);
  EXPECT_EQ(LogSince(mark), c.Log);
  // Covers Setup too, since errors aren't cut at the mark.
  EXPECT_TRUE(Errors.empty());
  // Only the current entry is visible and it has no drop-down line.
  if (TBrindorScreen* current = Manager->GetCurrentScreen()) {
    // The current screen is the top of the back stack, yet must not be offered as a place to go
    // back to.
    EXPECT_EQ(current->MenuLink(), TMenuLink::None);
    // Checks both directions for each live frame: the current one is visible and the others are
    // hidden.
    for (auto& [caption, frame] : World.Live) EXPECT_EQ(frame->Visible, frame == current->DisplayForm()) << caption;
  }
}

// In BackDropDownSecondLine, Search and then Graph move to the forward stack, giving
// "Search,Graph", while the Forward drop-down reads "Graph,Search". The log has only Search hidden
// and Alerts shown: a jump tells the screens it passes over nothing. In
// NewScreenDiscardsForwardHistory the discarded screens are freed after the current one is hidden
// and before the new one merges its toolbars. Logon is freed when the next screen opens and leaves
// no history entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationTable,
    ::testing::Values(
        TNavCase{"FirstScreenFreesLogon",
                 {"load Logon"},
                 {"load Today"},
                 "Today", "", "", "", "---",
                 {"Logon freed", "Today merge", "Today sent menus"}},
        TNavCase{"SameScreenRefreshes",
                 {"load Logon", "load Today"},
                 {"load Today"},
                 "Today", "", "", "", "---",
                 {"Today post 412"}},
        TNavCase{"OpeningHidesCurrentAndLinksIt",
                 {"load Today"},
                 {"load Alerts"},
                 "Today,Alerts", "", "Today", "", "BH-",
                 {"Today hide", "Alerts merge", "Alerts sent menus"}},
        TNavCase{"NewScreenDiscardsForwardHistory",
                 {"load Today", "load Alerts", "load Graph", "back", "back"},
                 {"load Search"},
                 "Today,Search", "", "Today", "", "BH-",
                 {"Today hide", "Alerts freed", "Graph freed", "Search merge", "Search sent menus"}},
        TNavCase{"BackWithOneEntryShowsItAgain",
                 {"load Today"},
                 {"back"},
                 "Today", "", "", "", "---",
                 {"Today sent menus"}},
        TNavCase{"BackThenForward",
                 {"load Today", "load Alerts", "load Graph"},
                 {"back", "forward"},
                 "Today,Alerts,Graph", "", "Alerts,Today", "", "BH-",
                 {"Graph hide", "Alerts sent menus", "Alerts hide", "Graph sent menus"}},
        TNavCase{"BackDropDownSecondLine",
                 {"load Today", "load Alerts", "load Graph", "load Search"},
                 {"backline 1"},
                 "Today,Alerts", "Search,Graph", "Today", "Graph,Search", "BHF",
                 {"Search hide", "Alerts sent menus"}},
        TNavCase{"HomeFromTheFourthScreen",
                 {"load Today", "load Alerts", "load Graph", "load Search"},
                 {"home"},
                 "Today", "Search,Graph,Alerts", "", "Alerts,Graph,Search", "--F",
                 {"Search hide", "Today sent menus"}},
        TNavCase{"ForwardDropDownJumpsAhead",
                 {"load Today", "load Alerts", "load Graph", "load Search", "home"},
                 {"fwdline 1"},
                 "Today,Alerts,Graph", "Search", "Alerts,Today", "Search", "BHF",
                 {"Today hide", "Graph sent menus"}},
        TNavCase{"CrumbZeroIsHome",
                 {"load Today", "load Alerts", "load Graph"},
                 {"crumb 0"},
                 "Today", "Graph,Alerts", "", "Alerts,Graph", "--F",
                 {"Graph hide", "Today sent menus"}},
        TNavCase{"LastCrumbDoesNothing",
                 {"load Today", "load Alerts", "load Graph"},
                 {"crumb 2"},
                 "Today,Alerts,Graph", "", "Alerts,Today", "", "BH-",
                 {}},
        TNavCase{"GlobalRefreshPostsToCurrentAndFlagsAll",
                 {"load Today", "load Alerts", "load Graph", "back"},
                 {"refresh", "back", "forward", "forward"},
                 "Today,Alerts,Graph", "", "Alerts,Today", "", "BH-",
                 {"Alerts post 412", "Alerts hide", "Today sent refresh", "Today hide", "Alerts sent refresh",
                  "Alerts hide", "Graph sent refresh"}}),
    [](const ::testing::TestParamInfo<TNavCase>& c) { return std::string(c.param.Name); });

TEST_F(WindowManagerTest, BreadcrumbsAndHistoryButtons) {
  Run({"load Logon"});
  // Valid only until the next load, which frees the logon screen; it isn't used after that.
  TFakeFrame* logon = Frame("Logon");
  ASSERT_TRUE(logon);
  EXPECT_FALSE(logon->BreadcrumbsShown);
  EXPECT_FALSE(Manager->GetCurrentScreen()->HasHistoryButton());
  EXPECT_EQ(Manager->GetCurrentScreen()->MenuCaption(), "");

  // Going back twice from Graph returns to Today, and loading Search then drops Alerts and Graph.
  // Search's crumbs must therefore be Today and Search, with nothing left of the dropped path.
  Run({"load Today", "load Alerts", "load Graph", "back", "back", "load Search"});
  EXPECT_EQ(Frame("Today")->CrumbList, (std::vector<std::string>{"Today"}));
  EXPECT_EQ(Frame("Search")->CrumbList, (std::vector<std::string>{"Today", "Search"}));
  EXPECT_TRUE(Manager->GetCurrentScreen()->HasHistoryButton());
  EXPECT_EQ(Manager->GetCurrentScreen()->MenuCaption(), "Search");
}

TEST_F(WindowManagerTest, ReportIdReachesOnlyNewScreens) {
  Run({"load Today"});
  Manager->LoadScreen(Screen_ReportDisplay, "6d3c1a9e-0000-4000-8000-000000000001");
  EXPECT_EQ(Frame("Report")->ReportId, "6d3c1a9e-0000-4000-8000-000000000001");
  // The report screen is already current, so this load only posts a refresh to it. The new id is
  // not handed over and the first one stays.
  Manager->LoadScreen(Screen_ReportDisplay, "another");
  EXPECT_EQ(Frame("Report")->ReportId, "6d3c1a9e-0000-4000-8000-000000000001");
  EXPECT_EQ(World.Log.back(), "Report post 412");
}

// One way for a load to fail. With both throw flags false, the screen is built and opened but says
// it isn't ready.
struct TFailCase {
  const char* Name;
  std::vector<std::string> Setup;
  const char* Failing;     // the screen that fails
  bool Throws;             // in OpenQueries, else not ready
  bool ThrowsInCreate;
  const char* Back;        // after the failed load
  const char* BackLines;
  // True for the cases that throw; a screen that is merely not ready goes away without an error
  // message.
  bool ErrorReported;
  std::vector<std::string> Log;
};

class FailedLoadTable : public WindowManagerTest, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(FailedLoadTable, PreviousScreenComesBack) {
  const TFailCase& c = GetParam();
  Run(c.Setup);
  // Set before the load, while the failing screen doesn't exist yet; it finds the options by its
  // caption.
  auto& options = World.Options[c.Failing];
  // Not ready only when neither throw is asked for, so each case fails for a single reason.
  options.Ready = c.Throws || c.ThrowsInCreate;
  options.ThrowInOpen = c.Throws;
  options.ThrowInCreate = c.ThrowsInCreate;
  const size_t mark = World.Log.size();
  Run({std::string("load ") + c.Failing});
  EXPECT_EQ(Names(Manager->BackStack()), c.Back);
  EXPECT_EQ(Names(Manager->BackPopupLines()), c.BackLines);
  // Empty even when there was forward history: it is discarded before the new screen is tried and
  // doesn't come back after the failure.
  EXPECT_EQ(Names(Manager->ForwardStack()), "");
  EXPECT_EQ(!Errors.empty(), c.ErrorReported);
  EXPECT_EQ(LogSince(mark), c.Log);
  EXPECT_EQ(Frame(c.Failing), nullptr);
  // A guard left set would make the manager ignore later navigation, which the load below also
  // checks.
  EXPECT_FALSE(Manager->InNavigation());
  // Navigation goes on as before.
  Run({"load Graph"});
  EXPECT_EQ(Manager->GetCurrentScreen()->DisplayForm()->Caption(), "Graph");
}

// The failing screen never logs "merge", so toolbars are merged only once a screen has opened and
// is ready. In NotReadyDiscardsForward, Dates is freed before Alerts fails, and Today is shown
// again without its forward history. After Logon there is nothing to return to, because Logon is
// freed before the new screen is tried. When creation throws, no frame existed, so there is no
// "freed" line for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedLoadTable,
    ::testing::Values(
        TFailCase{"NotReadyRestoresPrevious", {"load Today", "load Dates"}, "Alerts", false, false,
                  "Today,Dates", "Today", false,
                  {"Dates hide", "Alerts freed", "Dates sent menus"}},
        TFailCase{"NotReadyDiscardsForward", {"load Today", "load Dates", "back"}, "Alerts", false, false,
                  "Today", "", false,
                  {"Today hide", "Dates freed", "Alerts freed", "Today sent menus"}},
        TFailCase{"NotReadyAfterLogonLeavesNothing", {"load Logon"}, "Today", false, false,
                  "", "", false, {"Logon freed", "Today freed"}},
        TFailCase{"OpenQueriesThrowsRestoresPrevious", {"load Today"}, "Alerts", true, false,
                  "Today", "", true, {"Today hide", "Alerts freed", "Today sent menus"}},
        TFailCase{"OpenQueriesThrowsAfterLogon", {"load Logon"}, "Today", true, false,
                  "", "", true, {"Logon freed", "Today freed"}},
        TFailCase{"CreationThrowsRestoresPrevious", {"load Today"}, "Alerts", false, true,
                  "Today", "", true, {"Today hide", "Today sent menus"}},
        TFailCase{"CreationThrowsWithNothingOpen", {}, "Today", false, true,
                  "", "", true, {}}),
    [](const ::testing::TestParamInfo<TFailCase>& c) { return std::string(c.param.Name); });

TEST_F(WindowManagerTest, CloseQueryRefusingCancelsEverything) {
  Run({"load Today", "load Alerts", "load Graph", "back"});
  // Set after the setup steps, because loading Graph had to leave Alerts and needed its consent.
  World.Options["Alerts"].CloseQuery = false;
  const size_t mark = World.Log.size();
  // Each way of leaving a screen is tried once. Alerts is current with Today behind and Graph
  // ahead, so without the refusal the first step would already move.
  Run({"back", "forward", "home", "backline 0", "fwdline 0", "crumb 0", "load Search"});
  EXPECT_EQ(Names(Manager->BackStack()), "Today,Alerts");
  EXPECT_EQ(Names(Manager->ForwardStack()), "Graph");
  EXPECT_EQ(Names(Manager->BackPopupLines()), "Today");
  EXPECT_EQ(Names(Manager->ForwardPopupLines()), "Graph");
  EXPECT_EQ(Buttons(), "BHF");
  EXPECT_TRUE(LogSince(mark).empty());
  // The manager passes on the current screen's answer, here the refusal.
  EXPECT_FALSE(Manager->CloseQuery());
}

TEST_F(WindowManagerTest, UnavailableScreenChangesNothing) {
  Run({"load Today", "load Alerts", "back"});
  const size_t mark = World.Log.size();
  // The availability check must come before anything is hidden or discarded: Alerts stays on the
  // forward stack and no screen logs anything.
  Run({"load Location"});
  EXPECT_EQ(Names(Manager->BackStack()), "Today");
  EXPECT_EQ(Names(Manager->ForwardStack()), "Alerts");
  EXPECT_TRUE(LogSince(mark).empty());
  ASSERT_EQ(Errors.size(), 1u);
  // No screen at all is reported in the same way, taking the error count from 1 to 2.
  Manager->LoadScreen(Screen_None, NilGuid);
  EXPECT_EQ(Errors.size(), 2u);
}

TEST_F(WindowManagerTest, JumpDirectionFollowsTheStackHoldingTheTarget) {
  Run({"load Today", "load Alerts", "load Graph", "home"});
  // The Back drop-down opened last, then a Forward line is chosen.
  Manager->HistoryPopup(true);
  Manager->ForwardPopupLines().at(1)->ClickHistoryButton();
  EXPECT_EQ(Names(Manager->BackStack()), "Today,Alerts,Graph");
  EXPECT_EQ(Names(Manager->ForwardStack()), "");
  // And a Back line with the Forward drop-down opened last.
  Manager->HistoryPopup(false);
  Manager->BackPopupLines().at(1)->ClickHistoryButton();
  EXPECT_EQ(Names(Manager->BackStack()), "Today");
  EXPECT_EQ(Names(Manager->ForwardStack()), "Graph,Alerts");
  // An entry in neither stack is no target.
  Manager->JumpToScreen(nullptr);
  EXPECT_EQ(Names(Manager->BackStack()), "Today");
}

TEST_F(WindowManagerTest, NavigationDoesNotReenterAndItsGuardClearsOnFailure) {
  Run({"load Today", "load Alerts", "load Graph"});
  int nested = 0;
  // Graph is asked for consent when "back" leaves it, so both clicks arrive in the middle of that
  // navigation. If they were let in, each would ask Graph again and the count would pass 1.
  World.Options["Graph"].OnCloseQuery = [&] {
    ++nested;
    Manager->BackMenuClick();  // a click while a dialog of the screen is up
    Manager->HomeMenuClick();
  };
  Run({"back"});
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(Names(Manager->BackStack()), "Today,Alerts");
  // The callback refers to a local variable of this test, while the world lives on in the fixture.
  World.Options["Graph"].OnCloseQuery = nullptr;

  // Makes the next step back fail late, after the stacks have moved.
  World.Options["Today"].ThrowInShow = true;
  Run({"back"});
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Today cannot show"), std::string::npos);
  EXPECT_FALSE(Manager->InNavigation());
  // Today is the current entry although its show failed: only Forward is enabled, so the move is
  // not rolled back.
  EXPECT_EQ(Buttons(), "--F");
  World.Options["Today"].ThrowInShow = false;
  // Works only if the guard was cleared when the exception passed through.
  Run({"forward"});
  EXPECT_EQ(Names(Manager->BackStack()), "Today,Alerts");
}

TEST_F(WindowManagerTest, MessagesFieldsAndFlags) {
  // Before the first load these calls must do nothing, send gives 0, and closing is allowed
  // because no screen can object.
  Manager->PostMessageToForm(0x40C, 0, 0);  // nothing current: nothing happens
  EXPECT_EQ(Manager->PostMesageAndWait(0x40C, 0, 0), 0);
  EXPECT_TRUE(Manager->CloseQuery());
  Run({"load Today", "load Alerts", "load Graph", "back"});
  const size_t mark = World.Log.size();
  Manager->PostMessageToForm(0x40C, 0, 0);
  EXPECT_EQ(Manager->PostMesageAndWait(0x40D, 0, 0), 7);
  // Goes to screens in both stacks, hidden ones included; the loop below checks all three.
  Manager->FieldChanged({"siteName"});
  bool mainCleared = false;
  Manager->OnClearMainInEventFlag = [&] { mainCleared = true; };
  // The expected log shows the order: the forward stack's Graph first, then the back stack from
  // entry 0, so the current screen comes last.
  Manager->ClearInEventFlags();
  EXPECT_EQ(LogSince(mark), (std::vector<std::string>{"Alerts post 40c", "Alerts send 40d", "Graph clear",
                                                       "Today clear", "Alerts clear"}));
  EXPECT_TRUE(mainCleared);
  for (const char* caption : {"Today", "Alerts", "Graph"})
    EXPECT_EQ(Frame(caption)->Fields, std::vector<std::string>{"siteName"}) << caption;
  Manager->HideScreen();
  EXPECT_FALSE(Frame("Alerts")->Visible);
}

TEST_F(WindowManagerTest, DestructionFreesEveryEntry) {
  // Leaves entries in both stacks, Today and Alerts behind and Graph ahead, so that freeing just
  // one stack would fail the check.
  Run({"load Today", "load Alerts", "load Graph", "back"});
  Manager.reset();
  EXPECT_TRUE(World.Live.empty());
}

// Reading an empty stack or an index outside it gives nullptr instead of failing, so callers can
// ask without checking the count first.
TEST(ScreenStack, IndexesOutsideTheStack) {
  TBrindorScreenStack stack;
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Peek(), nullptr);
  EXPECT_EQ(stack.GetObject(0), nullptr);
  auto* entry = new TBrindorScreen(Screen_None, nullptr);
  stack.Push(entry);
  // Writing past the end is ignored: the stack doesn't grow, and entry 0 is unchanged below.
  stack.SetObject(5, nullptr);
  EXPECT_EQ(stack.GetObject(-1), nullptr);
  EXPECT_EQ(stack.GetObject(0), entry);
  stack.ClearStack();
  EXPECT_EQ(stack.Count(), 0);
}

// The first guard sets the flag and a second on the same flag isn't entered. The throw leaves the
// block with both alive, so only their destructors can reset the flag.
TEST(ReentryGuard, ClearsOnException) {
  bool flag = false;
  try {
    TReentryGuard guard(flag);
    ASSERT_TRUE(guard.Entered());
    TReentryGuard inner(flag);
    EXPECT_FALSE(inner.Entered());
    throw std::runtime_error("x");
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(flag);
}

}  // namespace
