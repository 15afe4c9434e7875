/*
 * Shows one of several views at a time, with tabs to switch between them. Level i, tab i and stack
 * page i belong together, and each method that adds or replaces one keeps the three in step by
 * index. A change of tab drives the rest: its handler turns the stack to the same page and emits
 * ActiveTabChanged. A new level starts with an empty page, which SetLevelView later swaps for a
 * real view.
 */
#include "cls_KavlinGrid.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

TcxKavlinGrid::TcxKavlinGrid(QWidget* parent)
    : QWidget(parent), fTabs(new QTabBar(this)), fStack(new QStackedWidget(this)), fLookAndFeel(lfOffice11) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(fTabs);
  layout->addWidget(fStack, 1);
  fTabs->setExpanding(false);
  fTabs->hide();
  connect(fTabs, &QTabBar::currentChanged, this, [this](int index) {
    // QTabBar reports -1 when it has no current tab.
    if (index < 0 || index >= LevelCount()) return;
    fStack->setCurrentIndex(index);
    emit ActiveTabChanged(fLevels[static_cast<size_t>(index)].get());
  });
}

TcxKavlinGrid::~TcxKavlinGrid() = default;

TcxKavlinGridLevel* TcxKavlinGrid::AddLevel(const std::string& name, const QString& caption) {
  auto level = std::make_unique<TcxKavlinGridLevel>();
  level->Name = name;
  level->Caption = caption;
  fLevels.push_back(std::move(level));
  auto* placeholder = new QWidget(fStack);
  fStack->addWidget(placeholder);
  {
    // The first tab added becomes current at once; blocking its signal keeps ActiveTabChanged from
    // being emitted while a level is still being added.
    const QSignalBlocker block(fTabs);
    fTabs->addTab(caption);
  }
  UpdateTabs();
  return fLevels.back().get();
}

TcxKavlinGridLevel* TcxKavlinGrid::Level(int index) const {
  return index >= 0 && index < LevelCount() ? fLevels[static_cast<size_t>(index)].get() : nullptr;
}

TcxKavlinGridLevel* TcxKavlinGrid::ActiveLevel() const { return Level(fStack->currentIndex()); }

// Goes through the tab bar so that its handler moves the stack and emits the signal. A level that
// is already active, or not of this grid, changes nothing.
void TcxKavlinGrid::SetActiveLevel(TcxKavlinGridLevel* level) {
  for (int i = 0; i < LevelCount(); ++i)
    if (Level(i) == level) fTabs->setCurrentIndex(i);
}

TcxKavlinGridTableView* TcxKavlinGrid::ActiveView() const {
  const TcxKavlinGridLevel* level = ActiveLevel();
  return level ? level->GridView() : nullptr;
}

void TcxKavlinGrid::SetLevelCaption(TcxKavlinGridLevel* level, const QString& caption) {
  for (int i = 0; i < LevelCount(); ++i)
    if (Level(i) == level) {
      level->Caption = caption;
      fTabs->setTabText(i, caption);
    }
}

void TcxKavlinGrid::SetLevelView(TcxKavlinGridLevel* level, TcxKavlinGridTableView* view) {
  for (int i = 0; i < LevelCount(); ++i) {
    if (Level(i) != level) continue;
    QWidget* old = fStack->widget(i);
    // Read before removal, because taking the page out makes the stack choose another current
    // page.
    const bool current = fStack->currentIndex() == i;
    fStack->removeWidget(old);
    fStack->insertWidget(i, view);
    if (current) fStack->setCurrentIndex(i);
    level->fView = view;
    // removeWidget only takes the page out of the stack, so it is deleted here, once the level
    // points to the new view. The new view must therefore not be the one already shown.
    delete old;
  }
}

void TcxKavlinGrid::SetLookAndFeel(TcxLookAndFeelKind kind) { fLookAndFeel = kind; }

void TcxKavlinGrid::UpdateTabs() { fTabs->setVisible(LevelCount() > 1); }

void ConvertToKavlinGridView(TcxKavlinGrid* aGrid, TcxKavlinGridLevel* aLevel, const TDesignedTableView& aDesignedView,
                             TcxKavlinGridTableView*& aNewView, const TGridStyle* aGroupStyle) {
  auto* view = new TcxKavlinGridTableView(aGrid);
  // A copy, as the caller's design is const and the name changes.
  TDesignedTableView design = aDesignedView;
  design.Name = "RunTime_" + aDesignedView.Name;
  view->ApplyDesign(design);
  view->Styles.Group = aGroupStyle;
  aGrid->SetLevelView(aLevel, view);
  aNewView = view;
}
