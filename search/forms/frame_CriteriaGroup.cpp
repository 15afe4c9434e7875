/*
 * Shows one group of search criteria as an editor over a node of the search model: its match
 * choice, its rows and its nested groups. Buttons add or remove a model child together with its
 * frame, while SearchLoaded builds frames for children that exist already. Heights travel upward:
 * a member reports a change, the group places its members again, takes the new height and tells
 * its holder. Captions and field lists travel down the same tree. After Release the model pointer
 * is null and the frame only waits to be deleted.
 */
#include "frame_CriteriaGroup.h"

#include <QEvent>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>

#include "cls_CriteriaGroupLayout.h"
#include "iface_MessageService.h"
#include "cls_QtText.h"
#include "cls_SearchCaptions.h"
#include "frame_CriteriaRow.h"

namespace {

// The strip is drawn by its filled background and has no frame shape, so its geometry alone
// decides how thick it looks.
QFrame* NewBorder(QWidget* parent) {
  auto* border = new QFrame(parent);
  border->setFrameShape(QFrame::NoFrame);
  border->setAutoFillBackground(true);
  border->setBackgroundRole(QPalette::Mid);
  return border;
}

// The bounds are provisional: UpdateCaptions fits the width to the caption and FrameResize moves
// the button.
TBitBtn* NewButton(QWidget* parent, const QString& text, QStyle::StandardPixmap glyph, QRect bounds) {
  auto* button = new TBitBtn(parent);
  button->setGeometry(bounds);
  button->setText(text);
  button->SetGlyph(button->style()->standardIcon(glyph).pixmap(16, 16));
  return button;
}

// Takes the colour as its own background instead of showing its parent's.
void PaintMember(QWidget* member, const QColor& colour) {
  QPalette palette = member->palette();
  palette.setColor(QPalette::Window, colour);
  member->setPalette(palette);
  member->setAutoFillBackground(true);
}

}  // namespace

QColor CreamColour() { return QColor(255, 251, 240); }

TCriteriaGroup::TCriteriaGroup(ISearchInfo* ASearchInfo, TSearchGroupObj* ASearchGroupObj, IMessageService& AMessages,
                               int ALevel)
    : SearchInfo(ASearchInfo), fSearchGroupObj(ASearchGroupObj), fMessages(AMessages), fLevel(ALevel) {
  resize(723, 147);
  Panel1 = new QWidget(this);
  Panel1->setGeometry(0, 0, 723, 41);
  btnAddGroup = NewButton(Panel1, "Add Group", QStyle::SP_FileDialogNewFolder, QRect(407, 9, 105, 25));
  btnAddCriteriaRow = NewButton(Panel1, "Add Row", QStyle::SP_FileIcon, QRect(518, 9, 98, 25));
  editMatchAll = new QRadioButton("Match All Rows", Panel1);
  editMatchAll->setGeometry(24, 13, 113, 17);
  editMatchAny = new QRadioButton("Match Any Row", Panel1);
  editMatchAny->setGeometry(152, 13, 113, 17);
  leftBorder = NewBorder(this);
  rightBorder = NewBorder(this);
  bottomBorder = NewBorder(this);
  // On the frame, over the panel's right end.
  btnDeleteGroup = NewButton(this, "Delete", QStyle::SP_TrashIcon, QRect(622, 9, 98, 25));
  btnDeleteGroup->raise();
  // A nested group deeper than the model reads back is never built.
  btnAddGroup->setEnabled(fLevel < MaxSearchGroupDepth);
  AlignBorders();

  connect(btnAddCriteriaRow, &QPushButton::clicked, this, [this] { btnAddCriteriaRowClick(); });
  connect(btnAddGroup, &QPushButton::clicked, this, [this] { btnAddGroupClick(); });
  connect(btnDeleteGroup, &QPushButton::clicked, this, [this] { btnDeleteGroupClick(); });

  // The node points back to its frame from here on; the destructor or Clear of the pair has to
  // undo this while the node still exists.
  fSearchGroupObj->SetEditor(this);
  SelectMatchType();
}

TCriteriaGroup::~TCriteriaGroup() {
  // Deleting a child widget also takes it off its parent's list, so the QWidget base does not
  // delete it again. After Release both lists are empty and these loops do nothing.
  for (TCriteriaRow* row : fRowList) delete row;
  fRowList.clear();
  for (TCriteriaGroup* group : fGroupList) delete group;
  fGroupList.clear();
  // If another frame has registered itself for the node in the meantime, its registration stays.
  if (fSearchGroupObj && fSearchGroupObj->Editor() == this) fSearchGroupObj->SetEditor(nullptr);
}

void TCriteriaGroup::SelectMatchType() {
  if (!fSearchGroupObj) return;
  if (fSearchGroupObj->MatchType == mtAllCriteria)
    editMatchAll->setChecked(true);
  else if (fSearchGroupObj->MatchType == mtAnyCriteria)
    editMatchAny->setChecked(true);
}

bool TCriteriaGroup::event(QEvent* e) {
  const bool handled = QFrame::event(e);
  // NewGroup builds a group without a parent, so the captions are measured here, once the frame
  // has joined the widget tree. Qt sends the same event when a parent is taken away, which the
  // parentWidget() test filters out.
  if (e->type() == QEvent::ParentChange && parentWidget() && !fReleased) {
    UpdateCaptions();
    ArrangeChildren();
  }
  return handled;
}

void TCriteriaGroup::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  AlignBorders();
  // Members' heights never follow the width, so only a new width lays the group out again.
  if (e->size().width() != fLastWidth) FrameResize();
}

// The panel on top, the bottom border under everything, the side borders between them.
void TCriteriaGroup::AlignBorders() {
  const int w = width(), h = height();
  const int top = Panel1->height();
  const int bottom = 2;
  Panel1->setGeometry(0, 0, w, top);
  bottomBorder->setGeometry(0, std::max(top, h - bottom), w, bottom);
  // At the starting size of 723 by 147 with a 41 high panel, the bottom strip lies at y 145 and
  // the sides are 147 - 41 - 2 = 104 high. The limits matter when the frame is lower than its
  // panel and strip together, where the height would turn negative.
  const int side = std::max(0, h - top - bottom);
  leftBorder->setGeometry(0, top, 2, side);
  rightBorder->setGeometry(std::max(0, w - 2), top, 2, side);
}

void TCriteriaGroup::FrameResize() {
  // Stored first, so that the resizeEvent caused by ArrangeChildren changing only the height does
  // not lead back here.
  fLastWidth = width();
  AlignBorders();
  TGroupButtonInput in;
  in.PanelClientWidth = Panel1->width();
  // isHidden asks about the button's own state. isVisible would be false for all three while a
  // parent is not on screen, and they would be left out of the placing.
  in.DeleteVisible = !btnDeleteGroup->isHidden();
  in.AddRowVisible = !btnAddCriteriaRow->isHidden();
  in.AddGroupVisible = !btnAddGroup->isHidden();
  in.DeleteWidth = btnDeleteGroup->width();
  in.AddRowWidth = btnAddCriteriaRow->width();
  in.AddGroupWidth = btnAddGroup->width();
  in.DeleteLeft = btnDeleteGroup->x();
  in.AddRowLeft = btnAddCriteriaRow->x();
  in.AddGroupLeft = btnAddGroup->x();
  in.MatchAllWidth = editMatchAll->width();
  const TGroupButtonPlaces p = PlaceGroupButtons(in);
  btnDeleteGroup->move(p.DeleteLeft, btnDeleteGroup->y());
  btnAddCriteriaRow->move(p.AddRowLeft, btnAddCriteriaRow->y());
  btnAddGroup->move(p.AddGroupLeft, btnAddGroup->y());
  editMatchAll->move(p.MatchAllLeft, editMatchAll->y());
  editMatchAny->move(p.MatchAnyLeft, editMatchAny->y());
  ArrangeChildren();
}

void TCriteriaGroup::ArrangeChildren() {
  // The lock is held while members are being placed and while SearchLoaded builds them; height
  // reports arriving in that time end here.
  if (fArrangeLock > 0) return;
  // The right border's x is the right limit for the members below, so it has to match the current
  // width first.
  AlignBorders();
  std::vector<int> rowHeights, groupHeights;
  rowHeights.reserve(fRowList.size());
  groupHeights.reserve(fGroupList.size());
  for (const TCriteriaRow* row : fRowList) rowHeights.push_back(row->height());
  for (const TCriteriaGroup* group : fGroupList) groupHeights.push_back(group->height());
  // Returns one rectangle per height passed in, in the same order; the loops below rely on that
  // when they use one index for both lists.
  const TGroupArrangement a = ArrangeGroupChildren(Panel1->height(), leftBorder->width(), rightBorder->x(),
                                                   bottomBorder->height(), rowHeights, groupHeights);
  // Placing a member may make it report its height; that changes nothing here.
  ++fArrangeLock;
  for (size_t i = 0; i < fRowList.size(); ++i) {
    const TLayoutRect& r = a.Rows[i];
    fRowList[i]->setGeometry(r.Left, r.Top, std::max(0, r.Width), r.Height);
  }
  for (size_t i = 0; i < fGroupList.size(); ++i) {
    const TLayoutRect& r = a.Groups[i];
    fGroupList[i]->setGeometry(r.Left, r.Top, std::max(0, r.Width), r.Height);
  }
  --fArrangeLock;
  // Only the height follows from the members; the width is set by the holder.
  resize(width(), a.ClientHeight);
  // A hidden widget gets its resizeEvent only when it is shown, so the borders are moved to the
  // new height here.
  AlignBorders();
  // A copy: the holder may disconnect this group while it handles the call.
  if (const TGroupEvent handler = OnHeightChange) handler(this);
}

// One index runs through the rows and on into the groups, so the colours keep alternating across
// the two lists: after three rows in light, cream, light, the first group is cream. Adding or
// deleting a member can shift the others, so the callers colour them all again.
void TCriteriaGroup::ColourChildren() {
  const QColor light = palette().color(QPalette::Midlight);
  int i = 0;
  for (TCriteriaRow* row : fRowList) PaintMember(row, i++ % 2 == 0 ? light : CreamColour());
  for (TCriteriaGroup* group : fGroupList) PaintMember(group, i++ % 2 == 0 ? light : CreamColour());
}

TCriteriaRow* TCriteriaGroup::NewRow(TSearchCriteriaObj* Criteria) {
  auto* row = new TCriteriaRow(nullptr, SearchInfo, Criteria, fMessages);
  row->SetOnHeightChange([this](TCriteriaRow*) { ChildHeightChanged(); });
  row->SetOnDeleteClicked([this](TCriteriaRow* sender) { ChildDeleteClicked(sender); });
  // Listed before it is named, since the name carries its place counted from 1: the third row of a
  // group named "G" becomes "GCR3".
  fRowList.push_back(row);
  row->setObjectName(objectName() + "CR" + QString::number(fRowList.size()));
  row->setParent(this);
  // Qt hides a widget when its parent changes, so it has to be shown again.
  row->setVisible(true);
  return row;
}

TCriteriaGroup* TCriteriaGroup::NewGroup(TSearchGroupObj* Group) {
  auto* group = new TCriteriaGroup(SearchInfo, Group, fMessages, fLevel + 1);
  group->OnHeightChange = [this](TCriteriaGroup*) { ChildHeightChanged(); };
  group->OnDeleteClicked = [this](TCriteriaGroup* sender) { ChildDeleteClicked(sender); };
  fGroupList.push_back(group);
  group->setObjectName(objectName() + "GR" + QString::number(fGroupList.size()));
  // The callbacks and the list entry must be in place by now: the parent change makes the new
  // group arrange itself and report its height, and this group then looks for it in fGroupList.
  group->setParent(this);
  group->setVisible(true);
  return group;
}

void TCriteriaGroup::btnAddCriteriaRowClick() {
  if (fReleased || !fSearchGroupObj) return;
  // The model node comes first, because the row needs one to edit.
  NewRow(fSearchGroupObj->NewCriteria());
  ColourChildren();
  ArrangeChildren();
  update();
}

void TCriteriaGroup::btnAddGroupClick() {
  // Repeats the limit that disables the button, so a call that does not come from the button is
  // held to it as well.
  if (fReleased || !fSearchGroupObj || fLevel >= MaxSearchGroupDepth) return;
  NewGroup(fSearchGroupObj->NewSearchGroup());
  ColourChildren();
  ArrangeChildren();
  update();
}

bool TCriteriaGroup::AskYesNo(const std::string& Text) {
  return fMessages.ShowMessage(Text, SearchInfo->GetCaptions().DeleteCaption(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TCriteriaGroup::btnDeleteGroupClick() {
  if (fReleased || !fSearchGroupObj) return;
  // The group may be released while the question is open, so fReleased is read again after the
  // answer.
  if (!AskYesNo(SearchInfo->GetCaptions().DeleteGroup()) || fReleased) return;
  // Called through a copy, because the holder's Release of this group clears OnDeleteClicked while
  // the call is still running.
  if (const TGroupEvent handler = OnDeleteClicked) handler(this);
}

namespace {

// Compares addresses among the direct children only; a node deeper in the tree does not count, and
// a null on either side gives false.
bool IsChild(const TSearchGroupObj* parent, const TSearchCriteriaBase* node) {
  if (!parent || !node) return false;
  return std::any_of(parent->ChildList().begin(), parent->ChildList().end(),
                     [node](const auto& child) { return child.get() == node; });
}

}  // namespace

// The model node goes first; the frame forgets it at once and is freed once the click that
// asked for this has returned.
void TCriteriaGroup::ChildDeleteClicked(TCriteriaGroup* Group) {
  if (fReleased) return;
  TSearchGroupObj* node = Group->SearchGroupObj();
  const auto it = std::find(fGroupList.begin(), fGroupList.end(), Group);
  const bool listed = it != fGroupList.end();
  if (listed) fGroupList.erase(it);
  if (IsChild(fSearchGroupObj, node)) {
    // Release goes first: it clears the frame's pointer to the node, which RemoveGroup then takes
    // out of the model.
    Group->Release();
    fSearchGroupObj->RemoveGroup(node);
  } else if (listed) {
    // The node is not a child of this group's model node, so only the frame goes and the model
    // stays as it is.
    Group->hide();
    Group->deleteLater();
  }
  ColourChildren();
  ArrangeChildren();
}

void TCriteriaGroup::ChildDeleteClicked(TCriteriaRow* Row) {
  if (fReleased) return;
  TSearchCriteriaObj* node = Row->SearchCriteriaObj();
  const auto it = std::find(fRowList.begin(), fRowList.end(), Row);
  const bool listed = it != fRowList.end();
  if (listed) fRowList.erase(it);
  // The same order as for a group: the row lets go of its node before the model removes it.
  if (IsChild(fSearchGroupObj, node)) {
    Row->Release();
    fSearchGroupObj->RemoveCriteria(node);
  } else if (listed) {
    Row->hide();
    Row->deleteLater();
  }
  ColourChildren();
  ArrangeChildren();
}

void TCriteriaGroup::ChildHeightChanged() {
  if (!fReleased) ArrangeChildren();
}

// Cuts the frame off from model and holder but leaves the deletion to the event loop, because the
// call may come from a click on one of the frame's own buttons. A second call does nothing.
void TCriteriaGroup::Release() {
  if (fReleased) return;
  fReleased = true;
  fSearchGroupObj = nullptr;
  OnHeightChange = nullptr;
  OnDeleteClicked = nullptr;
  // The members go with this frame (or before it, from their own release).
  for (TCriteriaRow* row : fRowList) row->Release();
  for (TCriteriaGroup* group : fGroupList) group->Release();
  // A member's own deferred deletion may run before this frame's, and the destructor would then
  // find dangling pointers in the lists.
  fRowList.clear();
  fGroupList.clear();
  for (QObject* child : Panel1->children()) QObject::disconnect(child, nullptr, this, nullptr);
  // The delete button is a child of the frame itself, so the loop over Panel1 does not reach it.
  QObject::disconnect(btnDeleteGroup, nullptr, this, nullptr);
  hide();
  deleteLater();
}

void TCriteriaGroup::UpdateCaptions() {
  const TSearchCaptionData& captions = SearchInfo->GetCaptions();
  TTranslationCore core(this);
  core.ChangeControlCaption(editMatchAll, ToQ(captions.MatchAllRows()));
  core.ChangeControlCaption(editMatchAny, ToQ(captions.MatchAnyRows()));
  core.ChangeControlCaption(btnAddGroup, ToQ(captions.NewGroup()));
  core.ChangeControlCaption(btnAddCriteriaRow, ToQ(captions.NewRow()));
  core.ChangeControlCaption(btnDeleteGroup, ToQ(captions.CaptionDelete()));
  const int radio = std::max(editMatchAll->width(), editMatchAny->width());
  editMatchAll->resize(radio, editMatchAll->height());
  editMatchAny->resize(radio, editMatchAny->height());
  // The three buttons share the widest fitted width: 105, 98 and 75 all become 105. The radio
  // buttons are evened out in the same way above.
  const int button = std::max({btnAddGroup->width(), btnAddCriteriaRow->width(), btnDeleteGroup->width()});
  for (TBitBtn* b : {btnAddGroup, btnAddCriteriaRow, btnDeleteGroup}) b->resize(button, b->height());
  for (TCriteriaRow* row : fRowList) row->UpdateCaptions();
  for (TCriteriaGroup* group : fGroupList) group->UpdateCaptions();
  // Comes last, because the places of the buttons and the members depend on the sizes set above.
  FrameResize();
}

void TCriteriaGroup::UpdateFieldList() {
  for (TCriteriaRow* row : fRowList) row->UpdateFieldList();
  for (TCriteriaGroup* group : fGroupList) group->UpdateFieldList();
}

// Meant for a frame without members: it makes one for each model child and does not check whether
// that child has a frame already.
void TCriteriaGroup::SearchLoaded() {
  if (!fSearchGroupObj) return;
  SelectMatchType();
  // One arrangement at the end, not one per member.
  ++fArrangeLock;
  for (const auto& child : fSearchGroupObj->ChildList()) {
    // The type decides the cast; whatever is not a group is treated as a criteria row.
    if (child->ObjectType() == sTypeGroup) {
      NewGroup(static_cast<TSearchGroupObj*>(child.get()))->SearchLoaded();
    } else {
      NewRow(static_cast<TSearchCriteriaObj*>(child.get()))->SearchLoaded();
    }
  }
  --fArrangeLock;
  ColourChildren();
  ArrangeChildren();
  update();
}

// Writes only this group's own match choice to the model; rows and nested groups are not visited.
// With neither button checked the model keeps its value.
void TCriteriaGroup::PostEditValues() {
  if (!fSearchGroupObj) return;
  if (editMatchAll->isChecked())
    fSearchGroupObj->MatchType = mtAllCriteria;
  else if (editMatchAny->isChecked())
    fSearchGroupObj->MatchType = mtAnyCriteria;
}

// Rows come first, then groups, and the joining word stands only between non-empty texts. With
// Match All, the texts "A", "" and "B" give "A", a line break and "AND B". Without Match All
// checked, the word is OR.
std::string TCriteriaGroup::GetPrintText() {
  std::string text;
  const char* join = editMatchAll->isChecked() ? "AND " : "OR ";
  const auto append = [&](const std::string& line) {
    if (line.empty()) return;
    if (!text.empty()) text += std::string("\r\n") + join;
    text += line;
  };
  for (TCriteriaRow* row : fRowList) append(row->GetPrintText());
  for (TCriteriaGroup* group : fGroupList) append(group->GetPrintText());
  return text;
}

void TCriteriaGroup::Clear() {
  // The frames go before their nodes, because a group's destructor still asks its node for the
  // registered editor. Unlike Release this deletes at once, so it must not run from inside a
  // member's own handler.
  for (TCriteriaGroup* group : fGroupList) delete group;
  fGroupList.clear();
  for (TCriteriaRow* row : fRowList) delete row;
  fRowList.clear();
  if (fSearchGroupObj) {
    // Ends only because each removal shortens the list; the last child is fetched anew in every
    // round.
    while (!fSearchGroupObj->ChildList().empty()) {
      TSearchCriteriaBase* last = fSearchGroupObj->ChildList().back().get();
      if (last->ObjectType() == sTypeGroup)
        fSearchGroupObj->RemoveGroup(static_cast<TSearchGroupObj*>(last));
      else
        fSearchGroupObj->RemoveCriteria(static_cast<TSearchCriteriaObj*>(last));
    }
  }
  // Shrinks the empty group and passes the new height on to its holder.
  ArrangeChildren();
}
