/*
 * Builds the search criteria editor and keeps its group frames in step with the criteria model.
 * Control clicks, caption changes, field changes and the begin and end of a load arrive through
 * handlers hooked up in the constructor. FrameResize places the fixed controls with
 * LayoutSearchEntry, while RestackGroups stacks the frames of fGroupList inside the scroll area.
 * fStackLock holds the stacking back during bulk work, and fFillingCategories keeps changes to the
 * category list from looking like a choice. Group frames point at nodes of the model, so Clear
 * deletes the frames before it empties the model.
 */
#include "frame_SearchEntry.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

#include "cls_CriteriaGroupLayout.h"
#include "cls_DesktopMessageService.h"
#include "cls_QtText.h"
#include "cls_TembraAppInfo.h"
#include "frame_CriteriaGroup.h"

namespace {

// The scroll area's content: tells the frame when the area gave it a new size.
class TGroupHost : public QWidget {
 public:
  // May be empty, in which case a resize passes without a call.
  std::function<void()> OnResize;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (OnResize) OnResize();
  }
};

TBitBtn* NewButton(QWidget* parent, const QString& text, QStyle::StandardPixmap glyph) {
  auto* button = new TBitBtn(parent);
  button->resize(90, 25);
  button->setText(text);
  button->SetGlyph(button->style()->standardIcon(glyph).pixmap(16, 16));
  return button;
}

// Criteria whose field the current field list does not offer, in tree order.
void CollectLeftOut(const TSearchGroupObj& Group, const TSearchFieldList& Fields, std::vector<std::string>& Out) {
  for (const auto& child : Group.ChildList()) {
    if (child->ObjectType() == sTypeGroup) {
      // Recursing on the spot keeps tree order: a nested group's fields come out where the group
      // stands among its siblings.
      CollectLeftOut(static_cast<const TSearchGroupObj&>(*child), Fields, Out);
    } else {
      const auto& criteria = static_cast<const TSearchCriteriaObj&>(*child);
      // A criterion with no field chosen yet does not count as left out. A field used by two
      // criteria is listed twice.
      if (!criteria.PrimaryField.empty() && Fields.IndexForField(criteria.PrimaryField) < 0)
        Out.push_back(criteria.PrimaryField);
    }
  }
}

}  // namespace

TSearchCriteriaEntry::TSearchCriteriaEntry(QWidget* AOwner) : QFrame(AOwner) {
  // A widget that is not shown yet gets its resize event only before it is shown, so this does not
  // run FrameResize while the controls are still missing.
  resize(749, 271);
  lblCategory = new QLabel("Search Category:", this);
  QFont bold = lblCategory->font();
  bold.setBold(true);
  lblCategory->setFont(bold);
  comboCategory = new QComboBox(this);
  comboCategory->setEditable(false);
  comboCategory->resize(200, comboCategory->sizeHint().height());
  comboCategory->setMinimumContentsLength(1);
  lblCategory->setBuddy(comboCategory);
  btnRunSearch = NewButton(this, "Search Now", QStyle::SP_FileDialogContentsView);
  btnNewGroup = NewButton(this, "New Group", QStyle::SP_FileDialogNewFolder);
  // Both radio buttons have this frame as parent, so Qt makes them exclusive: checking one
  // unchecks the other.
  editMatchAll = new QRadioButton("Match All Rows", this);
  editMatchAll->resize(113, 17);
  editMatchAll->setChecked(true);
  editMatchAny = new QRadioButton("Match Any Row", this);
  editMatchAny->resize(113, 17);
  RowDisplay = new QScrollArea(this);
  RowDisplay->setFrameShape(QFrame::NoFrame);
  // The area fits its content to the viewport but not below the content's minimum height.
  // RestackGroups sets that minimum, which is what brings up the vertical scroll bar.
  RowDisplay->setWidgetResizable(true);
  RowDisplay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* host = new TGroupHost;
  host->OnResize = [this] { RestackGroups(); };
  // Must be set before the content can get a resize event, as RestackGroups reads this pointer and
  // it has no initial value.
  fGroupHost = host;
  RowDisplay->setWidget(fGroupHost);
  // The parent's background shows through the area and its content.
  RowDisplay->viewport()->setAutoFillBackground(false);
  // setWidget turns this property on for the content, so it has to be switched off after that
  // call.
  fGroupHost->setAutoFillBackground(false);

  connect(btnRunSearch, &QPushButton::clicked, this, [this] { btnRunSearchClick(); });
  connect(btnNewGroup, &QPushButton::clicked, this, [this] { btnNewGroupClick(); });
  // clicked does not fire on setChecked, so SearchLoadEnd can check a button without MatchType
  // being written back.
  connect(editMatchAll, &QRadioButton::clicked, this, [this] { MatchType_OnChange(); });
  connect(editMatchAny, &QRadioButton::clicked, this, [this] { MatchType_OnChange(); });
  connect(comboCategory, &QComboBox::currentIndexChanged, this, [this] {
    if (!fFillingCategories) comboCategoryPropertiesChange();
  });

  fCaptionData = std::make_unique<TSearchCaptionData>();
  fCaptionData->OnChange = [this](TSearchCaptionData*) { UpdateCaptions(); };
  UpdateCaptions();
  fSearchFields = std::make_unique<TSearchFieldList>();
  // The kind of notification makes no difference: each one leads to the same refresh of the
  // groups' field lists.
  fSearchFields->OnNotify = [this](TSearchFieldList*, TSearchFieldObject*, TCollectionNotification) {
    SearchFieldsChanged();
  };
  fSearchCriteria = std::make_unique<TSearchCriteriaList>();
  fSearchCriteria->OnSearchLoadBegin = [this](TSearchCriteriaList*) { SearchLoadBegin(); };
  fSearchCriteria->OnSearchLoadEnd = [this](TSearchCriteriaList*) { SearchLoadEnd(); };
}

// The group frames go first, while the captions, fields and criteria are still alive. Left to
// QWidget's destructor, which deletes children after the members are gone, they would outlive all
// three.
TSearchCriteriaEntry::~TSearchCriteriaEntry() {
  Clear();
  // The lists go with their owners; none of them calls back into a frame half gone.
  fSearchCriteria->OnSearchLoadBegin = nullptr;
  fSearchCriteria->OnSearchLoadEnd = nullptr;
  fSearchFields->OnNotify = nullptr;
  fCaptionData->OnChange = nullptr;
  fSearchCriteria.reset();
  fSearchFields.reset();
  fCaptionData.reset();
}

// ---- layout and captions ---------------------------------------------------------------------

void TSearchCriteriaEntry::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  FrameResize();
}

void TSearchCriteriaEntry::FrameResize() {
  TEntryLayoutInput in;
  in.ClientWidth = width();
  in.ClientHeight = height();
  // isHidden asks for the control's own state. isVisible would be false until the frame itself is
  // shown, and a layout done before that would drop the category line.
  in.CategoryVisible = !comboCategory->isHidden();
  in.RunVisible = !btnRunSearch->isHidden();
  in.LabelWidth = lblCategory->width();
  in.LabelHeight = lblCategory->height();
  in.ComboWidth = comboCategory->width();
  in.ComboHeight = comboCategory->height();
  in.RunWidth = btnRunSearch->width();
  in.RunHeight = btnRunSearch->height();
  in.LabelLeft = lblCategory->x();
  in.LabelTop = lblCategory->y();
  in.ComboLeft = comboCategory->x();
  in.ComboTop = comboCategory->y();
  in.RunLeft = btnRunSearch->x();
  in.RunTop = btnRunSearch->y();
  in.NewGroupWidth = btnNewGroup->width();
  in.NewGroupHeight = btnNewGroup->height();
  in.MatchAllWidth = editMatchAll->width();
  in.MatchAllHeight = editMatchAll->height();
  in.MatchAnyWidth = editMatchAny->width();
  const TEntryLayout l = LayoutSearchEntry(in);
  lblCategory->move(l.LabelLeft, l.LabelTop);
  comboCategory->move(l.ComboLeft, l.ComboTop);
  btnRunSearch->move(l.RunLeft, l.RunTop);
  btnNewGroup->move(l.NewGroupLeft, l.NewGroupTop);
  editMatchAll->move(l.MatchAllLeft, l.MatchAllTop);
  editMatchAny->move(l.MatchAnyLeft, l.MatchAnyTop);
  // A frame shorter than the lines above the area gives a negative height. With the category line
  // hidden and New Group 25 high, the area starts at 30, so a frame 20 high yields -10, held here
  // at 0.
  RowDisplay->setGeometry(l.RowDisplay.Left, l.RowDisplay.Top, std::max(0, l.RowDisplay.Width),
                          std::max(0, l.RowDisplay.Height));
}

void TSearchCriteriaEntry::UpdateCaptions() {
  TTranslationCore core(this);
  core.ChangeControlCaption(lblCategory, ToQ(fCaptionData->Category() + ":"));
  // LayoutSearchEntry centres the label on the combo by its height, so the height has to follow
  // the current font.
  lblCategory->resize(lblCategory->width(), lblCategory->fontMetrics().height());
  core.ChangeControlCaption(editMatchAll, ToQ(fCaptionData->MatchAllGroups()));
  core.ChangeControlCaption(editMatchAny, ToQ(fCaptionData->MatchAnyGroup()));
  core.ChangeControlCaption(btnRunSearch, ToQ(fCaptionData->SearchButton()));
  core.ChangeControlCaption(btnNewGroup, ToQ(fCaptionData->NewGroup()));
  // Both radio buttons take the wider of the two widths: 113 and 130 become 130 each.
  const int radio = std::max(editMatchAll->width(), editMatchAny->width());
  editMatchAll->resize(radio, editMatchAll->height());
  editMatchAny->resize(radio, editMatchAny->height());
  FrameResize();
  for (TCriteriaGroup* group : fGroupList) group->UpdateCaptions();
}

void TSearchCriteriaEntry::changeEvent(QEvent* e) {
  QFrame::changeEvent(e);
  if (e->type() == QEvent::FontChange) HandleFontChange();
}

// The children already took the frame's family and size (the label keeps its bold weight);
// only the captions and their sizes need doing again.
void TSearchCriteriaEntry::HandleFontChange() {
  // Null while the constructor is still making the controls and again at the end of the
  // destructor. UpdateCaptions would dereference it.
  if (!fCaptionData) return;
  // Only the height follows the font; the width stays, as CategoryAddOption may have widened the
  // combo for a long text.
  comboCategory->resize(comboCategory->width(), comboCategory->sizeHint().height());
  UpdateCaptions();
}

bool TSearchCriteriaEntry::SearchNowVisible() const { return !btnRunSearch->isHidden(); }

void TSearchCriteriaEntry::SetSearchNowVisible(bool Value) {
  if (Value == SearchNowVisible()) return;
  btnRunSearch->setVisible(Value);
  // A hidden button no longer counts in the width of the category line, so the label and combo
  // have to be centred again.
  FrameResize();
  update();
}

bool TSearchCriteriaEntry::CategoryVisible() const { return !comboCategory->isHidden(); }

void TSearchCriteriaEntry::SetCategoryVisible(bool Value) {
  if (Value == CategoryVisible()) return;
  // Label and combo are switched together, so the combo's state alone answers for both in
  // CategoryVisible.
  comboCategory->setVisible(Value);
  lblCategory->setVisible(Value);
  FrameResize();
  update();
}

// ---- categories ------------------------------------------------------------------------------

void TSearchCriteriaEntry::CategoryClear() {
  // Clearing resets the current index, which would otherwise be reported as a category change.
  fFillingCategories = true;
  comboCategory->clear();
  fFillingCategories = false;
}

void TSearchCriteriaEntry::CategoryAddOption(const std::string& Text, const QVariant& Data) {
  const QString text = ToQ(Text);
  // Kept in order without regard to case; a new entry goes after its equals.
  int index = 0;
  // With Books and Music present, adding "books" passes Books as an equal, stops at Music and goes
  // in at index 1.
  while (index < comboCategory->count() &&
         QString::compare(comboCategory->itemText(index), text, Qt::CaseInsensitive) <= 0)
    ++index;
  // Qt selects the first item put into an empty combo that is not editable. The selection from
  // before the insert tells whether that has to be undone.
  const int selected = comboCategory->currentIndex();
  fFillingCategories = true;
  comboCategory->insertItem(index, text, Data);
  // Adding chooses nothing: the first entry stays unselected, like the rest.
  if (selected < 0) comboCategory->setCurrentIndex(-1);
  fFillingCategories = false;
  // The combo grows but does not shrink here. A text 180 wide with a scroll bar of 17 needs 180 +
  // 17 + 8 = 205, so a combo of 200 is widened and the line laid out again.
  const int w = CategoryWidthFor(comboCategory->fontMetrics().horizontalAdvance(text),
                                 comboCategory->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, comboCategory));
  if (comboCategory->width() < w) {
    comboCategory->resize(w, comboCategory->height());
    FrameResize();
  }
}

int TSearchCriteriaEntry::CategoryCount() const { return comboCategory->count(); }

void TSearchCriteriaEntry::CategorySelectItem(int Index) {
  if (Index < 0 || Index >= comboCategory->count()) return;
  // Runs without fFillingCategories, so a new index reaches OnCategoryChange like a choice by
  // hand. Selecting the current entry again raises no signal.
  comboCategory->setCurrentIndex(Index);
}

QVariant TSearchCriteriaEntry::CategoryGetSelectedObject() const {
  const int index = comboCategory->currentIndex();
  return index < 0 ? QVariant() : comboCategory->itemData(index);
}

QVariant TSearchCriteriaEntry::CategoryGetObject(int Index) const {
  if (Index < 0 || Index >= comboCategory->count()) return QVariant();
  return comboCategory->itemData(Index);
}

void TSearchCriteriaEntry::comboCategoryPropertiesChange() {
  if (OnCategoryChange) OnCategoryChange(this);
}

// ---- ISearchInfo -----------------------------------------------------------------------------

void TSearchCriteriaEntry::TriggerSearchExecute() {
  // The Search Now button and callers holding an ISearchInfo both end here; without a handler
  // nothing happens.
  if (OnRunSearch) OnRunSearch(this);
}

std::string TSearchCriteriaEntry::GetFrequencyMask() {
  std::string mask;
  // The handler fills the string in place; without one the caller gets an empty mask.
  if (OnGetFrequencyMask) OnGetFrequencyMask(this, mask);
  return mask;
}

std::string TSearchCriteriaEntry::GetDateMask() {
  std::string mask;
  if (OnGetDateMask) OnGetDateMask(this, mask);
  return mask;
}

void TSearchCriteriaEntry::GetPickListData(const std::string& FieldName, std::vector<std::string>& ItemList) {
  // ItemList is not cleared here, so without a handler it keeps whatever the caller had in it.
  if (OnGetPickListData) OnGetPickListData(this, FieldName, ItemList);
}

void TSearchCriteriaEntry::GetLookupData(const std::string& FieldName, std::vector<TSearchLookupItem>& ItemList) {
  if (OnGetLookupData) OnGetLookupData(this, FieldName, ItemList);
}

// ---- groups ----------------------------------------------------------------------------------

TCriteriaGroup* TSearchCriteriaEntry::NewGroupFrame(TSearchGroupObj* Group) {
  // Messages() is asked anew for each frame, so a frame is given the service in force when it is
  // made.
  return new TCriteriaGroup(this, Group, Messages(), 1);
}

void TSearchCriteriaEntry::AddGroupFrame(TCriteriaGroup* Group) {
  Group->OnDeleteClicked = [this](TCriteriaGroup* sender) { GroupDeleteClicked(sender); };
  // Groups stand one under the other in the area, so a new height moves the ones below.
  Group->OnHeightChange = [this](TCriteriaGroup*) { RestackGroups(); };
  fGroupList.push_back(Group);
  // Numbered by the list's size after adding: the second group in a frame named Entry becomes
  // EntrySG2.
  Group->setObjectName(objectName() + "SG" + QString::number(fGroupList.size()));
  Group->setParent(fGroupHost);
  // setParent hides a widget, so showing it has to come afterwards.
  Group->setVisible(true);
  RestackGroups();
}

void TSearchCriteriaEntry::RestackGroups() {
  if (fStackLock > 0) return;
  const int w = fGroupHost->width();
  int y = 0;
  // Setting a geometry may make a group report a new height, which would call this method again in
  // mid-loop; the lock turns that call away.
  ++fStackLock;
  for (TCriteriaGroup* group : fGroupList) {
    group->setGeometry(0, y, w, group->height());
    // The height is read after setGeometry, so a change brought on by the new width counts.
    // Heights of 60 and 80 give tops 0 and 60 and a minimum height of 140.
    y += group->height();
  }
  --fStackLock;
  // Done with the lock released, so that if the scroll bar appears and narrows the content, the
  // resize restacks the groups at the new width.
  fGroupHost->setMinimumHeight(y);
}

void TSearchCriteriaEntry::btnNewGroupClick() {
  AddGroupFrame(NewGroupFrame(fSearchCriteria->NewSearchGroup()));
  ColourGroups();
}

void TSearchCriteriaEntry::GroupDeleteClicked(TCriteriaGroup* Group) {
  TSearchGroupObj* node = Group->SearchGroupObj();
  const auto& groups = fSearchCriteria->Groups();
  const auto it = std::find(fGroupList.begin(), fGroupList.end(), Group);
  const bool listed = it != fGroupList.end();
  if (listed) fGroupList.erase(it);
  // Asked for from inside the group's own click: the frame goes once that has returned.
  if (node && std::any_of(groups.begin(), groups.end(), [node](const auto& g) { return g.get() == node; })) {
    Group->Release();
    fSearchCriteria->RemoveGroup(node);
  } else if (listed) {
    Group->hide();
    Group->deleteLater();
  }
  // Deleting the last group puts a new one in its place, though without the first row that
  // NewSearch adds. A second request for a frame already off the list adds nothing.
  if (listed && fGroupList.empty()) btnNewGroupClick();
  // The groups below have moved up one place, and the colours go by place.
  ColourGroups();
  RestackGroups();
}

void TSearchCriteriaEntry::ColourGroups() {
  const QColor light = palette().color(QPalette::Midlight);
  for (size_t i = 0; i < fGroupList.size(); ++i) {
    // Starts from the group's own palette, so its other colours stay as they are.
    QPalette palette = fGroupList[i]->palette();
    palette.setColor(QPalette::Window, i % 2 == 0 ? light : CreamColour());
    fGroupList[i]->setPalette(palette);
    // Without this a child widget does not paint its Window colour and the parent shows through.
    fGroupList[i]->setAutoFillBackground(true);
  }
}

void TSearchCriteriaEntry::NewSearch() {
  Clear();
  TCriteriaGroup* group = NewGroupFrame(fSearchCriteria->NewSearchGroup());
  AddGroupFrame(group);
  // Comes after AddGroupFrame has hooked up OnHeightChange, so a height change from the new row
  // can restack the area.
  group->btnAddCriteriaRowClick();
  ColourGroups();
}

void TSearchCriteriaEntry::Clear() {
  // Each frame lets go of its node as it goes, then the model frees the nodes.
  ++fStackLock;
  // Deleted at once, not later, because the nodes go next. Clear must therefore not be called from
  // inside a group's own click.
  for (TCriteriaGroup* group : fGroupList) delete group;
  fGroupList.clear();
  --fStackLock;
  if (fSearchCriteria->Count() > 0) fSearchCriteria->Clear();
  // With no groups left this sets the content's minimum height back to 0.
  RestackGroups();
}

// ---- loading and fields ----------------------------------------------------------------------

void TSearchCriteriaEntry::SearchLoadBegin() { Clear(); }

void TSearchCriteriaEntry::SearchLoadEnd() {
  // A MatchType that is neither of these two leaves the buttons as they were.
  if (fSearchCriteria->MatchType == mtAllCriteria)
    editMatchAll->setChecked(true);
  else if (fSearchCriteria->MatchType == mtAnyCriteria)
    editMatchAny->setChecked(true);
  std::vector<std::string> leftOut;
  for (const auto& group : fSearchCriteria->Groups()) CollectLeftOut(*group, *fSearchFields, leftOut);
  // AddGroupFrame restacks for each group; under the lock those calls return at once and a single
  // pass follows the loop.
  ++fStackLock;
  for (const auto& group : fSearchCriteria->Groups()) {
    TCriteriaGroup* frame = NewGroupFrame(group.get());
    AddGroupFrame(frame);
    frame->SearchLoaded();
  }
  --fStackLock;
  ColourGroups();
  RestackGroups();
  FrameResize();
  // Left to the end, so the groups are in place and the lock is released before the message shows.
  if (!leftOut.empty()) ReportLeftOutRules(leftOut);
}

void TSearchCriteriaEntry::ReportLeftOutRules(const std::vector<std::string>& Fields) {
  std::string text = "These rules were left out, as their fields are not offered here:";
  for (const std::string& field : Fields) text += "\r\n" + field;
  Messages().ShowMessage(text, "", MB_OK | MB_ICONWARNING);
}

IMessageService& TSearchCriteriaEntry::Messages() {
  // A service that was set wins. Otherwise a desktop one is made on first need, with the window
  // the frame is in at that moment, and kept.
  if (fMessages) return *fMessages;
  if (!fDesktopMessages) fDesktopMessages = std::make_unique<TDesktopMessageService>(window());
  return *fDesktopMessages;
}

void TSearchCriteriaEntry::SearchFieldsChanged() {
  // While InUpdate holds, the notice is dropped without refreshing the groups.
  if (!fSearchFields || fSearchFields->InUpdate()) return;
  if (fAppInfo)
    fAppInfo->ShowHourGlassCursor();
  else
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  for (TCriteriaGroup* group : fGroupList) group->UpdateFieldList();
  // restoreOverrideCursor undoes one setOverrideCursor, so each path has to close what it opened
  // above.
  if (fAppInfo)
    fAppInfo->ShowDefaultCursor();
  else
    QGuiApplication::restoreOverrideCursor();
}

void TSearchCriteriaEntry::MatchType_OnChange() {
  if (!fSearchCriteria) return;
  if (editMatchAll->isChecked())
    fSearchCriteria->MatchType = mtAllCriteria;
  else if (editMatchAny->isChecked())
    fSearchCriteria->MatchType = mtAnyCriteria;
}

std::string TSearchCriteriaEntry::GetPrintText() {
  std::string text;
  const char* join = editMatchAll->isChecked() ? "AND " : "OR ";
  for (TCriteriaGroup* group : fGroupList) {
    const std::string line = group->GetPrintText();
    // Skipped before the join word is added, so an empty group leaves no stray AND or OR. Under
    // Match All, the texts A, empty and B print as A, then "AND B" on the next line.
    if (line.empty()) continue;
    if (!text.empty()) text += std::string("\r\n") + join;
    text += line;
  }
  return text;
}
