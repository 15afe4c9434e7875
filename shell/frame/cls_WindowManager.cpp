/*
 * Moves the user between screens by shifting entries between a back stack, whose top is the
 * current screen, and a forward stack. The public navigation commands run their Do... counterparts
 * inside Safely. A step asks the current screen's CloseQuery, hides it, moves entries and shows
 * the new top, and a TOnExit object then tells the view to redraw its buttons. The two drop-down
 * lists hold plain pointers to the same entries, so each move updates them together with the
 * stacks, and the current screen belongs in neither list. A separate table at the end maps screen
 * codes to creators.
 */
#include "cls_WindowManager.h"

#include <algorithm>
#include <exception>
#include <map>

// ---- TBrindorScreen ----

TBrindorScreen::TBrindorScreen(TBrindorScreenCode AScreenCode, std::unique_ptr<IBrindorScreenFrame> Frame)
    : fScreenCode(AScreenCode), fDisplayForm(std::move(Frame)) {
  // A null frame gives an entry without a button; DoLoadScreen turns that case into an error. The
  // caption is copied once here, so a later change of the frame's caption reaches the button only
  // through SetMenuCaption.
  if (fDisplayForm && fScreenCode != Screen_Logon && fScreenCode != Screen_None) {
    fDisplayForm->ShowBreadcrumbs();
    fHasMenuItem = true;
    fMenuCaption = fDisplayForm->Caption();
  }
}

TBrindorScreen::~TBrindorScreen() {
  // The history button goes first (and with it its drop-down line), then the frame.
  fHasMenuItem = false;
  fMenuLink = TMenuLink::None;
  fDisplayForm.reset();
}

void TBrindorScreen::SetMenuCaption(const std::string& Value) {
  // Without a button the caption stays empty, as MenuCaption promises.
  if (fHasMenuItem) fMenuCaption = Value;
}

void TBrindorScreen::ClickHistoryButton() {
  if (OnJumpToScreen) OnJumpToScreen(this);
}

void TBrindorScreen::HideScreen() {
  if (fDisplayForm) fDisplayForm->Hide();
}

// ---- TBrindorScreenStack ----

TBrindorScreen* TBrindorScreenStack::Pop() {
  if (fItems.empty()) return nullptr;
  TBrindorScreen* top = fItems.back();
  fItems.pop_back();
  return top;
}

// Each entry is off the stack before its destructor runs. Pop's nullptr ends the loop, so the
// stack must hold no null entries; the loops in GlobalRefresh and FieldChanged rely on that too.
void TBrindorScreenStack::ClearStack() {
  while (TBrindorScreen* entry = Pop()) delete entry;
}

// An index outside the stack gives nullptr instead of failing. HomeMenuClick relies on this: with
// an empty stack it passes nullptr on, and DoJumpToScreen ignores it.
TBrindorScreen* TBrindorScreenStack::GetObject(int Index) const {
  return Index >= 0 && Index < Count() ? fItems[static_cast<size_t>(Index)] : nullptr;
}

// The entry that was at Index is neither freed nor returned, so the caller must still hold it.
void TBrindorScreenStack::SetObject(int Index, TBrindorScreen* Item) {
  if (Index >= 0 && Index < Count()) fItems[static_cast<size_t>(Index)] = Item;
}

bool TBrindorScreenStack::Contains(const TBrindorScreen* Item) const {
  return Item && std::find(fItems.begin(), fItems.end(), Item) != fItems.end();
}

// ---- TBrindorWindowManager ----

namespace {
// Runs on every way out of a navigation step, so the buttons always match the stacks.
class TOnExit {
 public:
  explicit TOnExit(std::function<void()> Action) : fAction(std::move(Action)) {}
  ~TOnExit() {
    // A destructor that lets an exception out ends the program, so a failure of the action is
    // swallowed here.
    try {
      fAction();
    } catch (...) {
    }
  }

 private:
  std::function<void()> fAction;
};
}  // namespace

TBrindorWindowManager::TBrindorWindowManager(TScreenFactory Factory) : fFactory(std::move(Factory)) {}

// The lines go before the entries they point to. The view is told last, when stacks and lists are
// empty, so it has no freed entry left to read; fView itself is destroyed only after this body.
TBrindorWindowManager::~TBrindorWindowManager() {
  fBackLines.clear();
  fForwardLines.clear();
  ScreenBackStack.ClearStack();
  ScreenForwardStack.ClearStack();
  if (fView) fView->NavigationChanged(*this);
}

void TBrindorWindowManager::SetView(std::unique_ptr<INavigationView> View) {
  fView = std::move(View);
  Changed();
}

void TBrindorWindowManager::Changed() {
  if (fView) fView->NavigationChanged(*this);
}

void TBrindorWindowManager::ReportError(const std::string& Text) {
  if (OnError) OnError(Text);
}

void TBrindorWindowManager::Safely(const std::function<void()>& Work) {
  // A screen's failure while it is hidden, shown or asked ends here, reported; the guard and
  // the buttons are already put right by then.
  try {
    Work();
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("unknown error");
  }
}

// The frame is placed again at each showing, so a display area resized while the frame was hidden
// is picked up.
void TBrindorWindowManager::ShowEntry(TBrindorScreen* Entry) {
  if (!Entry || !Entry->DisplayForm()) return;
  Entry->DisplayForm()->PlaceInDisplay();
  Entry->DisplayForm()->Show();
}

void TBrindorWindowManager::InsertLink(TMenuLink Popup, TBrindorScreen* Entry) {
  if (!Entry) return;
  // Taking the entry out of its old list first keeps it in at most one drop-down, and there only
  // once.
  DeleteLink(Entry);
  auto& lines = Popup == TMenuLink::Back ? fBackLines : fForwardLines;
  // Inserted at the front, because the lists run from the most recently moved entry to the oldest.
  lines.insert(lines.begin(), Entry);
  Entry->fMenuLink = Popup;
}

void TBrindorWindowManager::DeleteLink(TBrindorScreen* Entry) {
  if (!Entry || Entry->fMenuLink == TMenuLink::None) return;
  // fMenuLink names the one list that holds the entry, so it must change only together with that
  // list.
  auto& lines = Entry->fMenuLink == TMenuLink::Back ? fBackLines : fForwardLines;
  lines.erase(std::remove(lines.begin(), lines.end(), Entry), lines.end());
  Entry->fMenuLink = TMenuLink::None;
}

// The lines are unlinked and cleared before ClearStack deletes the entries they point to.
void TBrindorWindowManager::ClearForwardHistory() {
  for (TBrindorScreen* entry : fForwardLines) entry->fMenuLink = TMenuLink::None;
  fForwardLines.clear();
  ScreenForwardStack.ClearStack();
}

void TBrindorWindowManager::LoadScreen(TBrindorScreenCode ScreenCode, const std::string& SelectedReportId) {
  Safely([&] { DoLoadScreen(ScreenCode, SelectedReportId); });
}

void TBrindorWindowManager::DoLoadScreen(TBrindorScreenCode ScreenCode, const std::string& SelectedReportId) {
  TBrindorScreen* current = ScreenBackStack.Peek();
  const TBrindorScreenCode currentCode = current ? current->ScreenCode() : Screen_None;
  // Only the current screen is compared. With List and Detail on the back stack, loading Detail
  // refreshes it, while loading List adds a second List entry on top.
  if (ScreenCode == currentCode) {
    PostMessageToForm(UM_REFRESHDATA, 0, 0);
    return;
  }
  // A screen this build cannot make is refused before anything is left.
  if (ScreenCode == Screen_None || !fFactory.Available || !fFactory.Available(ScreenCode)) {
    ReportError("This screen is not available.");
    return;
  }

  // Placed after the refusals above, which change nothing. From here on each return and each
  // exception updates the view.
  TOnExit onExit([this] { Changed(); });
  if (current) {
    // Asked before anything is moved, so a refusal leaves both stacks and the current screen as
    // they are.
    if (current->DisplayForm() && !current->DisplayForm()->CloseQuery()) return;
    if (current->ScreenCode() == Screen_Logon) {
      // The logon entry is freed instead of hidden, so Back and Home cannot return to it.
      delete ScreenBackStack.Pop();
    } else {
      current->HideScreen();
      InsertLink(TMenuLink::Back, current);
    }
  }
  // A newly opened screen starts a new branch, so the screens ahead of the old position are
  // dropped.
  ClearForwardHistory();

  // Owns the new entry until it is pushed, so a failure at any point below also frees the frame.
  std::unique_ptr<TBrindorScreen> entry;
  std::string error;
  try {
    entry = std::make_unique<TBrindorScreen>(ScreenCode, fFactory.Create(ScreenCode));
    IBrindorScreenFrame* frame = entry->DisplayForm();
    if (!frame) throw std::runtime_error("the screen has no frame");
    frame->SetReportId(SelectedReportId);
    frame->OpenQueries();
    // A frame may decline by not being ready, without throwing; it then gets no toolbars, crumbs
    // or jump handler.
    if (frame->ScreenReady()) {
      entry->OnJumpToScreen = [this](TBrindorScreen* target) { JumpToScreen(target); };
      frame->MergeToolbars();
      if (frame->BreadcrumbsVisible()) {
        // The new entry is not pushed yet, so Peek still gives the screen it was opened from. If
        // that one shows Home and List, a Detail screen gets Home, List, Detail. After a logon
        // there is no screen below, and the trail starts with the new caption alone.
        if (TBrindorScreen* top = ScreenBackStack.Peek(); top && top->DisplayForm())
          for (const std::string& crumb : top->DisplayForm()->Crumbs()) frame->AddCrumb(crumb);
        frame->AddCrumb(frame->Caption());
        frame->SetOnCrumbClick([this](int index) { CrumbClick(index); });
      }
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }

  if (error.empty() && entry->DisplayForm()->ScreenReady()) {
    // From here the stack's raw pointer is the only owner; ClearStack or the logon branch above
    // deletes the entry.
    TBrindorScreen* added = entry.release();
    ScreenBackStack.Push(added);
    ShowEntry(added);
    return;
  }

  // Not opened: the previous screen, when there is one, comes back as it was.
  entry.reset();
  if (TBrindorScreen* previous = ScreenBackStack.Peek()) {
    // The previous screen got its Back line when it was hidden above. It is current again, so the
    // line must go.
    DeleteLink(previous);
    ShowEntry(previous);
  }
  // A frame that was merely not ready leaves the error empty, and the user returns without a
  // message.
  if (!error.empty()) ReportError("The screen could not be opened: " + error);
}

void TBrindorWindowManager::PostMessageToForm(int TheMessage, intptr_t WParam, intptr_t LParam) {
  TBrindorScreen* current = ScreenBackStack.Peek();
  if (current && current->DisplayForm()) current->DisplayForm()->PostScreenMessage(TheMessage, WParam, LParam);
}

intptr_t TBrindorWindowManager::PostMesageAndWait(int TheMessage, intptr_t WParam, intptr_t LParam) {
  TBrindorScreen* current = ScreenBackStack.Peek();
  if (!current || !current->DisplayForm()) return 0;
  return current->DisplayForm()->SendScreenMessage(TheMessage, WParam, LParam);
}

// Hidden screens only get the flag and reload when they are next shown. The current one is already
// visible, so it also gets the message.
void TBrindorWindowManager::GlobalRefresh() {
  for (int i = 0; i < ScreenBackStack.Count(); ++i)
    if (auto* frame = ScreenBackStack.GetObject(i)->DisplayForm()) frame->SetRefreshFlag();
  for (int i = 0; i < ScreenForwardStack.Count(); ++i)
    if (auto* frame = ScreenForwardStack.GetObject(i)->DisplayForm()) frame->SetRefreshFlag();
  PostMessageToForm(UM_REFRESHDATA, 0, 0);
}

void TBrindorWindowManager::FieldChanged(const std::vector<std::string>& Names) {
  for (int i = 0; i < ScreenBackStack.Count(); ++i)
    if (auto* frame = ScreenBackStack.GetObject(i)->DisplayForm()) frame->FieldChanged(Names);
  for (int i = 0; i < ScreenForwardStack.Count(); ++i)
    if (auto* frame = ScreenForwardStack.GetObject(i)->DisplayForm()) frame->FieldChanged(Names);
}

void TBrindorWindowManager::ClearInEventFlags() {
  for (int i = 0; i < ScreenForwardStack.Count(); ++i)
    if (auto* frame = ScreenForwardStack.GetObject(i)->DisplayForm()) frame->ClearInEventFlag();
  for (int i = 0; i < ScreenBackStack.Count(); ++i)
    if (auto* frame = ScreenBackStack.GetObject(i)->DisplayForm()) frame->ClearInEventFlag();
  if (OnClearMainInEventFlag) OnClearMainInEventFlag();
}

// Only the current screen is asked, since the others were asked when navigation left them. With no
// screen, nothing objects.
bool TBrindorWindowManager::CloseQuery() {
  TBrindorScreen* current = ScreenBackStack.Peek();
  return !current || !current->DisplayForm() || current->DisplayForm()->CloseQuery();
}

void TBrindorWindowManager::HideScreen() {
  if (TBrindorScreen* current = ScreenBackStack.Peek()) current->HideScreen();
}

void TBrindorWindowManager::BackMenuClick() {
  Safely([this] { DoBackMenuClick(); });
}

void TBrindorWindowManager::DoBackMenuClick() {
  // A click that arrives while a step is still running, for example from a dialog opened by
  // CloseQuery, returns at once. The guard is declared before onExit and so is released after it:
  // the view is updated while InNavigation() is still true.
  TReentryGuard guard(InEvent);
  if (!guard.Entered()) return;
  if (ScreenBackStack.Count() == 0) return;
  TOnExit onExit([this] { Changed(); });
  // The last screen has nothing behind it, so it is just shown again and never leaves the back
  // stack.
  if (ScreenBackStack.Count() == 1) {
    ShowEntry(ScreenBackStack.Peek());
    return;
  }
  TBrindorScreen* current = ScreenBackStack.Peek();
  if (current->DisplayForm() && !current->DisplayForm()->CloseQuery()) return;
  current->HideScreen();
  // With A and B on the back stack, B moves to the forward stack and gets a Forward line, while A
  // becomes the top, loses its Back line and is shown. Pop does not free, so current stays valid.
  ScreenForwardStack.Push(ScreenBackStack.Pop());
  InsertLink(TMenuLink::Forward, current);
  TBrindorScreen* top = ScreenBackStack.Peek();
  DeleteLink(top);
  ShowEntry(top);
}

void TBrindorWindowManager::ForwardMenuClick() {
  Safely([this] { DoForwardMenuClick(); });
}

// The mirror of DoBackMenuClick, except that an empty back stack is allowed: the next screen is
// then shown without hiding another.
void TBrindorWindowManager::DoForwardMenuClick() {
  TReentryGuard guard(InEvent);
  if (!guard.Entered()) return;
  if (ScreenForwardStack.Count() == 0) return;
  TOnExit onExit([this] { Changed(); });
  TBrindorScreen* current = ScreenBackStack.Peek();
  if (current) {
    if (current->DisplayForm() && !current->DisplayForm()->CloseQuery()) return;
    current->HideScreen();
    InsertLink(TMenuLink::Back, current);
  }
  TBrindorScreen* next = ScreenForwardStack.Pop();
  DeleteLink(next);
  ScreenBackStack.Push(next);
  ShowEntry(next);
}

void TBrindorWindowManager::HomeMenuClick() {
  JumpBackwards = true;
  JumpToScreen(ScreenBackStack.GetObject(0));
}

void TBrindorWindowManager::HistoryPopup(bool FromBackPopup) { JumpBackwards = FromBackPopup; }

void TBrindorWindowManager::CrumbClick(int Index) {
  // The crumb index is used as a position in the back stack. The last position is the current
  // screen and is left out: with three entries, 0 and 1 jump and 2 does nothing.
  if (Index >= 0 && Index < ScreenBackStack.Count() - 1) {
    JumpBackwards = true;
    JumpToScreen(ScreenBackStack.GetObject(Index));
  }
}

void TBrindorWindowManager::JumpToScreen(TBrindorScreen* Target) {
  Safely([this, Target] { DoJumpToScreen(Target); });
}

void TBrindorWindowManager::DoJumpToScreen(TBrindorScreen* Target) {
  TReentryGuard guard(InEvent);
  if (!guard.Entered()) return;
  // The direction is the stack that holds the target, whatever drop-down was opened last.
  const bool backwards = ScreenBackStack.Contains(Target);
  // Contains compares addresses without reading the entry, so a null or already deleted target is
  // ignored here.
  if (!backwards && !ScreenForwardStack.Contains(Target)) return;
  JumpBackwards = backwards;

  TOnExit onExit([this] { Changed(); });
  TBrindorScreen* current = ScreenBackStack.Peek();
  if (current) {
    if (current->DisplayForm() && !current->DisplayForm()->CloseQuery()) return;
    current->HideScreen();
  }
  if (backwards) {
    // Entries move one at a time, so the order survives. From A, B, C back to A: C is moved, then
    // B, leaving C, B on the forward stack with B on top, and B, C as the Forward lines. Each new
    // top loses its Back line as it surfaces.
    while (ScreenBackStack.Count() > 0 && ScreenBackStack.Peek() != Target) {
      TBrindorScreen* left = ScreenBackStack.Pop();
      ScreenForwardStack.Push(left);
      InsertLink(TMenuLink::Forward, left);
      DeleteLink(ScreenBackStack.Peek());
    }
  } else {
    // The way back from that example: jumping to C moves B, then C, onto A. Each top gets its Back
    // line just before it is covered, so the Back lines end as B, A.
    while (ScreenForwardStack.Count() > 0 && ScreenBackStack.Peek() != Target) {
      InsertLink(TMenuLink::Back, ScreenBackStack.Peek());
      TBrindorScreen* next = ScreenForwardStack.Pop();
      DeleteLink(next);
      ScreenBackStack.Push(next);
    }
  }
  // The view matches the stacks before the target is shown; onExit updates it once more
  // afterwards.
  Changed();
  ShowEntry(ScreenBackStack.Peek());
}

// ---- registration table ----

namespace {
std::map<TBrindorScreenCode, TBrindorScreenCreator>& Registry() {
  // Built on first use, so a registration made during static initialisation finds the table ready
  // whatever the order of the source files.
  static std::map<TBrindorScreenCode, TBrindorScreenCreator> table;
  return table;
}
}  // namespace

void RegisterScreen(TBrindorScreenCode Code, TBrindorScreenCreator Creator) {
  if (Code == Screen_None) return;
  // A second registration of a code replaces the first, and an empty creator removes it, so the
  // table never holds a creator that cannot be called.
  if (Creator)
    Registry()[Code] = std::move(Creator);
  else
    Registry().erase(Code);
}

void UnregisterScreen(TBrindorScreenCode Code) { Registry().erase(Code); }

bool IsScreenRegistered(TBrindorScreenCode Code) { return Registry().count(Code) > 0; }

TBrindorScreenBase* CreateRegisteredScreen(TBrindorScreenCode Code, TSessionContext& Session, QWidget* DisplayPanel) {
  // Searched with find, because operator[] would add an empty creator for an unknown code and
  // IsScreenRegistered would then answer true.
  auto it = Registry().find(Code);
  return it == Registry().end() ? nullptr : it->second(Session, DisplayPanel);
}
