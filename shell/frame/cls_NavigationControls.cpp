/*
 * Joins the Qt buttons and history menus to the window manager in both directions. Clicks and menu
 * openings go to the manager through the connections made in Attach, and NavigationChanged reads
 * the manager's state back into the enabled buttons and the menu lines. CreateWindowManager builds
 * the whole: a factory for the screens, the manager, then the controls, which are handed over to
 * the manager. The controls hold the manager as a plain pointer, so Attach must run before a
 * button can do anything.
 */
#include "cls_NavigationControls.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

#include "cls_QtText.h"
#include "fam_BrindorScreenBase.h"

TNavigationControls::TNavigationControls(QAction* ABackMenu, QAction* AForwardMenu, QAction* AHomeMenu,
                                         QMenu* ABackPopup, QMenu* AForwardPopup)
    : fBack(ABackMenu), fForward(AForwardMenu), fHome(AHomeMenu), fBackPopup(ABackPopup), fForwardPopup(AForwardPopup) {}

// The connections' handlers capture this and the buttons may live on, so they are cut here. The
// history lines' handlers capture it too but belong to the popups, so clearing those removes them.
TNavigationControls::~TNavigationControls() {
  for (const auto& connection : fConnections) QObject::disconnect(connection);
  if (fBackPopup) fBackPopup->clear();
  if (fForwardPopup) fForwardPopup->clear();
}

void TNavigationControls::Attach(TBrindorWindowManager* Manager) {
  fManager = Manager;
  if (fBack) fConnections.push_back(QObject::connect(fBack, &QAction::triggered, [this] { fManager->BackMenuClick(); }));
  if (fForward)
    fConnections.push_back(QObject::connect(fForward, &QAction::triggered, [this] { fManager->ForwardMenuClick(); }));
  if (fHome) fConnections.push_back(QObject::connect(fHome, &QAction::triggered, [this] { fManager->HomeMenuClick(); }));
  if (fBackPopup)
    fConnections.push_back(QObject::connect(fBackPopup, &QMenu::aboutToShow, [this] { fManager->HistoryPopup(true); }));
  if (fForwardPopup)
    fConnections.push_back(
        QObject::connect(fForwardPopup, &QMenu::aboutToShow, [this] { fManager->HistoryPopup(false); }));
}

void TNavigationControls::NavigationChanged(TBrindorWindowManager& Manager) {
  if (fBack) fBack->setEnabled(Manager.BackEnabled());
  if (fHome) fHome->setEnabled(Manager.HomeEnabled());
  if (fForward) fForward->setEnabled(Manager.ForwardEnabled());
  FillPopup(fBackPopup, Manager.BackPopupLines(), true);
  FillPopup(fForwardPopup, Manager.ForwardPopupLines(), false);
}

void TNavigationControls::FillPopup(QMenu* Popup, const std::vector<TBrindorScreen*>& Lines, bool Back) {
  if (!Popup) return;
  // A line may be what is being clicked right now: it is taken out, and freed later.
  for (QAction* old : Popup->actions()) {
    Popup->removeAction(old);
    // Actions that belong to another parent are only taken out.
    if (old->parent() == Popup) old->deleteLater();
  }
  for (TBrindorScreen* entry : Lines) {
    QAction* line = Popup->addAction(ToQ(entry->MenuCaption()));
    QObject::connect(line, &QAction::triggered, Popup, [this, entry, Back] {
      if (!fManager) return;
      // Only an entry that still has this line is jumped to.
      const auto& current = Back ? fManager->BackPopupLines() : fManager->ForwardPopupLines();
      // The entry may have gone since the menu was filled, so its address is only compared until
      // it is found.
      if (std::find(current.begin(), current.end(), entry) != current.end()) entry->ClickHistoryButton();
    });
  }
}

std::unique_ptr<TBrindorWindowManager> CreateWindowManager(TSessionSource Session, QWidget* ADisplayPanel,
                                                           QAction* ABackMenu, QAction* AForwardMenu,
                                                           QAction* AHomeMenu, QMenu* ABackPopup,
                                                           QMenu* AForwardPopup) {
  // The factory outlives this call and perhaps the panel, so it keeps a QPointer that turns null
  // with the panel.
  QPointer<QWidget> panel(ADisplayPanel);
  TScreenFactory factory;
  factory.Available = [](TBrindorScreenCode code) { return IsScreenRegistered(code); };
  factory.Create = [panel, source = std::move(Session)](TBrindorScreenCode code) {
    TSessionContext* session = source ? source() : nullptr;
    if (!session) throw std::logic_error("no session is open yet");
    TBrindorScreenBase* frame = CreateRegisteredScreen(code, *session, panel);
    // The panel is made the parent even when the registered maker chose another one.
    if (frame && panel && frame->parentWidget() != panel) frame->setParent(panel);
    return std::unique_ptr<IBrindorScreenFrame>(frame);
  };
  auto manager = std::make_unique<TBrindorWindowManager>(std::move(factory));
  auto controls = std::make_unique<TNavigationControls>(ABackMenu, AForwardMenu, AHomeMenu, ABackPopup, AForwardPopup);
  controls->Attach(manager.get());
  manager->SetView(std::move(controls));
  return manager;
}
