#pragma once
// A grid: one or more levels, each showing one grid view; with several levels the user
// switches between them with tabs.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "cls_GridLookSettings.h"
#include "cls_KavlinGridTableView.h"

class QStackedWidget;
class QTabBar;
class TcxKavlinGrid;

class TcxKavlinGridLevel {
 public:
  std::string Name;
  QString Caption;
  TcxKavlinGridTableView* GridView() const { return fView; }

 private:
  friend class TcxKavlinGrid;
  TcxKavlinGridTableView* fView = nullptr;
};

class TcxKavlinGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TcxKavlinGrid(QWidget* parent = nullptr);
  ~TcxKavlinGrid() override;

  TcxKavlinGridLevel* AddLevel(const std::string& name, const QString& caption = {});
  int LevelCount() const { return static_cast<int>(fLevels.size()); }
  TcxKavlinGridLevel* Level(int index) const;
  TcxKavlinGridLevel* ActiveLevel() const;
  void SetActiveLevel(TcxKavlinGridLevel* level);
  TcxKavlinGridTableView* ActiveView() const;
  void SetLevelCaption(TcxKavlinGridLevel* level, const QString& caption);
  // The level shows view (the grid owns it); the view shown before is destroyed.
  void SetLevelView(TcxKavlinGridLevel* level, TcxKavlinGridTableView* view);

  TcxLookAndFeelKind LookAndFeel() const { return fLookAndFeel; }
  void SetLookAndFeel(TcxLookAndFeelKind kind);
  QTabBar* Tabs() const { return fTabs; }

 signals:
  void ActiveTabChanged(TcxKavlinGridLevel* level);

 private:
  void UpdateTabs();
  std::vector<std::unique_ptr<TcxKavlinGridLevel>> fLevels;
  QTabBar* fTabs;
  QStackedWidget* fStack;
  TcxLookAndFeelKind fLookAndFeel;
};

// Replaces the designed view of a level by a grid view of ours made from its design: the new
// view is named "RunTime_" + the designed name and starts with the application's group style
// (the session's GridStyles.GroupNodeStyle).
void ConvertToKavlinGridView(TcxKavlinGrid* aGrid, TcxKavlinGridLevel* aLevel, const TDesignedTableView& aDesignedView,
                             TcxKavlinGridTableView*& aNewView, const TGridStyle* aGroupStyle);
