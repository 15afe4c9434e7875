#pragma once
// The editor of one criteria group: whether all or any members must match, its rows and nested
// groups stacked under a button panel (rows first), alternately coloured, growing and shrinking
// with them. It reaches the rest of the editor only through ISearchInfo, and the model pulls the
// match choice through ISearchEditor.
//
// Lifetime: the group is its model group's editor for as long as both live. Whoever removes the
// model node tells the frame first (Release), which forgets that node and every node under it at
// once and frees itself from the event loop; a frame freed while its node lives detaches first.

#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "cls_SearchCriteriaList.h"
#include "cls_TranslationCore.h"
#include "iface_SearchInfo.h"

class IMessageService;
class QRadioButton;
class TCriteriaRow;

class TCriteriaGroup : public QFrame, public ISearchEditor {
 public:
  using TGroupEvent = std::function<void(TCriteriaGroup* Sender)>;

  // ALevel: this group's nesting level, top groups 1; at the model's cap it adds no nested
  // group. Messages asks the delete questions of the group and its rows.
  TCriteriaGroup(ISearchInfo* ASearchInfo, TSearchGroupObj* ASearchGroupObj, IMessageService& AMessages,
                 int ALevel = 1);
  ~TCriteriaGroup() override;

  QWidget* Panel1;
  TBitBtn* btnAddCriteriaRow;
  TBitBtn* btnAddGroup;
  TBitBtn* btnDeleteGroup;
  QFrame* leftBorder;
  QFrame* rightBorder;
  QFrame* bottomBorder;
  QRadioButton* editMatchAll;
  QRadioButton* editMatchAny;

  TGroupEvent OnHeightChange;
  TGroupEvent OnDeleteClicked;

  // None once the model node was removed.
  TSearchGroupObj* SearchGroupObj() const { return fSearchGroupObj; }
  const std::vector<TCriteriaRow*>& RowList() const { return fRowList; }
  const std::vector<TCriteriaGroup*>& GroupList() const { return fGroupList; }
  int Level() const { return fLevel; }

  void Clear();
  void UpdateFieldList();
  void UpdateCaptions();
  void SearchLoaded();
  void PostEditValues() override;
  std::string GetPrintText();

  // The model node (and with it every node below) is, or is about to be, removed: drop the
  // pointers, stop calling out, hide, and go once the event loop runs again. Safe inside the
  // group's own click.
  void Release();

  void FrameResize();
  void btnAddCriteriaRowClick();
  void btnAddGroupClick();
  void btnDeleteGroupClick();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TCriteriaRow* NewRow(TSearchCriteriaObj* Criteria);
  TCriteriaGroup* NewGroup(TSearchGroupObj* Group);
  void ChildDeleteClicked(TCriteriaRow* Row);
  void ChildDeleteClicked(TCriteriaGroup* Group);
  void ChildHeightChanged();
  void ArrangeChildren();
  void ColourChildren();
  void AlignBorders();
  void SelectMatchType();
  bool AskYesNo(const std::string& Text);

  ISearchInfo* SearchInfo;
  TSearchGroupObj* fSearchGroupObj;
  IMessageService& fMessages;
  int fLevel;
  bool fReleased = false;
  std::vector<TCriteriaRow*> fRowList;
  std::vector<TCriteriaGroup*> fGroupList;
  // While loading, children's height changes wait for one arrangement at the end.
  int fArrangeLock = 0;
  int fLastWidth = -1;
};

// The alternate member colour (the light 3-D colour at even places).
QColor CreamColour();
