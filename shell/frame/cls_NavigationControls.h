#pragma once
// The Qt side of navigation: the Back, Forward and Home buttons and the two history
// drop-downs drive the window manager, and show its state after every step.

#include <QPointer>
#include <functional>
#include <memory>

#include "cls_WindowManager.h"

class QAction;
class QMenu;
class QWidget;

class TNavigationControls : public INavigationView {
 public:
  TNavigationControls(QAction* ABackMenu, QAction* AForwardMenu, QAction* AHomeMenu, QMenu* ABackPopup,
                      QMenu* AForwardPopup);
  ~TNavigationControls() override;

  // Takes over the buttons' clicks and the drop-downs' opening for Manager.
  void Attach(TBrindorWindowManager* Manager);
  void NavigationChanged(TBrindorWindowManager& Manager) override;

 private:
  void FillPopup(QMenu* Popup, const std::vector<TBrindorScreen*>& Lines, bool Back);

  QPointer<QAction> fBack, fForward, fHome;
  QPointer<QMenu> fBackPopup, fForwardPopup;
  TBrindorWindowManager* fManager = nullptr;
  std::vector<QMetaObject::Connection> fConnections;
};

// The session screens are made in. Asked for at each screen: the session holds the window
// manager, so it is complete only once the manager exists.
using TSessionSource = std::function<TSessionContext*()>;

// The window manager of the main window: screens come from the registration table, made in
// the session with ADisplayPanel as their parent; the buttons and drop-downs are taken over.
std::unique_ptr<TBrindorWindowManager> CreateWindowManager(TSessionSource Session, QWidget* ADisplayPanel,
                                                           QAction* ABackMenu, QAction* AForwardMenu,
                                                           QAction* AHomeMenu, QMenu* ABackPopup,
                                                           QMenu* AForwardPopup);
