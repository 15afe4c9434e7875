#include "cls_Ribbon.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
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

// ---- TRibbonGroup ----

TRibbonGroup::TRibbonGroup(TBarToolbar* Toolbar, QWidget* Parent) : QWidget(Parent), fToolbar(Toolbar) {
  setObjectName(Toolbar ? Toolbar->Name() : QString());
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  fButtons = new QWidget(this);
  auto* buttons = new QHBoxLayout(fButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(1);
  fCaption = new QLabel(this);
  fCaption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  fCaption->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(fButtons, 1);
  column->addWidget(fCaption);
  outer->addLayout(column);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  outer->addWidget(line);
  if (Toolbar) {
    connect(Toolbar, &TBarToolbar::Changed, this, &TRibbonGroup::Sync);
    connect(Toolbar, &TBarToolbar::ItemsChanged, this, &TRibbonGroup::Rebuild);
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

void TRibbonGroup::Rebuild() {
  auto* layout = static_cast<QHBoxLayout*>(fButtons->layout());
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
  if (!fToolbar) return;

  QVBoxLayout* smallColumn = nullptr;
  int smallCount = 0;
  for (const TBarItem& item : fToolbar->Items()) {
    if (!item.Action) continue;
    if (item.BeginGroup && !fButtonList.empty()) {
      auto* line = new QFrame(fButtons);
      line->setFrameShape(QFrame::VLine);
      line->setFrameShadow(QFrame::Sunken);
      layout->addWidget(line);
      smallColumn = nullptr;
    }
    auto* button = new QToolButton(fButtons);
    button->setDefaultAction(item.Action);
    button->setAutoRaise(true);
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

void TRibbonGroup::Sync() {
  fCaption->setText(fToolbar ? fToolbar->Caption() : QString());
  setVisible(fToolbar && fToolbar->Visible());
}

// ---- TRibbonTab ----

TRibbonTab::TRibbonTab(const QString& Caption, QWidget* Parent) : QWidget(Parent), fCaption(Caption) {
  fLayout = new QHBoxLayout(this);
  fLayout->setContentsMargins(2, 2, 2, 2);
  fLayout->setSpacing(0);
  fLayout->addStretch(1);
}

TRibbonGroup* TRibbonTab::AddGroup(TBarToolbar* Toolbar) {
  auto* group = new TRibbonGroup(Toolbar, this);
  fLayout->insertWidget(fLayout->count() - 1, group);
  return group;
}

void TRibbonTab::ClearGroups() {
  for (TRibbonGroup* group : Groups()) delete group;
}

std::vector<TRibbonGroup*> TRibbonTab::Groups() const {
  std::vector<TRibbonGroup*> groups;
  for (int i = 0; i < fLayout->count(); ++i)
    if (auto* group = qobject_cast<TRibbonGroup*>(fLayout->itemAt(i)->widget())) groups.push_back(group);
  return groups;
}

// ---- TRibbonBar ----

TRibbonBar::TRibbonBar(QWidget* Parent) : QWidget(Parent) {
  setObjectName("RibbonBar");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* top = new QWidget(this);
  fTopRow = new QHBoxLayout(top);
  fTopRow->setContentsMargins(2, 2, 2, 0);
  fTopRow->setSpacing(4);
  fAppButton = new QToolButton(top);
  fAppButton->setObjectName("ApplicationButton");
  fAppButton->setText(tr("File"));
  fAppButton->setPopupMode(QToolButton::InstantPopup);
  fAppButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  fQuickAccess = new QToolBar(top);
  fQuickAccess->setObjectName("QuickAccessToolbar");
  fQuickAccess->setIconSize(QSize(16, 16));
  fQuickAccess->setToolButtonStyle(Qt::ToolButtonIconOnly);
  fTabBar = new QTabBar(top);
  fTabBar->setDrawBase(false);
  fTabBar->setExpanding(false);
  fTopRow->addWidget(fAppButton);
  fTopRow->addWidget(fQuickAccess);
  // The tab bar takes the rest of the row, so tabs shown later never end up behind scroll
  // arrows; with expanding off they keep their natural width at the left.
  fTopRow->addWidget(fTabBar, 1);
  layout->addWidget(top);

  fPages = new QStackedWidget(this);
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

  connect(fTabBar, &QTabBar::currentChanged, this, &TRibbonBar::CurrentTabChanged);
}

TRibbonBar::~TRibbonBar() = default;

int TRibbonBar::IndexOf(const TRibbonTab* Tab) const {
  auto it = std::find(fTabs.begin(), fTabs.end(), Tab);
  return it == fTabs.end() ? -1 : static_cast<int>(it - fTabs.begin());
}

TRibbonTab* TRibbonBar::AddTab(const QString& Caption) {
  auto* tab = new TRibbonTab(Caption, fPages);
  fPages->addWidget(tab);
  fTabs.push_back(tab);
  const QSignalBlocker block(fTabBar);
  fTabBar->addTab(Caption);
  CurrentTabChanged(fTabBar->currentIndex());
  return tab;
}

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
  CurrentTabChanged(fTabBar->currentIndex());
}

bool TRibbonBar::IsTabVisible(const TRibbonTab* Tab) const {
  const int index = IndexOf(Tab);
  return index >= 0 && fTabBar->isTabVisible(index);
}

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
}

void TRibbonBar::SetQuickAccessVisible(bool Visible) {
  fQuickAccessVisible = Visible;
  PlaceQuickAccess();
}

void TRibbonBar::SetQuickAccessBelow(bool Below) {
  fQuickAccessBelow = Below;
  PlaceQuickAccess();
}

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
  fMinimized = Minimized;
  fPages->setVisible(!Minimized);
}

void TRibbonBar::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu menu(this);
  QAction* below = menu.addAction(fQuickAccessBelow ? tr("Show Quick Access Toolbar Above the Ribbon")
                                                    : tr("Show Quick Access Toolbar Below the Ribbon"));
  QAction* minimize = menu.addAction(tr("Minimize the Ribbon"));
  minimize->setCheckable(true);
  minimize->setChecked(fMinimized);
  QAction* chosen = menu.exec(Event->globalPos());
  if (chosen == below) SetQuickAccessBelow(!fQuickAccessBelow);
  if (chosen == minimize) SetMinimized(!fMinimized);
}
