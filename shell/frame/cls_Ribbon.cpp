/*
 * Builds a ribbon from toolbars that hold actions but no widgets. A TBarToolbar announces its
 * changes, the TRibbonGroup showing it rebuilds or relabels itself, and the TRibbonTab around the
 * group then decides anew which groups fold into a single button. TRibbonBar holds the tabs, keeps
 * tab bar and page stack in step, and moves the pages into a popup when minimised. AboutToRun
 * travels the other way, from button or menu through group and tab to the bar, which closes the
 * popup and gives the keyboard back.
 */
#include "cls_Ribbon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

// ---- TBarToolbar ----

TBarToolbar::TBarToolbar(const QString& Name, const QString& Caption, int Tag, QObject* Parent)
    : QObject(Parent), fCaption(Caption), fTag(Tag) {
  setObjectName(Name);
}

void TBarToolbar::SetCaption(const QString& Value) {
  if (Value == fCaption) return;
  fCaption = Value;
  emit Changed();
}

void TBarToolbar::SetVisible(bool Value) {
  if (Value == fVisible) return;
  fVisible = Value;
  emit Changed();
}

void TBarToolbar::SetItems(std::vector<TBarItem> Items) {
  fItems = std::move(Items);
  emit ItemsChanged();
}

void TBarToolbar::AddItem(QAction* Action, bool Large, bool BeginGroup, QMenu* DropDown) {
  fItems.push_back(TBarItem{Action, Large, BeginGroup, DropDown});
  emit ItemsChanged();
}

// ---- TBarManager ----

TBarManager::TBarManager(QObject* Parent) : QObject(Parent) {}

TBarToolbar* TBarManager::AddToolbar(const QString& Name, const QString& Caption, int Tag) {
  auto* toolbar = new TBarToolbar(Name, Caption, Tag, this);
  fToolbars.push_back(toolbar);
  // A toolbar may be deleted directly instead of through DeleteToolbar. The handler then takes it
  // off the list, using the pointer as an address to compare and nothing more.
  connect(toolbar, &QObject::destroyed, this, [this, toolbar] {
    fToolbars.erase(std::remove(fToolbars.begin(), fToolbars.end(), toolbar), fToolbars.end());
  });
  return toolbar;
}

void TBarManager::DeleteToolbar(TBarToolbar* Toolbar) {
  if (!Holds(Toolbar)) return;
  fToolbars.erase(std::remove(fToolbars.begin(), fToolbars.end(), Toolbar), fToolbars.end());
  delete Toolbar;
}

TBarToolbar* TBarManager::FindToolbar(const QString& Name) const {
  for (TBarToolbar* toolbar : fToolbars)
    if (toolbar->Name() == Name) return toolbar;
  return nullptr;
}

bool TBarManager::Holds(const TBarToolbar* Toolbar) const {
  return Toolbar && std::find(fToolbars.begin(), fToolbars.end(), Toolbar) != fToolbars.end();
}

// ---- TRibbonButton ----

TRibbonButton::TRibbonButton(QWidget* Parent) : QToolButton(Parent) {
  setAutoRaise(true);
  // Reached with the keyboard but not focused by a click, so the control the user was working in
  // keeps the keyboard when a command is clicked.
  setFocusPolicy(Qt::TabFocus);
}

void TRibbonButton::nextCheckState() {
  // Called on a click just before the default action triggers.
  emit AboutToRun();
  QToolButton::nextCheckState();
}

// Return, Enter and Down work as in a menu: the first two run the command, or open the menu when
// there is nothing to run, and Down opens a menu if there is one. With a modifier held the key
// goes to QToolButton. The keypad flag is masked out because the keypad's Enter carries it.
void TRibbonButton::keyPressEvent(QKeyEvent* Event) {
  const bool plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  const bool menuOnly = menu() && (popupMode() == QToolButton::InstantPopup || !defaultAction());
  if (plain && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
    Event->accept();
    if (!isEnabled()) return;
    if (menuOnly)
      showMenu();
    else
      click();
    return;
  }
  if (plain && Event->key() == Qt::Key_Down && menu() && isEnabled()) {
    Event->accept();
    showMenu();
    return;
  }
  QToolButton::keyPressEvent(Event);
}

// ---- TRibbonGroup ----

TRibbonGroup::TRibbonGroup(TBarToolbar* Toolbar, QWidget* Parent) : QWidget(Parent), fToolbar(Toolbar) {
  setObjectName(Toolbar ? Toolbar->Name() : QString());
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);

  fFull = new QWidget(this);
  auto* column = new QVBoxLayout(fFull);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  fButtons = new QWidget(fFull);
  auto* buttons = new QHBoxLayout(fButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(1);
  fCaption = new QLabel(fFull);
  fCaption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  fCaption->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(fButtons, 1);
  column->addWidget(fCaption);
  outer->addWidget(fFull);

  fCollapsedButton = NewButton(this);
  fCollapsedButton->setObjectName(objectName() + "Collapsed");
  fCollapsedButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  fCollapsedButton->setIconSize(QSize(32, 32));
  fCollapsedButton->setPopupMode(QToolButton::InstantPopup);
  fCollapsedButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  fCollapsedMenu = new QMenu(this);
  fCollapsedMenu->setObjectName(objectName() + "Menu");
  fCollapsedButton->setMenu(fCollapsedMenu);
  fCollapsedButton->hide();
  outer->addWidget(fCollapsedButton);
  // Menu commands say so only after they ran; a page over the screen still has to go then.
  connect(fCollapsedMenu, &QMenu::triggered, this, [this](QAction* Action) {
    if (!Action->menu()) emit AboutToRun();
  });
  connect(fCollapsedMenu, &QMenu::aboutToShow, this, &TRibbonGroup::MenuAboutToShow);

  fLine = new QFrame(this);
  fLine->setFrameShape(QFrame::VLine);
  fLine->setFrameShadow(QFrame::Sunken);
  outer->addWidget(fLine);
  if (Toolbar) {
    connect(Toolbar, &TBarToolbar::Changed, this, &TRibbonGroup::Sync);
    connect(Toolbar, &TBarToolbar::ItemsChanged, this, &TRibbonGroup::Rebuild);
    // The group follows its toolbar out, but later, from the event loop, so it isn't deleted in
    // the middle of the toolbar's own signal.
    connect(Toolbar, &QObject::destroyed, this, &QObject::deleteLater);
  }
  Rebuild();
  Sync();
}

QString TRibbonGroup::CaptionText() const { return fCaption->text(); }

QToolButton* TRibbonGroup::ButtonFor(const QAction* Action) const {
  for (QToolButton* button : fButtonList)
    if (button->defaultAction() == Action) return button;
  return nullptr;
}

TRibbonButton* TRibbonGroup::NewButton(QWidget* Parent) {
  auto* button = new TRibbonButton(Parent);
  connect(button, &TRibbonButton::AboutToRun, this, &TRibbonGroup::AboutToRun);
  return button;
}

void TRibbonGroup::SetCollapsed(bool Value) {
  if (Value == fCollapsed) return;
  // The keyboard stays in the group when it folds or opens under it.
  const bool hadFocus = isAncestorOf(QApplication::focusWidget());
  fCollapsed = Value;
  fFull->setVisible(!Value);
  fCollapsedButton->setVisible(Value);
  if (hadFocus && Value) fCollapsedButton->setFocus(Qt::OtherFocusReason);
  updateGeometry();
}

// What a group needs besides its face: margins of 2 and 2, one spacing of 2 between face and line,
// and the line itself. One spacing is enough because the hidden face takes no room.
int TRibbonGroup::Frame() const {
  const QMargins margins = layout()->contentsMargins();
  return margins.left() + margins.right() + layout()->spacing() + fLine->sizeHint().width();
}

// Both widths come from size hints, which don't depend on which face is showing, so ArrangeGroups
// can compare them without folding the group first.
int TRibbonGroup::ExpandedWidth() const { return Frame() + fFull->sizeHint().width(); }

int TRibbonGroup::CollapsedWidth() const { return Frame() + fCollapsedButton->sizeHint().width(); }

// Reports the folded width as the minimum, so the window can be made narrower than the open groups
// and ArrangeGroups gets its chance to fold them.
QSize TRibbonGroup::minimumSizeHint() const { return QSize(CollapsedWidth(), QWidget::minimumSizeHint().height()); }

QWidget* TRibbonGroup::FirstFocusable() const {
  if (fCollapsed) return fCollapsedButton->isEnabled() ? fCollapsedButton : nullptr;
  for (QToolButton* button : fButtonList)
    if (button->isEnabled()) return button;
  return nullptr;
}

// Empties the button row and fills it again from the toolbar's items. Large buttons stand alone,
// small ones and controls stack in columns of up to three, and items whose action is null are
// passed over. The menu of the collapsed button is rebuilt from the same items, and WidthsChanged
// lets the tab fold again.
void TRibbonGroup::Rebuild() {
  auto* layout = static_cast<QHBoxLayout*>(fButtons->layout());
  // takeAt hands over ownership, so each item is deleted here along with its widget. Small columns
  // are nested layouts and need their own pass, because deleting a layout leaves its widgets
  // alive.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget()) delete w;
        delete inner;
      }
    }
    delete item;
  }
  fButtonList.clear();
  if (fToolbar) {
    QVBoxLayout* smallColumn = nullptr;
    int smallCount = 0;
    for (const TBarItem& item : fToolbar->Items()) {
      if (!item.Action) continue;
      if (item.BeginGroup && layout->count() > 0) {
        auto* line = new QFrame(fButtons);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line);
        smallColumn = nullptr;
      }
      // A widget item (a drop-down list, say) shows its own control in a small row.
      if (auto* widgetAction = qobject_cast<QWidgetAction*>(item.Action.data())) {
        // An action that supplies no control falls through and gets an ordinary button.
        if (QWidget* control = widgetAction->requestWidget(fButtons)) {
          // Seven small items in a row make columns of 3, 3 and 1. A null column counts as full
          // whatever smallCount says, which is why closing a column doesn't reset the count.
          if (!smallColumn || smallCount == 3) {
            smallColumn = new QVBoxLayout;
            smallColumn->setContentsMargins(0, 0, 0, 0);
            smallColumn->setSpacing(0);
            layout->addLayout(smallColumn);
            smallCount = 0;
          }
          control->setEnabled(widgetAction->isEnabled());
          smallColumn->addWidget(control);
          ++smallCount;
          continue;
        }
      }
      TRibbonButton* button = NewButton(fButtons);
      button->setDefaultAction(item.Action);
      if (item.DropDown) {
        button->setMenu(item.DropDown);
        button->setPopupMode(QToolButton::MenuButtonPopup);
      }
      fButtonList.push_back(button);
      if (item.Large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        layout->addWidget(button);
        smallColumn = nullptr;
      } else {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(16, 16));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (!smallColumn || smallCount == 3) {
          smallColumn = new QVBoxLayout;
          smallColumn->setContentsMargins(0, 0, 0, 0);
          smallColumn->setSpacing(0);
          layout->addLayout(smallColumn);
          smallCount = 0;
        }
        smallColumn->addWidget(button);
        ++smallCount;
      }
    }
    // Small columns hang from the top like the large buttons' icons.
    for (int i = 0; i < layout->count(); ++i)
      if (auto* l = qobject_cast<QVBoxLayout*>(layout->itemAt(i)->layout())) l->addStretch(1);
  }
  RebuildMenu();
  emit WidthsChanged();
}

void TRibbonGroup::RebuildMenu() {
  fCollapsedMenu->clear();  // deletes the entries made here; the commands' actions are only taken out
  QIcon icon;
  if (fToolbar)
    for (const TBarItem& item : fToolbar->Items()) {
      if (!item.Action) continue;
      if (icon.isNull()) icon = item.Action->icon();
      if (item.BeginGroup && !fCollapsedMenu->isEmpty()) fCollapsedMenu->addSeparator();
      // The command itself, so its text, state and shortcut are the button's.
      fCollapsedMenu->addAction(item.Action);
      if (item.DropDown) {
        // A menu entry cannot both run and open, so a split button's list follows as its own entry.
        QString text = item.DropDown->title();
        if (text.isEmpty()) text = tr("%1 List").arg(item.Action->text());
        QAction* list = fCollapsedMenu->addAction(text);
        list->setMenu(item.DropDown);
        // Keeps the command with its list entry, for MenuAboutToShow to look up.
        list->setData(QVariant::fromValue(static_cast<QObject*>(item.Action.data())));
      }
    }
  fCollapsedButton->setIcon(icon);
}

// The list entry is an action of its own and doesn't follow the command's enabled state, so the
// state is copied each time the menu is about to open. Entries without a menu are the commands
// themselves and need nothing.
void TRibbonGroup::MenuAboutToShow() {
  // A split button's list is there when its command is.
  for (QAction* entry : fCollapsedMenu->actions())
    if (entry->menu())
      if (auto* command = qobject_cast<QAction*>(entry->data().value<QObject*>()))
        entry->setEnabled(command->isEnabled());
}

// Copies caption and visibility to wherever they show. A missing toolbar gives an empty caption
// and a hidden group. WidthsChanged goes out in any case, because a longer caption or a group
// coming or going changes what fits.
void TRibbonGroup::Sync() {
  const QString caption = fToolbar ? fToolbar->Caption() : QString();
  fCaption->setText(caption);
  fCollapsedButton->setText(caption);
  fCollapsedButton->setToolTip(caption);
  fCollapsedButton->setAccessibleName(caption);
  fCollapsedMenu->setTitle(caption);
  setAccessibleName(caption);
  setVisible(fToolbar && fToolbar->Visible());
  emit WidthsChanged();
}

// ---- TRibbonTab ----

TRibbonTab::TRibbonTab(const QString& Caption, QWidget* Parent) : QWidget(Parent), fCaption(Caption) {
  setAccessibleName(Caption);
  fLayout = new QHBoxLayout(this);
  fLayout->setContentsMargins(2, 2, 2, 2);
  fLayout->setSpacing(0);
  fLayout->addStretch(1);
}

TRibbonGroup* TRibbonTab::AddGroup(TBarToolbar* Toolbar) {
  auto* group = new TRibbonGroup(Toolbar, this);
  // The stretch stays last and pushes the groups left: with two groups and the stretch the count
  // is 3, so the new group goes in at index 2.
  fLayout->insertWidget(fLayout->count() - 1, group);
  connect(group, &TRibbonGroup::AboutToRun, this, &TRibbonTab::AboutToRun);
  connect(group, &TRibbonGroup::WidthsChanged, this, &TRibbonTab::ArrangeGroups);
  // The group's constructor sent WidthsChanged before anyone was connected, so the first folding
  // is asked for here.
  ArrangeGroups();
  return group;
}

void TRibbonTab::ClearGroups() {
  for (TRibbonGroup* group : Groups()) delete group;
}

// Read from the layout, so the order is left to right and a deleted group drops out by itself; the
// stretch has no widget and is skipped.
std::vector<TRibbonGroup*> TRibbonTab::Groups() const {
  std::vector<TRibbonGroup*> groups;
  for (int i = 0; i < fLayout->count(); ++i)
    if (auto* group = qobject_cast<TRibbonGroup*>(fLayout->itemAt(i)->widget())) groups.push_back(group);
  return groups;
}

void TRibbonTab::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  ArrangeGroups();
}

// Decides from scratch which groups fold, so groups also open again when there is room. It adds up
// the open widths, marks folds until the rest fits, and then applies just the differences. The
// flag turns away calls that arrive while that is going on.
void TRibbonTab::ArrangeGroups() {
  if (fArranging) return;
  fArranging = true;
  std::vector<TRibbonGroup*> shown;
  // isHidden asks whether the group itself was hidden; isVisible would be false for each group on
  // a page that isn't showing.
  for (TRibbonGroup* group : Groups())
    if (!group->isHidden()) shown.push_back(group);
  const QMargins margins = fLayout->contentsMargins();
  const int spacing = std::max(0, fLayout->spacing());
  const int available =
      width() - margins.left() - margins.right() - spacing * std::max(0, static_cast<int>(shown.size()) - 1);
  int needed = 0;
  for (TRibbonGroup* group : shown) needed += group->ExpandedWidth();
  // The narrowest fold first: the big groups hold the commands used most and stay open longest.
  // Of two as wide, the one further right folds first.
  std::vector<size_t> order(shown.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&shown](size_t a, size_t b) {
    const int wa = shown[a]->ExpandedWidth(), wb = shown[b]->ExpandedWidth();
    return wa != wb ? wa < wb : a > b;
  });
  std::vector<bool> fold(shown.size(), false);
  // With 500 available, open widths of 300, 120 and 200 and folded widths of 60, 620 is needed.
  // The 120 folds first and leaves 560, the 200 next and leaves 420, and the 300 stays open. If
  // all are folded and it still doesn't fit, the loop simply ends.
  for (size_t index : order) {
    if (needed <= available) break;
    fold[index] = true;
    needed -= shown[index]->ExpandedWidth() - shown[index]->CollapsedWidth();
  }
  bool changed = false;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i]->Collapsed() != fold[i]) {
      shown[i]->SetCollapsed(fold[i]);
      changed = true;
    }
  // Laid out at once, so no group is ever drawn squeezed between a resize and the next pass.
  if (changed) fLayout->activate();
  fArranging = false;
}

QWidget* TRibbonTab::FirstFocusable() const {
  for (TRibbonGroup* group : Groups())
    if (!group->isHidden())
      if (QWidget* first = group->FirstFocusable()) return first;
  return nullptr;
}

// ---- TRibbonPopup ----

// The minimised ribbon's page over the screen. A popup, so a click elsewhere or Escape closes it
// as it closes a menu.
class TRibbonPopup : public QFrame {
 public:
  explicit TRibbonPopup(TRibbonBar* Ribbon) : QFrame(Ribbon, Qt::Popup), fRibbon(Ribbon) {
    setObjectName("RibbonPopup");
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }

 protected:
  void mousePressEvent(QMouseEvent* Event) override {
    // A click on a tab only closes the page (it is not passed on to the tab bar); on another tab
    // than the one shown, that tab's page comes up next. Elsewhere the click goes on to what is
    // under it, as after a menu.
    int index = -1;
    if (!rect().contains(Event->position().toPoint())) {
      QTabBar* tabs = fRibbon->fTabBar;
      const QPoint at = tabs->mapFromGlobal(Event->globalPosition().toPoint());
      if (tabs->rect().contains(at)) index = tabs->tabAt(at);
    }
    // Set before the base handler closes the popup, since Qt looks at this attribute to decide
    // whether the closing press is replayed underneath. ShowPopup clears it again.
    setAttribute(Qt::WA_NoMouseReplay, index >= 0);
    QFrame::mousePressEvent(Event);
    if (index >= 0 && index != fRibbon->fTabBar->currentIndex()) {
      QPointer<TRibbonBar> ribbon = fRibbon;
      // Queued, so that the press has closed the popup completely before the next page opens. By
      // then the ribbon may be gone, no longer minimised or without that tab, so the handler
      // checks again.
      QMetaObject::invokeMethod(
          ribbon,
          [ribbon, index] {
            if (!ribbon || !ribbon->fMinimized || !ribbon->fTabBar->isTabVisible(index)) return;
            ribbon->fTabBar->setCurrentIndex(index);
            ribbon->ShowPopup();
          },
          Qt::QueuedConnection);
    }
  }

 private:
  TRibbonBar* fRibbon;
};

// ---- TRibbonBar ----

TRibbonBar::TRibbonBar(QWidget* Parent) : QWidget(Parent) {
  setObjectName("RibbonBar");
  setAccessibleName(tr("Ribbon"));
  // As high as its rows, never more: minimised, the screen gets the room.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  fTop = new QWidget(this);
  fTopRow = new QHBoxLayout(fTop);
  fTopRow->setContentsMargins(2, 2, 2, 0);
  fTopRow->setSpacing(4);
  fAppButton = new TRibbonButton(fTop);
  fAppButton->setAutoRaise(false);
  fAppButton->setObjectName("ApplicationButton");
  fAppButton->setText(tr("File"));
  fAppButton->setAccessibleName(tr("Application Menu"));
  fAppButton->setPopupMode(QToolButton::InstantPopup);
  fAppButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  fQuickAccess = new QToolBar(fTop);
  fQuickAccess->setObjectName("QuickAccessToolbar");
  fQuickAccess->setWindowTitle(tr("Quick Access Toolbar"));
  fQuickAccess->setAccessibleName(tr("Quick Access Toolbar"));
  fQuickAccess->setIconSize(QSize(16, 16));
  fQuickAccess->setToolButtonStyle(Qt::ToolButtonIconOnly);
  fTabBar = new QTabBar(fTop);
  fTabBar->setObjectName("RibbonTabs");
  fTabBar->setAccessibleName(tr("Ribbon Tabs"));
  fTabBar->setDrawBase(false);
  fTabBar->setExpanding(false);
  fTopRow->addWidget(fAppButton);
  fTopRow->addWidget(fQuickAccess);
  // The tab bar takes the rest of the row, so tabs shown later never end up behind scroll
  // arrows; with expanding off they keep their natural width at the left.
  fTopRow->addWidget(fTabBar, 1);
  layout->addWidget(fTop);

  fPages = new QStackedWidget(this);
  fPages->setObjectName("RibbonPages");
  fPages->setFrameShape(QFrame::StyledPanel);
  fPages->addWidget(new QWidget(fPages));  // shown while no tab is
  fPages->setFixedHeight(96);
  layout->addWidget(fPages);

  fBelow = new QWidget(this);
  fBelowRow = new QHBoxLayout(fBelow);
  fBelowRow->setContentsMargins(2, 0, 2, 0);
  fBelowRow->addStretch(1);
  fBelow->hide();
  layout->addWidget(fBelow);

  fPopup = new TRibbonPopup(this);

  connect(fTabBar, &QTabBar::currentChanged, this, &TRibbonBar::CurrentTabChanged);
  // Alt and F10 are seen whichever control of the window has the keyboard, as a menu bar sees them.
  qApp->installEventFilter(this);
}

TRibbonBar::~TRibbonBar() {
  // Before the popup and the tabs go with the children.
  qApp->removeEventFilter(this);
}

// The index holds for fTabs and for the tab bar alike; AddTab and DeleteTab change both together.
// The page stack is one ahead because of its empty first page, so pages are looked up by widget
// instead.
int TRibbonBar::IndexOf(const TRibbonTab* Tab) const {
  auto it = std::find(fTabs.begin(), fTabs.end(), Tab);
  return it == fTabs.end() ? -1 : static_cast<int>(it - fTabs.begin());
}

TRibbonTab* TRibbonBar::AddTab(const QString& Caption) {
  auto* tab = new TRibbonTab(Caption, fPages);
  fPages->addWidget(tab);
  fTabs.push_back(tab);
  connect(tab, &TRibbonTab::AboutToRun, this, &TRibbonBar::CommandAboutToRun);
  // The first tab added becomes current and would signal on its own. Blocked, the update runs once
  // for each added tab, by the call below.
  const QSignalBlocker block(fTabBar);
  fTabBar->addTab(Caption);
  CurrentTabChanged(fTabBar->currentIndex());
  return tab;
}

// Takes the tab out of the list, the bar and the stack, and deletes it last. The bar's signal is
// blocked because a new current tab would otherwise be handled before the page is out of the
// stack. Null or an unknown tab is ignored.
void TRibbonBar::DeleteTab(TRibbonTab* Tab) {
  const int index = IndexOf(Tab);
  if (index < 0) return;
  fTabs.erase(fTabs.begin() + index);
  {
    const QSignalBlocker block(fTabBar);
    fTabBar->removeTab(index);
  }
  fPages->removeWidget(Tab);
  delete Tab;
  CurrentTabChanged(fTabBar->currentIndex());
}

std::vector<TRibbonTab*> TRibbonBar::Tabs() const { return fTabs; }

TRibbonTab* TRibbonBar::FindTab(const QString& Caption) const {
  for (TRibbonTab* tab : fTabs)
    if (tab->Caption() == Caption) return tab;
  return nullptr;
}

bool TRibbonBar::Holds(const TRibbonTab* Tab) const { return IndexOf(Tab) >= 0; }

void TRibbonBar::SetTabVisible(TRibbonTab* Tab, bool Visible) {
  const int index = IndexOf(Tab);
  if (index < 0) return;
  fTabBar->setTabVisible(index, Visible);
  // Called directly, because hiding or showing a tab doesn't always change the current index and
  // so may send no signal.
  CurrentTabChanged(fTabBar->currentIndex());
}

bool TRibbonBar::IsTabVisible(const TRibbonTab* Tab) const {
  const int index = IndexOf(Tab);
  return index >= 0 && fTabBar->isTabVisible(index);
}

// A hidden tab isn't activated, so SetTabVisible has to come first, as in
// TMenuTrackerItems::ShowTab.
void TRibbonBar::SetActiveTab(TRibbonTab* Tab) {
  const int index = IndexOf(Tab);
  if (index < 0 || !fTabBar->isTabVisible(index)) return;
  fTabBar->setCurrentIndex(index);
  CurrentTabChanged(index);
}

TRibbonTab* TRibbonBar::ActiveTab() const {
  const int index = fTabBar->currentIndex();
  if (index < 0 || index >= static_cast<int>(fTabs.size()) || !fTabBar->isTabVisible(index)) return nullptr;
  return fTabs[static_cast<size_t>(index)];
}

std::vector<QString> TRibbonBar::VisibleTabCaptions() const {
  std::vector<QString> captions;
  for (size_t i = 0; i < fTabs.size(); ++i)
    if (fTabBar->isTabVisible(static_cast<int>(i))) captions.push_back(fTabs[i]->Caption());
  return captions;
}

// Index is ignored and the state read afresh, so a change to the tabs can simply end with this
// call. If the current tab is hidden, the first visible one takes over; with none, the empty page
// shows and the popup closes.
void TRibbonBar::CurrentTabChanged(int Index) {
  // A hidden current tab may stay current in the tab bar; its page must not show then.
  TRibbonTab* tab = ActiveTab();
  if (!tab) {
    for (size_t i = 0; i < fTabs.size(); ++i)
      if (fTabBar->isTabVisible(static_cast<int>(i))) {
        const QSignalBlocker block(fTabBar);
        fTabBar->setCurrentIndex(static_cast<int>(i));
        tab = fTabs[i];
        break;
      }
  }
  (void)Index;
  fPages->setCurrentIndex(tab ? fPages->indexOf(tab) : 0);
  if (tab)
    fPopup->setAccessibleName(tab->Caption());
  else
    HidePopup();
}

void TRibbonBar::SetQuickAccessVisible(bool Visible) {
  fQuickAccessVisible = Visible;
  PlaceQuickAccess();
}

void TRibbonBar::SetQuickAccessBelow(bool Below) {
  fQuickAccessBelow = Below;
  PlaceQuickAccess();
}

// Places the toolbar after the application button in the top row, or before the stretch in the row
// below. Changing its parent hides a widget, so visibility is set again afterwards; the lower row
// shows only while it has a visible toolbar in it.
void TRibbonBar::PlaceQuickAccess() {
  if (fQuickAccessBelow) {
    fBelowRow->insertWidget(0, fQuickAccess);
  } else {
    fTopRow->insertWidget(1, fQuickAccess);
  }
  fQuickAccess->setVisible(fQuickAccessVisible);
  fBelow->setVisible(fQuickAccessBelow && fQuickAccessVisible);
}

void TRibbonBar::SetApplicationMenu(QMenu* Menu) { fAppButton->setMenu(Menu); }

void TRibbonBar::SetApplicationButtonVisible(bool Visible) {
  fAppButtonVisible = Visible;
  fAppButton->setVisible(Visible);
}

void TRibbonBar::SetMinimized(bool Minimized) {
  if (Minimized == fMinimized) return;
  fMinimized = Minimized;
  // The one set of pages moves between the ribbon and the popup, so nothing is built twice.
  auto* ribbonLayout = static_cast<QVBoxLayout*>(layout());
  if (Minimized) {
    ribbonLayout->removeWidget(fPages);
    fPopup->layout()->addWidget(fPages);
  } else {
    // Hidden first, so the popup isn't on the screen while its pages are taken away.
    HidePopup();
    fPopup->layout()->removeWidget(fPages);
    ribbonLayout->insertWidget(1, fPages);
  }
  fPages->show();
}

// Does nothing unless the ribbon is minimised, visible and has an active tab. The popup gets its
// place and its layout before the groups are arranged, because folding goes by the tab's actual
// width.
void TRibbonBar::ShowPopup(bool Keyboard) {
  TRibbonTab* tab = ActiveTab();
  if (!fMinimized || !tab || !isVisible()) return;
  fPopup->setAttribute(Qt::WA_NoMouseReplay, false);
  PlacePopup();
  fPopup->show();
  fPopup->layout()->activate();
  tab->ArrangeGroups();
  // Only now: what the page can focus depends on how it folded at the popup's width.
  if (Keyboard)
    if (QWidget* first = tab->FirstFocusable()) first->setFocus(Qt::TabFocusReason);
}

void TRibbonBar::PlacePopup() {
  // Under the tabs, as wide as the ribbon.
  const QPoint at = mapToGlobal(QPoint(0, fTop->geometry().bottom() + 1));
  fPopup->setGeometry(QRect(at, QSize(width(), fPopup->sizeHint().height())));
}

void TRibbonBar::HidePopup() {
  if (fPopup && fPopup->isVisible()) fPopup->hide();
}

bool TRibbonBar::PopupVisible() const { return fPopup->isVisible(); }

QWidget* TRibbonBar::Popup() const { return fPopup; }

void TRibbonBar::CommandAboutToRun() {
  // The page over the screen goes before the command opens anything, and the keyboard goes
  // back to where Alt or F10 took it from.
  HidePopup();
  QWidget* focus = QApplication::focusWidget();
  // If the keyboard has already moved out of the ribbon, it stays where it went.
  if (fFocusBefore && OwnsWidget(focus)) fFocusBefore->setFocus(Qt::OtherFocusReason);
  fFocusBefore = nullptr;
}

// The popup is asked about separately because isAncestorOf stops at window borders, and the popup
// is a window though the ribbon is its parent.
bool TRibbonBar::OwnsWidget(const QWidget* Widget) const {
  if (!Widget) return false;
  return Widget == this || isAncestorOf(Widget) || Widget == fPopup || fPopup->isAncestorOf(Widget);
}

// Goes to the tabs, or to the application button when no tab is visible. The focus is remembered
// only if it lies outside the ribbon, so entering twice can't replace the user's control with one
// of the ribbon's own.
void TRibbonBar::EnterKeyboardMode() {
  QWidget* target = nullptr;
  if (!VisibleTabCaptions().empty())
    target = fTabBar;
  else if (fAppButtonVisible)
    target = fAppButton;
  if (!target || !target->isVisible()) return;
  QWidget* focus = QApplication::focusWidget();
  if (!OwnsWidget(focus)) fFocusBefore = focus;
  target->setFocus(Qt::ShortcutFocusReason);
}

// Gives the keyboard back to the remembered control. With none remembered, the ribbon just lets go
// of the focus if it has it. The memory is cleared, so an old control isn't brought back next
// time.
void TRibbonBar::LeaveKeyboardMode() {
  HidePopup();
  QWidget* focus = QApplication::focusWidget();
  if (fFocusBefore)
    fFocusBefore->setFocus(Qt::ShortcutFocusReason);
  else if (OwnsWidget(focus))
    focus->clearFocus();
  fFocusBefore = nullptr;
}

void TRibbonBar::FocusActivePage() {
  if (fMinimized) {
    ShowPopup(true);
    return;
  }
  if (TRibbonTab* tab = ActiveTab())
    if (QWidget* first = tab->FirstFocusable()) first->setFocus(Qt::TabFocusReason);
}

// True means the key is used up and the tab bar doesn't see it; false leaves it to the tab bar,
// which moves between tabs with Left and Right. Keys with a modifier are left alone.
bool TRibbonBar::HandleTabBarKey(QKeyEvent* Event) {
  if ((Event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (Event->key()) {
    case Qt::Key_Left: {
      // From the first tab on to the application button, as from the first menu of a menu bar.
      int first = -1;
      for (int i = 0; i < fTabBar->count() && first < 0; ++i)
        if (fTabBar->isTabVisible(i) && fTabBar->isTabEnabled(i)) first = i;
      // With tab 0 hidden and tab 1 current, first is 1, so Left goes to the application button;
      // from tab 2 it is left to the tab bar.
      if (fTabBar->currentIndex() != first || !fAppButtonVisible) return false;
      fAppButton->setFocus(Qt::TabFocusReason);
      return true;
    }
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: FocusActivePage(); return true;
    case Qt::Key_Escape: LeaveKeyboardMode(); return true;
    default: return false;
  }
}

// Return, Enter and Down aren't handled here; they go on to the button, whose own key handler
// opens the menu.
bool TRibbonBar::HandleAppButtonKey(QKeyEvent* Event) {
  if ((Event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (Event->key()) {
    case Qt::Key_Right:
      if (VisibleTabCaptions().empty()) return false;
      fTabBar->setFocus(Qt::TabFocusReason);
      return true;
    case Qt::Key_Escape: LeaveKeyboardMode(); return true;
    default: return false;
  }
}

void TRibbonBar::keyPressEvent(QKeyEvent* Event) {
  // Keys a page's button left alone: Up or Escape go back to the tabs.
  const bool plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Escape) &&
      fPages->isAncestorOf(QApplication::focusWidget())) {
    fTabBar->setFocus(Qt::TabFocusReason);
    return;
  }
  QWidget::keyPressEvent(Event);
}

// Sees key and mouse events for the whole application, before their widgets do, and turns a few
// into ribbon commands: Alt or F10 to enter and leave, keys on the tab bar and application button,
// clicks and double clicks on tabs. Returning true swallows the event, so cases that merely watch,
// such as a menu entry about to run, return false.
bool TRibbonBar::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
      type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
    return false;
  auto* widget = qobject_cast<QWidget*>(Watched);
  if (!widget) return false;  // the window's own copy of an event that its widgets get next

  // A menu opened from the page over the screen: the page goes just before the chosen entry runs.
  if (PopupVisible())
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
      QAction* chosen = nullptr;
      if (type == QEvent::MouseButtonRelease) {
        chosen = menu->actionAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
      } else if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter ||
            (key == Qt::Key_Space && menu->style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, menu)))
          chosen = menu->activeAction();
      }
      // Separators, disabled entries and entries that open a submenu run nothing, so the page
      // stays for them.
      if (chosen && chosen->isEnabled() && !chosen->isSeparator() && !chosen->menu()) CommandAboutToRun();
      return false;
    }

  // Alt and F10 in another window, a dialog for instance, are left to that window; the popup
  // counts as the ribbon's own.
  const bool ours = isVisible() && (widget->window() == window() || widget->window() == fPopup);
  if (type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // Alt acts on release, and only if no other key or mouse button came in between. Alt alone
    // arms on press and fires on release; in Alt+F the F disarms it, so the release does nothing.
    // Repeats of a held Alt don't arm it again.
    if (key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier) {
      if (!key->isAutoRepeat()) fAltArmed = ours;
      return false;
    }
    fAltArmed = false;
    if (!ours) return false;
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
      if (OwnsWidget(QApplication::focusWidget()))
        LeaveKeyboardMode();
      else
        EnterKeyboardMode();
      return true;
    }
    if (widget == fTabBar) return HandleTabBarKey(key);
    if (widget == fAppButton) return HandleAppButtonKey(key);
    return false;
  }
  if (type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() != Qt::Key_Alt || !fAltArmed) return false;
    fAltArmed = false;
    if (!ours) return false;
    if (OwnsWidget(QApplication::focusWidget()))
      LeaveKeyboardMode();
    else
      EnterKeyboardMode();
    return true;
  }

  fAltArmed = false;  // a click between Alt's press and release makes Alt a modifier
  if (widget != fTabBar) return false;
  auto* mouse = static_cast<QMouseEvent*>(Event);
  if (mouse->button() != Qt::LeftButton) return false;
  const int index = fTabBar->tabAt(mouse->position().toPoint());
  if (index < 0) return false;
  if (type == QEvent::MouseButtonDblClick) {
    SetMinimized(!fMinimized);
    return true;
  }
  if (type == QEvent::MouseButtonPress && fMinimized) {
    // The tab bar still takes the press (and makes the tab current); the page shows over the screen.
    fTabBar->setCurrentIndex(index);
    // Comes after the tab is made current, because the popup shows the active tab's page.
    ShowPopup();
  }
  return false;
}

void TRibbonBar::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (PopupVisible()) PlacePopup();
}

void TRibbonBar::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu menu(this);
  QAction* below = menu.addAction(fQuickAccessBelow ? tr("Show Quick Access Toolbar Above the Ribbon")
                                                    : tr("Show Quick Access Toolbar Below the Ribbon"));
  QAction* minimize = menu.addAction(tr("Minimize the Ribbon"));
  minimize->setCheckable(true);
  minimize->setChecked(fMinimized);
  // Gives null when the menu is dismissed, which matches neither entry below.
  QAction* chosen = menu.exec(Event->globalPos());
  if (chosen == below) SetQuickAccessBelow(!fQuickAccessBelow);
  if (chosen == minimize) SetMinimized(!fMinimized);
}

// ---- TBarComboAction ----

TBarComboAction::TBarComboAction(const QString& Caption, const QStringList& Items, QObject* Parent)
    : QWidgetAction(Parent), fItems(Items) {
  setText(Caption);
  setToolTip(Caption);
}

void TBarComboAction::SetCurrentText(const QString& Value) {
  fText = Value;
  // Shown, not chosen: the pick handler stays quiet.
  for (QComboBox* combo : fCombos) {
    const QSignalBlocker quiet(combo);
    Show(combo);
  }
}

void TBarComboAction::Show(QComboBox* Combo) const {
  // With a list of 50% and 100%, a text of 100% selects the second entry, while 75% isn't found
  // and is shown as text.
  const int index = Combo->findText(fText);
  if (index >= 0) {
    Combo->setEditable(false);
    Combo->setCurrentIndex(index);
  } else {
    // A value outside the list (the designed one) is shown as the box's text.
    Combo->setEditable(true);
    Combo->setEditText(fText);
    // The line edit exists only while the box is editable, so this comes after setEditable.
    // Read-only, the user can still choose from the list but not type.
    Combo->lineEdit()->setReadOnly(true);
  }
}

// The base class deletes the boxes after this class's members are gone: their destroyed signal
// must no longer reach the list of boxes by then.
TBarComboAction::~TBarComboAction() {
  for (QComboBox* combo : fCombos) disconnect(combo, &QObject::destroyed, this, nullptr);
}

// The text is stored and shown in the boxes before Picked goes out, so a listener that reads the
// action finds the new value.
void TBarComboAction::Pick(const QString& Value) {
  SetCurrentText(Value);
  emit Picked(Value);
}

// Makes one box for each place that shows the action and notes it in fCombos, so that they change
// together. activated comes from the user's choice and not from setCurrentIndex, so showing a
// value isn't taken for a pick.
QWidget* TBarComboAction::createWidget(QWidget* Parent) {
  auto* combo = new QComboBox(Parent);
  combo->setObjectName(objectName());
  combo->setAccessibleName(text());
  combo->setToolTip(text());
  combo->addItems(fItems);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  Show(combo);
  fCombos.push_back(combo);
  connect(combo, &QComboBox::activated, this, [this, combo](int index) { Pick(combo->itemText(index)); });
  connect(combo, &QObject::destroyed, this, [this, combo] { std::erase(fCombos, combo); });
  return combo;
}

void TBarComboAction::deleteWidget(QWidget* Widget) {
  std::erase(fCombos, static_cast<QComboBox*>(Widget));
  QWidgetAction::deleteWidget(Widget);
}

TBarCheckAction::TBarCheckAction(const QString& Caption, QObject* Parent) : QWidgetAction(Parent) {
  setText(Caption);
  setToolTip(Caption);
  setCheckable(true);
  // The program or any box sets the action; every box then shows it.
  connect(this, &QAction::toggled, this, [this](bool checked) {
    for (QCheckBox* box : fBoxes) {
      const QSignalBlocker quiet(box);
      box->setChecked(checked);
    }
  });
}

// As with the combo boxes, the base class deletes these after fBoxes is gone, so their destroyed
// handler is cut first.
TBarCheckAction::~TBarCheckAction() {
  for (QCheckBox* box : fBoxes) disconnect(box, &QObject::destroyed, this, nullptr);
}

// The box and the action mirror each other: a click on the box sets the action, whose toggled
// signal then sets the other boxes. The state is copied in before the connections are made, so a
// new box doesn't report it as a change.
QWidget* TBarCheckAction::createWidget(QWidget* Parent) {
  auto* box = new QCheckBox(text(), Parent);
  box->setObjectName(objectName());
  box->setAccessibleName(text());
  box->setToolTip(toolTip());
  box->setChecked(isChecked());
  box->setEnabled(isEnabled());
  fBoxes.push_back(box);
  connect(box, &QCheckBox::toggled, this, [this](bool checked) { setChecked(checked); });
  connect(box, &QObject::destroyed, this, [this, box] { std::erase(fBoxes, box); });
  return box;
}

void TBarCheckAction::deleteWidget(QWidget* Widget) {
  // Off the list first, so a box on its way out gets no more updates.
  std::erase(fBoxes, static_cast<QCheckBox*>(Widget));
  QWidgetAction::deleteWidget(Widget);
}
