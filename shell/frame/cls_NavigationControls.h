#pragma once
// The Qt side of navigation: the Back, Forward and Home buttons and the two history
// drop-downs drive the window manager, and show its state after every step.

#include <QPointer>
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

// The window manager of the main window: screens come from the registration table with
// ADisplayPanel as their parent; the buttons and drop-downs are taken over.
std::unique_ptr<TBrindorWindowManager> CreateWindowManager(QWidget* ADisplayPanel, QAction* ABackMenu,
                                                           QAction* AForwardMenu, QAction* AHomeMenu,
                                                           QMenu* ABackPopup, QMenu* AForwardPopup);
