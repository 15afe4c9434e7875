#pragma once
// The client's ribbon: a tab bar over pages of captioned groups of tool buttons, with an
// application button and a quick-access bar beside the tabs.
//
// When the window is too narrow for a tab's groups, the smaller groups fold first into one
// drop-down button each that lists their commands, so the big ones stay open longest and no
// label is ever cut short. A minimised ribbon shows only its tabs; a click on one shows the page
// over the screen until a command runs or the user goes elsewhere. Alt or F10 moves the keyboard
// to the tabs, as a menu bar would.
//
// Commands are QActions. A toolbar (TBarToolbar) is a named, captioned list of them kept by a
// bar manager (TBarManager); each screen describes its commands as toolbars of its own
// manager, and the menu tracker copies them into the main window's manager and shows each copy
// as a group of a ribbon tab. Copies reuse the screen's actions, so enabling an action in the
// screen enables its button on the ribbon.

#include <QAction>
#include <QComboBox>
#include <QStringList>
#include <QWidgetAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;
class QStackedWidget;
class QTabBar;
class QToolBar;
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
  void Changed();  // caption or visibility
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

// Every button of the ribbon. Enter runs it as Space does (or opens its menu when the menu is
// all it has), Down opens its drop-down, and it says so just before its command runs, so that a
// page shown over the screen can go first and leave the keyboard to whatever the command opens.
class TRibbonButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TRibbonButton(QWidget* Parent);

 signals:
  void AboutToRun();

 protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* Event) override;
};

// A toolbar shown as a ribbon group: its buttons over its caption, or folded into one button
// named by the caption whose menu lists the same commands. Follows the toolbar's caption and
// visibility; goes when the toolbar goes.
class TRibbonGroup : public QWidget {
  Q_OBJECT
 public:
  TRibbonGroup(TBarToolbar* Toolbar, QWidget* Parent);
  TBarToolbar* Toolbar() const { return fToolbar; }
  QString CaptionText() const;
  // The button of an action in this group, or nullptr. It is hidden while the group is folded.
  QToolButton* ButtonFor(const QAction* Action) const;

  bool Collapsed() const { return fCollapsed; }
  void SetCollapsed(bool Value);
  QToolButton* CollapsedButton() const { return fCollapsedButton; }
  QMenu* CollapsedMenu() const { return fCollapsedMenu; }
  // Widths the group needs open and folded; the tab chooses between them.
  int ExpandedWidth() const;
  int CollapsedWidth() const;
  // The first control that takes the keyboard, or nullptr.
  QWidget* FirstFocusable() const;
  // A group can always fold, so it never holds the window wider than its folded button.
  QSize minimumSizeHint() const override;

 signals:
  void WidthsChanged();
  void AboutToRun();

 private:
  void Rebuild();
  void RebuildMenu();
  void Sync();
  void MenuAboutToShow();
  int Frame() const;
  TRibbonButton* NewButton(QWidget* Parent);

  QPointer<TBarToolbar> fToolbar;
  QWidget* fFull = nullptr;  // the buttons over the caption
  QWidget* fButtons = nullptr;
  class QLabel* fCaption = nullptr;
  class QFrame* fLine = nullptr;
  TRibbonButton* fCollapsedButton = nullptr;
  QMenu* fCollapsedMenu = nullptr;
  std::vector<QToolButton*> fButtonList;
  bool fCollapsed = false;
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
  // Folds groups until the rest fit the page's width: the narrowest first, and of two as
  // wide the one further right; the others open again.
  void ArrangeGroups();
  // The first control of the page that takes the keyboard, or nullptr.
  QWidget* FirstFocusable() const;

 signals:
  void AboutToRun();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  QString fCaption;
  QHBoxLayout* fLayout = nullptr;
  bool fArranging = false;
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

  // Minimised, the pages are shown only on demand, over the screen (see ShowPopup).
  void SetMinimized(bool Minimized);
  bool Minimized() const { return fMinimized; }
  // The active page of the minimised ribbon over the screen, until a command runs, the user
  // clicks elsewhere or presses Escape. Keyboard puts the focus on the page's first control.
  void ShowPopup(bool Keyboard = false);
  void HidePopup();
  bool PopupVisible() const;
  QWidget* Popup() const;

  // Alt or F10: the keyboard goes to the tabs (from there Left reaches the application button),
  // and back where it was when pressed again or on Escape.
  void EnterKeyboardMode();
  void LeaveKeyboardMode();

  QTabBar* TabBar() const { return fTabBar; }

 protected:
  void contextMenuEvent(class QContextMenuEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(class QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  friend class TRibbonPopup;
  int IndexOf(const TRibbonTab* Tab) const;
  void CurrentTabChanged(int Index);
  void PlaceQuickAccess();
  void TabClicked(int Index);
  bool OwnsWidget(const QWidget* Widget) const;
  bool HandleTabBarKey(class QKeyEvent* Event);
  bool HandleAppButtonKey(class QKeyEvent* Event);
  void FocusActivePage();
  void CommandAboutToRun();
  void PlacePopup();

  QTabBar* fTabBar = nullptr;
  QStackedWidget* fPages = nullptr;
  QToolBar* fQuickAccess = nullptr;
  TRibbonButton* fAppButton = nullptr;
  QWidget* fTop = nullptr;
  class TRibbonPopup* fPopup = nullptr;
  QPointer<QWidget> fFocusBefore;  // where Alt or F10 took the keyboard from
  QBoxLayout* fTopRow = nullptr;
  QBoxLayout* fBelowRow = nullptr;
  QWidget* fBelow = nullptr;
  std::vector<TRibbonTab*> fTabs;  // in tab-bar order
  bool fQuickAccessVisible = true;
  bool fQuickAccessBelow = false;
  bool fAppButtonVisible = true;
  bool fMinimized = false;
  bool fAltArmed = false;  // Alt is down and nothing else has happened since
};

// A check box as a toolbar item: a checkable action that every group or menu showing it shows
// as a check box of its own, all following the action's checked state both ways.
class TBarCheckAction : public QWidgetAction {
  Q_OBJECT
 public:
  TBarCheckAction(const QString& Caption, QObject* Parent);
  ~TBarCheckAction() override;
  const std::vector<QCheckBox*>& CheckBoxes() const { return fBoxes; }

 protected:
  QWidget* createWidget(QWidget* Parent) override;
  void deleteWidget(QWidget* Widget) override;

 private:
  std::vector<QCheckBox*> fBoxes;
};

// A drop-down list as a toolbar item: every group or menu that shows it gets a box of its own,
// all showing the same value. Choosing an entry in any of them emits Picked; setting the value
// from the program does not.
class TBarComboAction : public QWidgetAction {
  Q_OBJECT
 public:
  TBarComboAction(const QString& Caption, const QStringList& Items, QObject* Parent);
  ~TBarComboAction() override;
  QStringList Items() const { return fItems; }
  QString CurrentText() const { return fText; }
  void SetCurrentText(const QString& Value);
  // As the user choosing Value.
  void Pick(const QString& Value);
  const std::vector<QComboBox*>& Combos() const { return fCombos; }

 signals:
  void Picked(const QString& Value);

 protected:
  QWidget* createWidget(QWidget* Parent) override;
  void deleteWidget(QWidget* Widget) override;

 private:
  void Show(QComboBox* Combo) const;
  QStringList fItems;
  QString fText;
  std::vector<QComboBox*> fCombos;
};
