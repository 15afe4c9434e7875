#pragma once
// The toolbars a screen merges into the main ribbon: one tab of the screen's own (and an
// optional "edit" tab), shown and hidden with the screen, single toolbars shown or hidden by
// name, and everything removed again when the screen goes.

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "cls_Ribbon.h"

class TMenuTrackerItem {
 public:
  TMenuTrackerItem() = default;
  // Copies only the toolbar reference.
  void Assign(const TMenuTrackerItem& Source) { fdxToolBar = Source.fdxToolBar; }

  TBarToolbar* ToolBar() const { return fdxToolBar; }
  void SetToolBar(TBarToolbar* Value) { fdxToolBar = Value; }
  const QString& ToolBarCaption() const { return fToolBarCaption; }
  void SetToolBarCaption(const QString& Value) { fToolBarCaption = Value; }
  const QString& BarName() const { return fBarName; }
  void SetBarName(const QString& Value) { fBarName = Value; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool Value) { fVisible = Value; }
  bool IsEditGroup() const { return fIsEditGroup; }
  void SetIsEditGroup(bool Value) { fIsEditGroup = Value; }

  // Shown: the designed caption, then visible. Hidden: invisible, then its own name as caption.
  void ShowToolBar();
  void HideToolBar();

 private:
  QPointer<TBarToolbar> fdxToolBar;
  QString fBarName;
  QString fToolBarCaption;
  bool fVisible = true;
  bool fIsEditGroup = false;
};

class TMenuTrackerItems {
 public:
  TMenuTrackerItems() = default;
  ~TMenuTrackerItems();
  TMenuTrackerItems(const TMenuTrackerItems&) = delete;
  TMenuTrackerItems& operator=(const TMenuTrackerItems&) = delete;

  TMenuTrackerItem* Add();
  // Clears, then one item per source item holding the same toolbar.
  void Assign(const TMenuTrackerItems& Source);
  int Count() const { return static_cast<int>(fItems.size()); }
  TMenuTrackerItem* GetItem(int Index) const;
  void SetItem(int Index, const TMenuTrackerItem& Value);
  TMenuTrackerItem* Items(int Index) const { return GetItem(Index); }

  // Copies every toolbar of SourceManager (but those tagged not to merge) into TargetManager
  // and makes each a group of a new hidden tab of TargetRibbon: NormalCaption's tab, or
  // EditCaption's for edit-group toolbars. An empty caption makes no tab. A source without
  // toolbars makes nothing.
  void MergeBars(TBarManager* SourceManager, TBarManager* TargetManager, TRibbonBar* TargetRibbon,
                 const QString& NormalCaption, const QString& EditCaption);

  void ShowRibbonTab(bool Activate);
  void HideRibbonTab();
  void ShowEditRibbonTab(bool Activate);
  void HideEditRibbonTab();
  // Names compare without regard to case; the first match only; no match changes nothing.
  void ShowToolBarByName(const QString& BarName);
  void HideToolBarByName(const QString& BarName);

  TRibbonTab* NormalRibbonTab() const { return fNormalRibbonTab; }
  TRibbonTab* EditRibbonTab() const { return fEditRibbonTab; }

 private:
  void ShowTab(TRibbonTab* Tab, bool EditGroups, bool Activate);
  void HideTab(TRibbonTab* Tab, bool EditGroups);
  TMenuTrackerItem* Find(const QString& BarName) const;

  std::vector<std::unique_ptr<TMenuTrackerItem>> fItems;
  QPointer<TRibbonBar> fRibbon;
  QPointer<TRibbonTab> fNormalRibbonTab;
  QPointer<TRibbonTab> fEditRibbonTab;
};
