#pragma once
// The client's ribbon: a tab bar over pages of captioned groups of tool buttons, with an
// application button and a quick-access bar beside the tabs.
//
// Commands are QActions. A toolbar (TBarToolbar) is a named, captioned list of them kept by a
// bar manager (TBarManager); each screen describes its commands as toolbars of its own
// manager, and the menu tracker copies them into the main window's manager and shows each copy
// as a group of a ribbon tab. Copies reuse the screen's actions, so enabling an action in the
// screen enables its button on the ribbon.

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;
class QHBoxLayout;
class QBoxLayout;

// One button of a toolbar: its action, drawn large (icon above the text) or small, an
// optional drop-down menu (the button then has an arrow part), and a separator before it.
struct TBarItem {
  QPointer<QAction> Action;  // a merged copy may outlive the screen's action by a moment
  bool Large = false;
  bool BeginGroup = false;
  QPointer<QMenu> DropDown;
};

// Tags of a screen's toolbars that the menu tracker reads.
enum : int { BarTagNormal = 0, BarTagEditGroup = 1, BarTagNotMerged = 2 };

class TBarToolbar : public QObject {
  Q_OBJECT
 public:
  TBarToolbar(const QString& Name, const QString& Caption, int Tag, QObject* Parent);

  QString Name() const { return objectName(); }
  QString Caption() const { return fCaption; }
  void SetCaption(const QString& Value);
  int Tag() const { return fTag; }
  void SetTag(int Value) { fTag = Value; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool Value);

  const std::vector<TBarItem>& Items() const { return fItems; }
  void SetItems(std::vector<TBarItem> Items);
  void AddItem(QAction* Action, bool Large = false, bool BeginGroup = false, QMenu* DropDown = nullptr);

 signals:
  void Changed();       // caption or visibility
  void ItemsChanged();

 private:
  QString fCaption;
  int fTag;
  bool fVisible = true;
  std::vector<TBarItem> fItems;
};

// Keeps toolbars in order; owns them.
class TBarManager : public QObject {
  Q_OBJECT
 public:
  explicit TBarManager(QObject* Parent = nullptr);

  TBarToolbar* AddToolbar(const QString& Name, const QString& Caption, int Tag = BarTagNormal);
  void DeleteToolbar(TBarToolbar* Toolbar);
  const std::vector<TBarToolbar*>& Toolbars() const { return fToolbars; }
  TBarToolbar* FindToolbar(const QString& Name) const;
  bool Holds(const TBarToolbar* Toolbar) const;

 private:
  std::vector<TBarToolbar*> fToolbars;
};

// A toolbar shown as a ribbon group: its buttons over its caption. Follows the toolbar's
// caption and visibility; goes when the toolbar goes.
class TRibbonGroup : public QWidget {
  Q_OBJECT
 public:
  TRibbonGroup(TBarToolbar* Toolbar, QWidget* Parent);
  TBarToolbar* Toolbar() const { return fToolbar; }
  QString CaptionText() const;
  // The button of an action in this group, or nullptr.
  QToolButton* ButtonFor(const QAction* Action) const;

 private:
  void Rebuild();
  void Sync();

  QPointer<TBarToolbar> fToolbar;
  QWidget* fButtons = nullptr;
  class QLabel* fCaption = nullptr;
  std::vector<QToolButton*> fButtonList;
};

// One page of the ribbon, with the groups in the order they were added.
class TRibbonTab : public QWidget {
  Q_OBJECT
 public:
  TRibbonTab(const QString& Caption, QWidget* Parent);
  QString Caption() const { return fCaption; }
  TRibbonGroup* AddGroup(TBarToolbar* Toolbar);
  void ClearGroups();
  std::vector<TRibbonGroup*> Groups() const;

 private:
  QString fCaption;
  QHBoxLayout* fLayout = nullptr;
};

class TRibbonBar : public QWidget {
  Q_OBJECT
 public:
  explicit TRibbonBar(QWidget* Parent = nullptr);
  ~TRibbonBar() override;

  // Tabs are added at the end, visible unless hidden later.
  TRibbonTab* AddTab(const QString& Caption);
  void DeleteTab(TRibbonTab* Tab);
  std::vector<TRibbonTab*> Tabs() const;
  TRibbonTab* FindTab(const QString& Caption) const;
  bool Holds(const TRibbonTab* Tab) const;

  void SetTabVisible(TRibbonTab* Tab, bool Visible);
  bool IsTabVisible(const TRibbonTab* Tab) const;
  void SetActiveTab(TRibbonTab* Tab);
  TRibbonTab* ActiveTab() const;
  // Captions of the visible tabs, left to right.
  std::vector<QString> VisibleTabCaptions() const;

  QToolBar* QuickAccessToolbar() const { return fQuickAccess; }
  void SetQuickAccessVisible(bool Visible);
  bool QuickAccessVisible() const { return fQuickAccessVisible; }
  void SetQuickAccessBelow(bool Below);
  bool QuickAccessBelow() const { return fQuickAccessBelow; }

  QToolButton* ApplicationButton() const { return fAppButton; }
  void SetApplicationMenu(QMenu* Menu);
  void SetApplicationButtonVisible(bool Visible);
  bool ApplicationButtonVisible() const { return fAppButtonVisible; }

  void SetMinimized(bool Minimized);
  bool Minimized() const { return fMinimized; }

  QTabBar* TabBar() const { return fTabBar; }

 protected:
  void contextMenuEvent(class QContextMenuEvent* Event) override;

 private:
  int IndexOf(const TRibbonTab* Tab) const;
  void CurrentTabChanged(int Index);
  void PlaceQuickAccess();

  QTabBar* fTabBar = nullptr;
  QStackedWidget* fPages = nullptr;
  QToolBar* fQuickAccess = nullptr;
  QToolButton* fAppButton = nullptr;
  QBoxLayout* fTopRow = nullptr;
  QBoxLayout* fBelowRow = nullptr;
  QWidget* fBelow = nullptr;
  std::vector<TRibbonTab*> fTabs;  // in tab-bar order
  bool fQuickAccessVisible = true;
  bool fQuickAccessBelow = false;
  bool fAppButtonVisible = true;
  bool fMinimized = false;
};
