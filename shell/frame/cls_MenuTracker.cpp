/*
 * Copies a screen's toolbars into the main window's bar manager and keeps one item for each copy,
 * so that they can be shown, hidden and finally removed together. MergeBars has to come first,
 * because it makes the hidden tabs that the tab calls work on; without a tab those calls do
 * nothing. An item's visible flag remembers whether the toolbar was shown or hidden by name, and a
 * tab shown again respects it. The destructor removes what was merged.
 */
#include "cls_MenuTracker.h"

void TMenuTrackerItem::ShowToolBar() {
  if (!fdxToolBar) return;
  fdxToolBar->SetCaption(fToolBarCaption);
  fdxToolBar->SetVisible(true);
}

void TMenuTrackerItem::HideToolBar() {
  if (!fdxToolBar) return;
  fdxToolBar->SetVisible(false);
  fdxToolBar->SetCaption(fdxToolBar->Name());
}

// Toolbars go last to first, then the tabs. A toolbar or tab that something else already deleted
// reads as null through its QPointer and is passed over.
TMenuTrackerItems::~TMenuTrackerItems() {
  for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
    if (TBarToolbar* toolbar = (*it)->ToolBar()) {
      if (auto* manager = qobject_cast<TBarManager*>(toolbar->parent()))
        manager->DeleteToolbar(toolbar);
      else
        delete toolbar;
    }
  for (TRibbonTab* tab : {fNormalRibbonTab.data(), fEditRibbonTab.data()}) {
    if (!tab) continue;
    // Deleting a toolbar only queues its group's deletion, so the groups still there are removed
    // here at once.
    tab->ClearGroups();
    if (fRibbon)
      fRibbon->DeleteTab(tab);
    else
      delete tab;
  }
}

TMenuTrackerItem* TMenuTrackerItems::Add() {
  fItems.push_back(std::make_unique<TMenuTrackerItem>());
  return fItems.back().get();
}

void TMenuTrackerItems::Assign(const TMenuTrackerItems& Source) {
  fItems.clear();
  for (const auto& item : Source.fItems) Add()->Assign(*item);
}

// An index out of range gives null, which SetItem takes as nothing to do.
TMenuTrackerItem* TMenuTrackerItems::GetItem(int Index) const {
  return Index >= 0 && Index < Count() ? fItems[static_cast<size_t>(Index)].get() : nullptr;
}

void TMenuTrackerItems::SetItem(int Index, const TMenuTrackerItem& Value) {
  if (TMenuTrackerItem* item = GetItem(Index)) item->Assign(Value);
}

void TMenuTrackerItems::MergeBars(TBarManager* SourceManager, TBarManager* TargetManager, TRibbonBar* TargetRibbon,
                                  const QString& NormalCaption, const QString& EditCaption) {
  if (!SourceManager || !TargetManager || SourceManager->Toolbars().empty()) return;
  fRibbon = TargetRibbon;
  if (TargetRibbon && !NormalCaption.isEmpty()) {
    fNormalRibbonTab = TargetRibbon->AddTab(NormalCaption);
    TargetRibbon->SetTabVisible(fNormalRibbonTab, false);
  }
  if (TargetRibbon && !EditCaption.isEmpty()) {
    fEditRibbonTab = TargetRibbon->AddTab(EditCaption);
    TargetRibbon->SetTabVisible(fEditRibbonTab, false);
  }
  for (TBarToolbar* source : SourceManager->Toolbars()) {
    if (source->Tag() == BarTagNotMerged) continue;
    TMenuTrackerItem* item = Add();
    item->SetBarName(source->Name());
    TBarToolbar* copy = TargetManager->AddToolbar(source->Name(), source->Caption(), source->Tag());
    copy->SetItems(source->Items());
    item->SetToolBar(copy);
    item->SetToolBarCaption(source->Caption());
    copy->SetVisible(true);
    // An edit toolbar without an edit tab joins no tab at all; it doesn't fall back to the normal
    // one.
    if (source->Tag() == BarTagEditGroup) {
      item->SetIsEditGroup(true);
      if (fEditRibbonTab) fEditRibbonTab->AddGroup(copy);
    } else if (fNormalRibbonTab) {
      fNormalRibbonTab->AddGroup(copy);
    }
  }
}

// Items hidden by name stay hidden here, since their flag is false; HideTab leaves the flag alone,
// so the choice outlives a switch of screens.
void TMenuTrackerItems::ShowTab(TRibbonTab* Tab, bool EditGroups, bool Activate) {
  if (!Tab) return;
  for (const auto& item : fItems)
    if (item->Visible() && item->IsEditGroup() == EditGroups) item->ShowToolBar();
  if (fRibbon) {
    fRibbon->SetTabVisible(Tab, true);
    if (Activate) fRibbon->SetActiveTab(Tab);
  }
}

void TMenuTrackerItems::HideTab(TRibbonTab* Tab, bool EditGroups) {
  if (!Tab) return;
  if (fRibbon) fRibbon->SetTabVisible(Tab, false);
  for (const auto& item : fItems)
    if (item->IsEditGroup() == EditGroups) item->HideToolBar();
}

void TMenuTrackerItems::ShowRibbonTab(bool Activate) { ShowTab(fNormalRibbonTab, false, Activate); }
void TMenuTrackerItems::HideRibbonTab() { HideTab(fNormalRibbonTab, false); }
void TMenuTrackerItems::ShowEditRibbonTab(bool Activate) { ShowTab(fEditRibbonTab, true, Activate); }
void TMenuTrackerItems::HideEditRibbonTab() { HideTab(fEditRibbonTab, true); }

TMenuTrackerItem* TMenuTrackerItems::Find(const QString& BarName) const {
  for (const auto& item : fItems)
    if (item->BarName().compare(BarName, Qt::CaseInsensitive) == 0) return item.get();
  return nullptr;
}

void TMenuTrackerItems::ShowToolBarByName(const QString& BarName) {
  if (TMenuTrackerItem* item = Find(BarName)) {
    item->ShowToolBar();
    item->SetVisible(true);
  }
}

void TMenuTrackerItems::HideToolBarByName(const QString& BarName) {
  if (TMenuTrackerItem* item = Find(BarName)) {
    item->HideToolBar();
    // Clearing the flag keeps ShowTab from bringing the toolbar back.
    item->SetVisible(false);
  }
}
