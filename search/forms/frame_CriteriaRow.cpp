/*
 * Edits one search criterion as a row: a field list, an operator list, one or two value editors
 * and any number of extra "or" lines below them. Choosing a field copies its attributes into the
 * criterion and refills the operators; selecting the default operator then builds the value
 * editors that fit the search type. PostEditValues reads the editors back into the criterion, and
 * SearchLoaded goes the other way, from a loaded criterion to the controls. While
 * fFieldListUpdating is set the change handlers do nothing, so a load cannot overwrite its own
 * criterion. The or-lines copy the kind, mask, entries and position of the row's own editors, so
 * the row must be configured before them.
 */
#include "frame_CriteriaRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStandardItemModel>
#include <algorithm>
#include <cmath>
#include <memory>

#include "cls_CriteriaEditors.h"
#include "cls_QtText.h"
#include "cls_SearchCaptions.h"
#include "cls_TranslationCore.h"
#include "iface_MessageService.h"

// The field list's entries in display order (titles sorted without case), shared by every row
// that shows the same fields: a load of many rows sorts and converts the titles once.
struct TFieldEntry {
  QString Title;
  TSearchFieldObject* Field;
  QString Name;
};
// Titles has one entry more than Items, because its first title is empty and stands for "no
// field". With three fields there are four titles, and drop-down index 2 belongs to Items[1].
struct TFieldEntries {
  std::vector<TFieldEntry> Items;
  QStringList Titles;
};

namespace {

// Entries of the field list and of match-field lists carry the field object and its name; a
// lookup entry carries its identifier in the first of the two.
constexpr int kObjectRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

// These operators need no value: the row removes its editors and or-lines for them, and reading or
// writing a value does nothing.
bool IsBlankOp(TSearchOpType Op) { return Op == sotIsBlank || Op == sotIsNotBlank; }
bool IsMatchOp(TSearchOpType Op) { return Op == sotMatchesField || Op == sotDoesntMatchField; }

// In the default rounding mode ties go to the even neighbour, so 110.5 gives 110 and 1.5 gives 2.
int RoundHalfEven(double Value) { return static_cast<int>(std::lrint(Value)); }

// Exact kinds: a masked editor is no text editor and the other way round.
enum class TEditorKind { None, Text, Masked, Date, Check, DropDown };

// The masked editor is tested before the plain line edit because it is a line edit too and would
// otherwise be reported as Text. A null editor gives None, so callers may pass an empty slot.
TEditorKind KindOf(const QWidget* Editor) {
  if (!Editor) return TEditorKind::None;
  if (qobject_cast<const TMaskEdit*>(Editor)) return TEditorKind::Masked;
  if (qobject_cast<const QLineEdit*>(Editor)) return TEditorKind::Text;
  if (qobject_cast<const TDateEdit*>(Editor)) return TEditorKind::Date;
  if (qobject_cast<const QCheckBox*>(Editor)) return TEditorKind::Check;
  if (qobject_cast<const QComboBox*>(Editor)) return TEditorKind::DropDown;
  return TEditorKind::None;
}

// The parent owns the new editor. It has no position yet and stays hidden on a visible row until
// the layout code calls show().
QWidget* NewEditor(TEditorKind Kind, QWidget* Parent) {
  switch (Kind) {
    case TEditorKind::Text: return new QLineEdit(Parent);
    case TEditorKind::Masked: return new TMaskEdit(Parent);
    case TEditorKind::Date: return new TDateEdit(Parent);
    case TEditorKind::Check: return new QCheckBox(Parent);
    case TEditorKind::DropDown: {
      auto* combo = new QComboBox(Parent);
      combo->setEditable(false);
      return combo;
    }
    case TEditorKind::None: break;
  }
  return nullptr;
}

// An index of -1 yields an empty name, as the item data is then invalid.
QString NameAt(const QComboBox* Combo, int Index) { return Combo->itemData(Index, kNameRole).toString(); }

// Keeps a single cached set, found again only for the same list object with unchanged contents.
// The cache holds it weakly, so the set lives as long as some row uses it and is rebuilt for the
// next row after that.
std::shared_ptr<const TFieldEntries> SortedEntries(const TSearchFieldList& Fields) {
  struct TKey {
    const TSearchFieldObject* Field;
    std::string Name, Title;
  };
  static const TSearchFieldList* cachedList = nullptr;
  static std::vector<TKey> cachedKeys;
  static std::weak_ptr<const TFieldEntries> cached;
  // The same list object may hold other fields by now: the names and titles must match too.
  auto same = [&] {
    // The counts are compared first, so the loop below can index the cached keys without running
    // past their end.
    if (cachedList != &Fields || cachedKeys.size() != static_cast<size_t>(Fields.Count())) return false;
    for (int i = 0; i < Fields.Count(); ++i) {
      const TKey& key = cachedKeys[static_cast<size_t>(i)];
      const TSearchFieldObject* field = Fields.Items(i);
      // The cached pointer is only compared, not followed, so it may belong to a field that is
      // gone. The names are checked as well because a new field can sit at the same address.
      if (key.Field != field || key.Name != field->FieldName || key.Title != field->FieldTitle) return false;
    }
    return true;
  };
  // Locking first keeps the entries alive while they are compared. If the fields changed, rows
  // holding the old set keep it and a new one is built here.
  if (auto entries = cached.lock(); entries && same()) return entries;
  auto entries = std::make_shared<TFieldEntries>();
  entries->Items.reserve(static_cast<size_t>(Fields.Count()));
  cachedKeys.clear();
  for (int i = 0; i < Fields.Count(); ++i) {
    TSearchFieldObject* field = Fields.Items(i);
    entries->Items.push_back({ToQ(field->FieldTitle), field, ToQ(field->FieldName)});
    cachedKeys.push_back({field, field->FieldName, field->FieldTitle});
  }
  // The stable sort leaves fields with equal titles in the order of the field list.
  std::stable_sort(entries->Items.begin(), entries->Items.end(), [](const TFieldEntry& a, const TFieldEntry& b) {
    return QString::compare(a.Title, b.Title, Qt::CaseInsensitive) < 0;
  });
  entries->Titles.reserve(static_cast<qsizetype>(entries->Items.size()) + 1);
  // The empty first title is what shifts drop-down indexes by one against Items; EntryField and
  // EntryName undo that shift.
  entries->Titles.append(QString());
  for (const TFieldEntry& entry : entries->Items) entries->Titles.append(entry.Title);
  cachedList = &Fields;
  cached = entries;
  return entries;
}


// Replaces a drop-down's entries in one insertion and leaves nothing selected.
void FillCombo(QComboBox* Combo, QList<QStandardItem*> Items) {
  // Only the drop-down's own signals are blocked, so no change handler runs during the refill,
  // while the drop-down itself still follows its model. A caller that selects an entry afterwards
  // starts from -1 and so does raise the change signal.
  const QSignalBlocker block(Combo);
  auto* model = qobject_cast<QStandardItemModel*>(Combo->model());
  model->removeRows(0, model->rowCount());
  // The model takes ownership of the items here; until then nobody owns them.
  if (!Items.isEmpty()) model->invisibleRootItem()->appendRows(Items);
  // Inserting into an empty drop-down selects its first entry by itself, so the selection has to
  // be taken back.
  Combo->setCurrentIndex(-1);
}

QStandardItem* NewItem(const QString& Text) {
  auto* item = new QStandardItem(Text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// Copies entries from index First on, leaving out those that Keep rejects; without a Keep function
// all are taken. WithObjects decides whether both data roles travel along, which lookup and match
// lists need and pick lists do not. The items must be handed to a model, as FillCombo does.
QList<QStandardItem*> CopyEntries(const QComboBox* Source, int First, bool WithObjects,
                                  const std::function<bool(int)>& Keep = {}) {
  QList<QStandardItem*> items;
  for (int i = First; i < Source->count(); ++i) {
    if (Keep && !Keep(i)) continue;
    QStandardItem* item = NewItem(Source->itemText(i));
    if (WithObjects) {
      item->setData(Source->itemData(i, kObjectRole), kObjectRole);
      item->setData(Source->itemData(i, kNameRole), kNameRole);
    }
    items.append(item);
  }
  return items;
}

struct TOperatorEntry {
  TSearchOpType Op;
  TSearchCaption Caption;
};

TSearchCaption CaptionOf(TSearchOpType Op) {
  switch (Op) {
    case sotIsExactly: return TSearchCaption::IsExactly;
    case sotIsNot: return TSearchCaption::IsNot;
    case sotIsBlank: return TSearchCaption::IsBlank;
    case sotIsNotBlank: return TSearchCaption::IsNotBlank;
    case sotIsBetween: return TSearchCaption::IsBetween;
    case sotContains: return TSearchCaption::Contains;
    case sotDoesntContain: return TSearchCaption::DoesntContain;
    case sotSatrtsWith: return TSearchCaption::StartsWith;
    case sotEndsWith: return TSearchCaption::EndsWith;
    case sotDoesntStartWith: return TSearchCaption::DoesntStartWith;
    case sotDoesntEndWith: return TSearchCaption::DoesntEndWith;
    case sotIsLessThan: return TSearchCaption::IsLessThan;
    case sotIsGreaterThan: return TSearchCaption::IsGreaterThan;
    case sotLessThanEqual: return TSearchCaption::IsLessThanEqual;
    case sotGreaterThanEqual: return TSearchCaption::IsGreaterThanEqual;
    case sotIsBefore: return TSearchCaption::IsBeforeThe;
    case sotIsAfter: return TSearchCaption::IsAfterThe;
    case sotIsOnOrBefore: return TSearchCaption::IsOnOrBeforeThe;
    case sorIsOnOrAfter: return TSearchCaption::IsOnOrAfterThe;
    case sotMatchesField: return TSearchCaption::MachesField;
    case sotDoesntMatchField: return TSearchCaption::DoesntMatchField;
    case sotNone: break;
  }
  return TSearchCaption::IsExactly;
}

// The operators a search type offers, and the one selected first (sotNone: entry 0).
std::vector<TSearchOpType> OperatorsFor(TKavlinSearchType Type, bool IsMemo, TSearchOpType& Default) {
  // The order of the operators below does not reach the screen, since ConfigureOperators sorts
  // them by caption. Adding an operator here also needs a caption in CaptionOf, which otherwise
  // falls back to IsExactly.
  Default = sotIsExactly;
  switch (Type) {
    case KavlinSearchText: {
      Default = sotContains;
      std::vector<TSearchOpType> ops{sotContains,        sotDoesntContain, sotSatrtsWith, sotEndsWith, sotDoesntStartWith,
                                     sotDoesntEndWith,   sotIsExactly,     sotIsNot,      sotIsBlank,  sotIsNotBlank};
      // A memo field cannot be matched with another field; ConfigureMatchFieldEditor leaves memo
      // fields out as match targets too.
      if (!IsMemo) ops.insert(ops.end(), {sotMatchesField, sotDoesntMatchField});
      return ops;
    }
    case KavlinSearchNumeric:
    case KavlinSearchFrequency:
      return {sotIsLessThan, sotLessThanEqual, sotIsGreaterThan, sotGreaterThanEqual, sotIsBetween, sotIsExactly,
              sotIsNot,      sotIsBlank,       sotIsNotBlank,    sotMatchesField,     sotDoesntMatchField};
    case KavlinSearchDefectSeverity:
      return {sotIsLessThan, sotLessThanEqual, sotIsGreaterThan, sotGreaterThanEqual, sotIsBetween,
              sotIsExactly,  sotIsNot,         sotIsBlank,       sotIsNotBlank};
    case KavlinSearchInternalId: return {sotIsBetween, sotIsExactly};
    case KavlinSearchDate:
      return {sotIsBefore, sotIsAfter, sotIsOnOrBefore, sorIsOnOrAfter,  sotIsBetween,       sotIsExactly,
              sotIsNot,    sotIsBlank, sotIsNotBlank,   sotMatchesField, sotDoesntMatchField};
    case KavlinSearchCheck: Default = sotNone; return {sotIsExactly};
    case KavlinSearchPickList:
    case KavlinSearchLookup:
      return {sotIsExactly, sotIsNot, sotIsBlank, sotIsNotBlank, sotMatchesField, sotDoesntMatchField};
    case KavlinSearchGuid: return {sotIsExactly};
    case KavlinSearchNone: break;
  }
  // A type without operators leaves the list empty, and ConfigureOperators then disables the
  // operator box.
  Default = sotNone;
  return {};
}

// Eight hex digits, three groups of four and one of twelve, joined by hyphens: 32 digits and 4
// hyphens make 36 characters. The pattern has no place for braces.
const char* const kGuidMask = "[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}";
// Digits only, at least one; the pattern has neither a sign nor a decimal point.
const char* const kNumberMask = "\\d+";

// An identifier from a number or from its text ("5").
std::optional<int32_t> IdOf(const TSearchValue& Value) {
  if (Value.IsNull()) return std::nullopt;
  bool ok = false;
  // Going through the text lets a stored number 5 and a stored text " 5 " find the same entry.
  const qlonglong id = ToQ(Value.AsText()).trimmed().toLongLong(&ok);
  // The range is checked in 64 bits before narrowing: 3000000000 parses well but exceeds 32 bits,
  // so it gives no identifier instead of wrapping to a negative one.
  if (!ok || id < INT32_MIN || id > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(id);
}

// The first match wins, and without a match the selection stays as it was. For a list that was
// just filled that is either its first entry or nothing, depending on who filled it.
void SelectWhere(QComboBox* Combo, const std::function<bool(int)>& Match) {
  for (int i = 0; i < Combo->count(); ++i)
    if (Match(i)) {
      Combo->setCurrentIndex(i);
      return;
    }
}

void WriteDate(TDateEdit* Editor, const TSearchValue& Value) {
  // A null editor is accepted because callers pass the result of a cast, which is null when there
  // is no second date editor. A null value leaves the editor's date alone.
  if (!Editor || Value.IsNull()) return;
  if (Value.IsDateTime()) {
    Editor->SetDateValue(DateFromDays(Value.DateTime()));
    return;
  }
  const QString text = ToQ(Value.AsText());
  // Only the first ten characters are read as a date, so "2024-03-05 10:30" gives 5 March 2024.
  // Text that does not start with a date in this form is taken as relative text.
  const QDate date = QDate::fromString(text.left(10), "yyyy-MM-dd");
  if (date.isValid())
    Editor->SetDateValue(date);
  else
    Editor->SetRelativeText(text);
}

void WritePlain(QWidget* Editor, const TSearchValue& Value) {
  switch (KindOf(Editor)) {
    case TEditorKind::Text:
    case TEditorKind::Masked: static_cast<QLineEdit*>(Editor)->setText(ToQ(Value.AsText())); break;
    case TEditorKind::Check:
      // A value that cannot be read as a boolean leaves the box as it is.
      if (auto b = Value.AsBoolean()) static_cast<QCheckBox*>(Editor)->setChecked(*b);
      break;
    case TEditorKind::DropDown: {
      auto* combo = static_cast<QComboBox*>(Editor);
      const QString text = ToQ(Value.AsText());
      // Pick-list entries carry no identifier, so the exact, case-sensitive text is all there is
      // to find them by.
      SelectWhere(combo, [&](int i) { return combo->itemText(i) == text; });
      break;
    }
    case TEditorKind::Date: WriteDate(static_cast<TDateEdit*>(Editor), Value); break;
    case TEditorKind::None: break;
  }
}

QString DisplayText(const QWidget* Editor) {
  switch (KindOf(Editor)) {
    case TEditorKind::Text:
    case TEditorKind::Masked: return static_cast<const QLineEdit*>(Editor)->text();
    case TEditorKind::Date: {
      auto* date = static_cast<const TDateEdit*>(Editor);
      if (!date->RelativeText().isEmpty()) return date->RelativeText();
      // The C locale keeps the month names English whatever the user's locale: 5 March 2024 prints
      // as "05 Mar 2024". Relative text, if set, is printed instead of a date.
      return QLocale::c().toString(date->date(), "dd MMM yyyy");
    }
    case TEditorKind::Check: return static_cast<const QCheckBox*>(Editor)->isChecked() ? "True" : "False";
    case TEditorKind::DropDown: return static_cast<const QComboBox*>(Editor)->currentText();
    case TEditorKind::None: break;
  }
  return {};
}

// Turns text still being typed into the editor's date, so that a search started from the keyboard
// does not use the previous one. With relative text set this is skipped, as that text is what gets
// read. Other editors need no such step.
void CommitInput(QWidget* Editor) {
  if (auto* date = qobject_cast<TDateEdit*>(Editor); date && date->RelativeText().isEmpty()) date->interpretText();
}

// Each part starts with a space so the result can be appended directly: 5 and 10 joined by "AND"
// give " 5 AND 10". Without a first editor the result is empty.
QString PairText(const QWidget* Edit1, const QWidget* Edit2, const QString& And) {
  if (Edit1 && Edit2) return " " + DisplayText(Edit1) + " " + And + " " + DisplayText(Edit2);
  if (Edit1) return " " + DisplayText(Edit1);
  return {};
}

QPixmap PaintGlyph(bool Plus) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Plus ? QColor(0, 128, 0) : QColor(192, 0, 0), 2.5));
  if (Plus) {
    painter.drawLine(QPointF(8, 3), QPointF(8, 13));
    painter.drawLine(QPointF(3, 8), QPointF(13, 8));
  } else {
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  }
  return pixmap;
}

// Painted once: every row shows the same two.
const QPixmap& Glyph(bool Plus) {
  // The two pixmaps are deliberately left allocated, so no pixmap is destroyed after the
  // application object has gone. They are painted on first use, when that object must already
  // exist.
  static const QPixmap* const plus = new QPixmap(PaintGlyph(true));
  static const QPixmap* const cross = new QPixmap(PaintGlyph(false));
  return Plus ? *plus : *cross;
}

// Deletes at once, not through the event loop, so it must not be reached from a signal of that
// same editor. If Qt already destroyed the widget, the guarded pointer is null and the delete does
// nothing.
void FreeEditor(QPointer<QWidget>& Editor) {
  delete Editor.data();
  Editor = nullptr;
}

}  // namespace

// ---- Values ---------------------------------------------------------------------------------

TSearchValue ReadEditorValue(QWidget* Editor, TKavlinSearchType SearchType, TSearchOpType SearchOp) {
  if (IsBlankOp(SearchOp)) return {};
  auto* combo = qobject_cast<QComboBox*>(Editor);
  // The operator must be tested before the search type. A lookup field with a match operator shows
  // fields, not lookup entries, and its first data role then holds an object address that would be
  // misread as an identifier. The field name is returned because the visible title is only display
  // text.
  if (IsMatchOp(SearchOp)) {
    if (!combo || combo->currentIndex() < 0) return {};
    return TSearchValue::FromText(FromQ(NameAt(combo, combo->currentIndex())));
  }
  if (SearchType == KavlinSearchLookup || SearchType == KavlinSearchDefectSeverity) {
    // Nothing selected means a null value, not identifier 0.
    if (!combo || combo->currentIndex() < 0) return {};
    return TSearchValue::FromNumber(combo->itemData(combo->currentIndex(), kObjectRole).toInt());
  }
  switch (KindOf(Editor)) {
    case TEditorKind::Date: {
      auto* date = static_cast<TDateEdit*>(Editor);
      if (!date->RelativeText().isEmpty()) return TSearchValue::FromText(FromQ(date->RelativeText()));
      return TSearchValue::FromDateTime(DaysFromDate(date->date()));
    }
    case TEditorKind::Check: return TSearchValue::FromBoolean(static_cast<QCheckBox*>(Editor)->isChecked());
    case TEditorKind::DropDown:
      // An unselected pick list gives a null value, which differs from an entry with empty text.
      if (combo->currentIndex() < 0) return {};
      return TSearchValue::FromText(FromQ(combo->currentText()));
    case TEditorKind::Text:
    case TEditorKind::Masked: return TSearchValue::FromText(FromQ(static_cast<QLineEdit*>(Editor)->text()));
    case TEditorKind::None: break;
  }
  return {};
}

void WriteEditorValue(QWidget* Edit1, QWidget* Edit2, const TSearchValue& Value1, const TSearchValue& Value2,
                      TKavlinSearchType SearchType, TSearchOpType SearchOp) {
  // Mirrors ReadEditorValue and keeps its order of tests. The editors must already exist, be of
  // the right kind and have their lists filled, because values are only selected here and no entry
  // is added.
  if (IsBlankOp(SearchOp)) return;
  const std::pair<QWidget*, const TSearchValue*> pairs[] = {{Edit1, &Value1}, {Edit2, &Value2}};
  if (IsMatchOp(SearchOp)) {
    for (auto [editor, value] : pairs)
      if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const QString name = ToQ(value->AsText());
        SelectWhere(combo, [&](int i) { return NameAt(combo, i) == name; });
      }
    return;
  }
  if (SearchType == KavlinSearchLookup || SearchType == KavlinSearchDefectSeverity) {
    // A value without a usable identifier is skipped, so that drop-down keeps its selection.
    for (auto [editor, value] : pairs)
      if (auto* combo = qobject_cast<QComboBox*>(editor))
        if (const auto id = IdOf(*value)) {
          SelectWhere(combo, [&](int i) {
            bool ok = false;
            const int entry = combo->itemData(i, kObjectRole).toInt(&ok);
            // The conversion flag keeps an entry without a number from counting as identifier 0.
            return ok && entry == *id;
          });
        }
    return;
  }
  // The first editor decides for both, since the second is made in the kind of the first. Dates
  // edited through a mask are not date editors and go on to the plain text path below.
  if (auto* date1 = qobject_cast<TDateEdit*>(Edit1)) {
    WriteDate(date1, Value1);
    WriteDate(qobject_cast<TDateEdit*>(Edit2), Value2);
    return;
  }
  if (Edit1) WritePlain(Edit1, Value1);
  if (Edit2) WritePlain(Edit2, Value2);
}

// ---- TOrEditor ------------------------------------------------------------------------------

TOrEditor::TOrEditor(TSearchCriteriaOrObj* AOrCrieriaObj) : fOrCrieriaObj(AOrCrieriaObj) {}

TOrEditor::~TOrEditor() {
  // Value editors first, then the button, then the label; the button may be the one being
  // clicked, so all of them leave through the event loop, hidden and deaf until then.
  for (QWidget* control : {fCriteriaEdit1.data(), fCriteriaEdit2.data(), static_cast<QWidget*>(fDeleteButton.data()),
                           static_cast<QWidget*>(fOrLabel.data())}) {
    // The pointers are guarded: a control already destroyed by its parent reads as null here.
    if (!control) continue;
    control->disconnect();
    control->hide();
    control->deleteLater();
  }
}

// Takes its fonts, colours, glyph and button size from the row, so the row's own controls must
// exist. The new controls are children of the row, and the caller still has to place them with
// SetPosition.
void TOrEditor::CreateControls(TCriteriaRow* ParentRow) {
  fOrLabel = new QLabel(ParentRow);
  fOrLabel->setObjectName(ParentRow->objectName() + "Label");
  fOrLabel->setFont(ParentRow->lblField->font());
  fOrLabel->setPalette(ParentRow->lblField->palette());
  TTranslationCore(ParentRow).ChangeControlCaption(fOrLabel, ToQ(ParentRow->SearchInfo->GetCaptions().CaptionOr()) + ":");
  fOrLabel->resize(fOrLabel->width(), QFontMetrics(fOrLabel->font()).height());
  fOrLabel->show();

  fDeleteButton = new TBitBtn(ParentRow);
  fDeleteButton->setObjectName(ParentRow->objectName() + "Del");
  fDeleteButton->SetGlyph(ParentRow->btnDeleteRow->Glyph(), ParentRow->btnDeleteRow->NumGlyphs());
  fDeleteButton->resize(ParentRow->btnDeleteRow->size());
  // Click focus keeps the button out of the tab order, so the keyboard moves from value to value.
  fDeleteButton->setFocusPolicy(Qt::ClickFocus);
  fDeleteButton->setAccessibleName(ParentRow->btnDeleteRow->accessibleName());
  // The connection's context is the button, not this object, which is no QObject. The destructor
  // therefore has to disconnect the button before this object goes, or a late click would call
  // into freed memory.
  QObject::connect(fDeleteButton, &QPushButton::clicked, fDeleteButton, [this] { DeleteButtonClick(); });
  fDeleteButton->show();

  // Made before the editors are configured, because ConfigureCriteriaEditor registers them with
  // it. It has no Qt parent, so this object alone owns it.
  fKeyFilter = std::make_unique<TEnterKeyFilter>(nullptr, [this] {
    if (auto handler = OnEnterPressed) handler(this);
  });
  ConfigureCriteriaEditor(ParentRow);
}

// The handler is copied before the call, because the row's handler erases this editor and with it
// the OnDeleteClicked member; the running function must not be destroyed under itself.
void TOrEditor::DeleteButtonClick() {
  // The handler may free this editor: nothing of it is touched afterwards.
  if (auto handler = OnDeleteClicked) handler(this);
}

// Takes the place of the old editor and deletes it. Passing the current editor changes nothing;
// without that test it would be deleted and then stored again. Null just empties the slot.
void TOrEditor::SetEditor1(QWidget* Editor) {
  if (fCriteriaEdit1 == Editor) return;
  FreeEditor(fCriteriaEdit1);
  fCriteriaEdit1 = Editor;
}

void TOrEditor::SetEditor2(QWidget* Editor) {
  if (fCriteriaEdit2 == Editor) return;
  FreeEditor(fCriteriaEdit2);
  fCriteriaEdit2 = Editor;
}

// Copies the row's list with both data roles, as the field name in the second role is what is read
// back. The row's own match list must have been filled before.
void TOrEditor::ConfigureMatchFieldEditor(TCriteriaRow* ParentRow) {
  SetEditor2(nullptr);
  if (KindOf(fCriteriaEdit1) != TEditorKind::DropDown) SetEditor1(NewEditor(TEditorKind::DropDown, ParentRow));
  auto* combo = static_cast<QComboBox*>(fCriteriaEdit1.data());
  if (auto* master = qobject_cast<QComboBox*>(ParentRow->fCriteriaEdit1.data()))
    FillCombo(combo, CopyEntries(master, 0, true));
  else
    FillCombo(combo, {});
  if (combo->count() > 0) combo->setCurrentIndex(0);
}

void TOrEditor::ConfigureCriteriaEditor(TCriteriaRow* ParentRow) {
  TSearchCriteriaObj* crit = ParentRow->fSearchCriteriaObj;
  if (!crit) return;
  const TKavlinSearchType type = crit->SearchType;
  const TSearchOpType op = crit->OperationType;
  QWidget* master1 = ParentRow->fCriteriaEdit1;
  auto makeFirst = [&](TEditorKind kind) {
    // An editor of the right kind is kept with its content, so changing from one text operator to
    // another does not lose what was typed.
    if (KindOf(fCriteriaEdit1) != kind) SetEditor1(NewEditor(kind, ParentRow));
  };
  auto between = [&](bool offered) {
    if (!offered || op != sotIsBetween) {
      SetEditor2(nullptr);
      return;
    }
    // The second editor copies the kind and mask of the first, so the first must be made before
    // this is called.
    const TEditorKind kind = KindOf(fCriteriaEdit1);
    if (KindOf(fCriteriaEdit2) != kind) SetEditor2(NewEditor(kind, ParentRow));
    if (auto* mask = qobject_cast<TMaskEdit*>(fCriteriaEdit2.data()))
      mask->SetMask(static_cast<TMaskEdit*>(fCriteriaEdit1.data())->Mask());
  };
  auto masked = [&] {
    makeFirst(TEditorKind::Masked);
    auto* masterMask = qobject_cast<TMaskEdit*>(master1);
    static_cast<TMaskEdit*>(fCriteriaEdit1.data())->SetMask(masterMask ? masterMask->Mask() : QString());
  };

  if (type == KavlinSearchNone) return;
  // These types take no match operator; if the criterion carries one anyway, they still get their
  // ordinary editor.
  const bool matchTypes = type != KavlinSearchInternalId && type != KavlinSearchCheck && type != KavlinSearchGuid;
  if (IsMatchOp(op) && matchTypes) {
    ConfigureMatchFieldEditor(ParentRow);
  } else {
    switch (type) {
      case KavlinSearchText:
        makeFirst(TEditorKind::Text);
        between(false);
        break;
      case KavlinSearchNumeric:
      case KavlinSearchFrequency:
      case KavlinSearchInternalId:
        masked();
        between(true);
        break;
      case KavlinSearchDate:
        // With the normal interface a date gets a date editor; otherwise it gets a masked text
        // editor, provided a date mask is set. With an empty mask the editors stay as they are.
        if (ParentRow->SearchInfo->GetSearchGUIType() == stNormal) {
          makeFirst(TEditorKind::Date);
          between(true);
        } else if (!ParentRow->SearchInfo->GetDateMask().empty()) {
          masked();
          between(true);
        }
        break;
      case KavlinSearchCheck:
        makeFirst(TEditorKind::Check);
        between(false);
        break;
      case KavlinSearchPickList:
      case KavlinSearchDefectSeverity:
      case KavlinSearchLookup: {
        makeFirst(TEditorKind::DropDown);
        between(false);
        auto* combo = static_cast<QComboBox*>(fCriteriaEdit1.data());
        auto* master = qobject_cast<QComboBox*>(master1);
        // The list is filled but nothing is selected, unlike in the row's own editor: a new
        // or-line has no value until the user picks one. Identifiers are copied for all but pick
        // lists, which are read by text.
        FillCombo(combo, master ? CopyEntries(master, 0, type != KavlinSearchPickList) : QList<QStandardItem*>{});
        break;
      }
      case KavlinSearchGuid:
        masked();
        between(false);
        break;
      case KavlinSearchNone: break;
    }
  }
  if (fCriteriaEdit1 && KindOf(fCriteriaEdit1) != TEditorKind::Check) fKeyFilter->Watch(fCriteriaEdit1);
  if (fCriteriaEdit2) fKeyFilter->Watch(fCriteriaEdit2);
  const int buttonTop = fDeleteButton ? fDeleteButton->y() : 0;
  const int buttonHeight = fDeleteButton ? fDeleteButton->height() : 0;
  int top = buttonTop;
  if (fCriteriaEdit1) {
    const int h = fCriteriaEdit1->sizeHint().height();
    // Centres the editor on the delete button: a button at 100 with height 25 and an editor of
    // height 22 give 12.5 - 11 = 1.5, rounded to 2, so the editor's top is 102.
    top = buttonTop + RoundHalfEven(buttonHeight / 2.0 - h / 2.0);
    QWidget* m1 = ParentRow->fCriteriaEdit1;
    // Position and width come from the row's editor to keep the columns aligned, so they are right
    // only after the row has laid out its own editors.
    fCriteriaEdit1->setGeometry(m1 ? m1->x() : fCriteriaEdit1->x(), top, m1 ? m1->width() : fCriteriaEdit1->width(), h);
    fCriteriaEdit1->show();
  }
  if (fCriteriaEdit2) {
    QWidget* m2 = ParentRow->fCriteriaEdit2;
    fCriteriaEdit2->setGeometry(m2 ? m2->x() : fCriteriaEdit2->x(), top, m2 ? m2->width() : fCriteriaEdit2->width(),
                                fCriteriaEdit2->sizeHint().height());
    fCriteriaEdit2->show();
  }
}

// Left is the right-hand edge of the label, which ends there however long the translated word is.
// Top and DelLeft place the delete button, and the label and editors are centred on it. Nothing
// moves before CreateControls has run.
void TOrEditor::SetPosition(int Left, int Top, int DelLeft, QWidget* MasterEdit1, QWidget* MasterEdit2) {
  if (!fDeleteButton) return;
  fDeleteButton->move(DelLeft, Top);
  // This holds the full button height; it is halved where it is used.
  const int half = fDeleteButton->height();
  if (fOrLabel) fOrLabel->move(Left - fOrLabel->width(), Top + RoundHalfEven(half / 2.0 - fOrLabel->height() / 2.0));
  const std::pair<QWidget*, QWidget*> editors[] = {{fCriteriaEdit1, MasterEdit1}, {fCriteriaEdit2, MasterEdit2}};
  for (auto [editor, master] : editors) {
    if (!editor) continue;
    const int top = Top + RoundHalfEven(half / 2.0 - editor->height() / 2.0);
    // Without a matching row editor the horizontal position and width stay, and only the height on
    // the row changes.
    if (master)
      editor->setGeometry(master->x(), top, master->width(), editor->height());
    else
      editor->move(editor->x(), top);
  }
}

// The button alone defines where a line ends, because everything else is centred on it. The row
// stacks the next line from this value and takes its own height from the last one.
int TOrEditor::GetBottomPos() const { return fDeleteButton ? fDeleteButton->y() + fDeleteButton->height() : 0; }

void TOrEditor::PostEditValues(TKavlinSearchType SearchType, TSearchOpType SearchOp) {
  // The pointer is null once the row was released, when the or-value may already be gone.
  if (!fOrCrieriaObj) return;
  if (fCriteriaEdit1) {
    CommitInput(fCriteriaEdit1);
    fOrCrieriaObj->Criteria1 = ReadEditorValue(fCriteriaEdit1, SearchType, SearchOp);
  }
  // Without a second editor the stored second value is left untouched.
  if (fCriteriaEdit2) {
    CommitInput(fCriteriaEdit2);
    fOrCrieriaObj->Criteria2 = ReadEditorValue(fCriteriaEdit2, SearchType, SearchOp);
  }
}

// ---- TCriteriaRow ---------------------------------------------------------------------------

TCriteriaRow::TCriteriaRow(QWidget* AOwner, ISearchInfo* ASearchInfo, TSearchCriteriaObj* ASearchCriteriaObj,
                           IMessageService& Messages)
    : QFrame(AOwner), SearchInfo(ASearchInfo), fMessages(Messages), fSearchCriteriaObj(ASearchCriteriaObj) {
  // Everything is placed by hand, without a Qt layout. Later code derives the editor area and the
  // or-lines from the places of editOperator and btnAddOr, so moving those two moves the rest.
  resize(658, 56);
  QFont labelFont("Tahoma");
  labelFont.setPointSize(8);
  QPalette labelPalette = palette();
  labelPalette.setColor(QPalette::WindowText, Qt::blue);
  auto newLabel = [&](const char* text, int x) {
    auto* label = new QLabel(text, this);
    label->setFont(labelFont);
    label->setPalette(labelPalette);
    // Sized by UpdateCaptions once the row is attached.
    label->setGeometry(x, 5, label->width(), QFontMetrics(labelFont).height());
    return label;
  };
  lblField = newLabel("Field Name:", 16);
  lblOperator = newLabel("Operator:", 222);
  lblCritiera = newLabel("Criteria:", 373);

  editOperator = new QComboBox(this);
  editOperator->setObjectName("editOperator");
  editOperator->setGeometry(222, 24, 145, editOperator->sizeHint().height());
  editOperator->setMinimumWidth(145);
  editOperator->setEnabled(false);
  editFieldList = new QComboBox(this);
  editFieldList->setObjectName("editFieldList");
  editFieldList->setGeometry(16, 24, 200, editFieldList->sizeHint().height());
  editFieldList->setMinimumWidth(200);
  lblField->setBuddy(editFieldList);
  lblOperator->setBuddy(editOperator);
  setTabOrder(editFieldList, editOperator);

  btnAddOr = new TBitBtn(this);
  btnAddOr->setObjectName("btnAddOr");
  btnAddOr->setGeometry(593, 22, 25, 25);
  btnAddOr->SetGlyph(Glyph(true));
  btnAddOr->setEnabled(false);
  btnAddOr->setFocusPolicy(Qt::ClickFocus);
  btnDeleteRow = new TBitBtn(this);
  btnDeleteRow->setObjectName("btnDeleteRow");
  btnDeleteRow->setGeometry(624, 22, 25, 25);
  btnDeleteRow->SetGlyph(Glyph(false));
  btnDeleteRow->setFocusPolicy(Qt::ClickFocus);
  btnAddOr->setAccessibleName("Or");
  btnDeleteRow->setAccessibleName("Delete");

  fKeyFilter = new TEnterKeyFilter(this, [this] {
    if (!fReleased && SearchInfo) SearchInfo->TriggerSearchExecute();
  });
  // Connected before the lists are filled; the signal blockers and fFieldListUpdating keep that
  // filling from counting as user input.
  connect(editFieldList, &QComboBox::currentIndexChanged, this, [this] { editFieldListPropertiesChange(); });
  connect(editOperator, &QComboBox::currentIndexChanged, this, [this] { editOperatorPropertiesChange(); });
  connect(btnAddOr, &QPushButton::clicked, this, [this] { btnAddOrClick(); });
  connect(btnDeleteRow, &QPushButton::clicked, this, [this] { btnDeleteRowClick(); });

  // From here on the criterion can call this row, so the destructor has to withdraw the
  // registration if the row dies first.
  if (fSearchCriteriaObj) fSearchCriteriaObj->SetEditor(this);
  // A row created without a parent has no inherited font to size its labels by; event() does this
  // same setup when a parent is set.
  if (AOwner) {
    UpdateCaptions();
    UpdateFieldList();
    UpdateRowHeight();
  }
}

TCriteriaRow::~TCriteriaRow() {
  // Withdrawn only if this row is still the registered editor, so a newer editor of the same
  // criterion is not removed by mistake.
  if (fSearchCriteriaObj && fSearchCriteriaObj->Editor() == this) fSearchCriteriaObj->SetEditor(nullptr);
  fReleased = true;
  // The children outlive this part of the object: they must call nothing of it.
  for (QObject* child : children()) QObject::disconnect(child, nullptr, this, nullptr);
  // The or-editors must go while their controls still exist. They only schedule those controls for
  // deletion; the base destructor then deletes them as children, and Qt drops the pending
  // requests.
  fOrList.clear();
}

// Cuts the row off from the criterion, which may be freed right after this call, and lets the
// event loop delete the row later, since the call can come from inside its own button's click. A
// second call does nothing.
void TCriteriaRow::Release() {
  if (fReleased) return;
  fReleased = true;
  fSearchCriteriaObj = nullptr;
  // The or-values belong to the criterion, so these pointers would dangle as well.
  for (auto& editor : fOrList) editor->fOrCrieriaObj = nullptr;
  fOnHeightChange = nullptr;
  fOnDeleteClicked = nullptr;
  // This cuts only connections received by the row. An or-line's delete button is connected to
  // itself and can still call in, which is why OrEditorDeleteClicked tests fReleased.
  for (QObject* child : children()) QObject::disconnect(child, nullptr, this, nullptr);
  hide();
  deleteLater();
}

bool TCriteriaRow::event(QEvent* Event) {
  // The base class handles the change first. Being detached from a parent raises the same event,
  // hence the test for a parent below.
  const bool result = QFrame::event(Event);
  if (Event->type() == QEvent::ParentChange && parentWidget() && !fReleased) {
    UpdateCaptions();
    UpdateFieldList();
    UpdateRowHeight();
  }
  return result;
}

// Index 0 is the empty title and -1 means nothing is selected, so neither counts as a field.
bool TCriteriaRow::HasField() const { return editFieldList->currentIndex() > 0; }

// Maps a drop-down index to its field: index 1 is the first entry. The empty title, -1, an index
// past the end and a list not yet filled all give null.
TSearchFieldObject* TCriteriaRow::EntryField(int Index) const {
  if (Index <= 0 || !fFieldEntries || Index > static_cast<int>(fFieldEntries->Items.size())) return nullptr;
  return fFieldEntries->Items[static_cast<size_t>(Index - 1)].Field;
}

QString TCriteriaRow::EntryName(int Index) const {
  if (Index <= 0 || !fFieldEntries || Index > static_cast<int>(fFieldEntries->Items.size())) return {};
  return fFieldEntries->Items[static_cast<size_t>(Index - 1)].Name;
}

// Labels take the family and size of the row's font but keep their own colour. Fonts are set
// before the captions and heights, which depend on them.
void TCriteriaRow::UpdateCaptions() {
  if (!SearchInfo) return;
  const TSearchCaptionData& captions = SearchInfo->GetCaptions();
  for (QLabel* label : {lblField, lblOperator, lblCritiera}) {
    QFont f = label->font();
    f.setFamily(font().family());
    // A font sized in pixels reports a point size of -1; the label then keeps its own size.
    if (font().pointSizeF() > 0) f.setPointSizeF(font().pointSizeF());
    label->setFont(f);
  }
  TTranslationCore core(this);
  core.ChangeControlCaption(lblField, ToQ(captions.FieldName()));
  core.ChangeControlCaption(lblOperator, ToQ(captions.Operation()));
  core.ChangeControlCaption(lblCritiera, ToQ(captions.Criteria()));
  for (QLabel* label : {lblField, lblOperator, lblCritiera})
    label->resize(label->width(), QFontMetrics(label->font()).height());
  const QString orText = ToQ(captions.CaptionOr()) + ":";
  for (auto& editor : fOrList)
    if (editor->fOrLabel) {
      editor->fOrLabel->setFont(lblField->font());
      core.ChangeControlCaption(editor->fOrLabel.data(), orText);
    }
  btnAddOr->setAccessibleName(ToQ(captions.CaptionOr()));
  btnDeleteRow->setAccessibleName(ToQ(captions.CaptionDelete()));
  for (auto& editor : fOrList)
    if (editor->fDeleteButton) editor->fDeleteButton->setAccessibleName(ToQ(captions.CaptionDelete()));
}

void TCriteriaRow::FillFieldList() {
  ++fFieldListFillCount;
  const QSignalBlocker block(editFieldList);
  // Texts only, as a plain drop-down takes them; the fields stay in the shared entries.
  fFieldEntries = SortedEntries(SearchInfo->GetSearchFields());
  auto* model = qobject_cast<QStandardItemModel*>(editFieldList->model());
  model->removeRows(0, model->rowCount());
  editFieldList->addItems(fFieldEntries->Titles);
  // Adding to an empty list selects its first title, so the selection is cleared and the caller
  // decides.
  editFieldList->setCurrentIndex(-1);
}

// Rebuilds the field list and finds the criterion's field in it again. If the field is still
// offered, its value editors are refreshed; if not, its name is kept in fDroppedField and the
// whole criterion is cleared. The flag's former value is restored at the end, so a call nested in
// another update does not switch the handlers on too early.
void TCriteriaRow::UpdateFieldList() {
  if (!SearchInfo || fReleased) return;
  const bool was = fFieldListUpdating;
  fFieldListUpdating = true;
  TSearchFieldList& fields = SearchInfo->GetSearchFields();
  // The field is found by the name the criterion was made from, as a load finds it.
  TSearchFieldObject* field = nullptr;
  if (fSearchCriteriaObj && !fSearchCriteriaObj->PrimaryField.empty())
    field = fields.ObjectForField(fSearchCriteriaObj->PrimaryField);
  FillFieldList();
  int index = -1;
  if (field)
    for (int i = 1; i < editFieldList->count(); ++i)
      if (EntryField(i) == field) {
        index = i;
        break;
      }
  if (index < 0) {
    // Remembered before ClearCriteria, which resets the criterion that holds the name.
    if (fSearchCriteriaObj && !fSearchCriteriaObj->PrimaryField.empty())
      fDroppedField = fSearchCriteriaObj->PrimaryField;
    ClearCriteria();
  } else {
    // Because the flag is set, this selection does not run the change handler, which would replace
    // the criterion's operator with the default. The operator list is not refilled here;
    // SearchLoaded does that for a loaded criterion.
    editFieldList->setCurrentIndex(index);
    ConfigureCriteriaEditor();
  }
  // New fields must not open a locked rule (its editors may have been made anew).
  if (fSearchCriteriaObj && fSearchCriteriaObj->RuleLocked) ApplyLock(true);
  fFieldListUpdating = was;
}

// Runs when the user picks a field. Choosing the empty title clears the row, anything else starts
// the chain: attributes here, then ConfigureOperators, whose default selection runs
// editOperatorPropertiesChange, which builds the value editors.
void TCriteriaRow::editFieldListPropertiesChange() {
  if (fFieldListUpdating || fReleased) return;
  const int index = editFieldList->currentIndex();
  TSearchFieldObject* field = EntryField(index);
  if (index <= 0 || !field || !fSearchCriteriaObj) {
    ClearCriteria();
    return;
  }
  fSearchCriteriaObj->PrimaryField = field->FieldName;
  fSearchCriteriaObj->SecondaryField = field->SecondaryField();
  fSearchCriteriaObj->SearchType = field->SearchType();
  fSearchCriteriaObj->IsMemoField = field->IsMemoField;
  fSearchCriteriaObj->CheckBitPos = field->CheckBitPos;
  // Comes last, because the operators depend on the search type and memo flag just stored.
  ConfigureOperators();
}

void TCriteriaRow::editOperatorPropertiesChange() {
  if (fFieldListUpdating || fReleased || !fSearchCriteriaObj) return;
  const int index = editOperator->currentIndex();
  if (index < 0) return;
  // The operator is read from the entry's data, as its index depends on how the captions sort in
  // the current language.
  fSearchCriteriaObj->OperationType = static_cast<TSearchOpType>(editOperator->itemData(index).toInt());
  if (IsBlankOp(fSearchCriteriaObj->OperationType))
    BlankOperator();
  else
    ConfigureCriteriaEditor();
}

// A test for blank has no value, so the editors go and all or-values are removed, from the
// criterion as well as from the row. Switching back to another operator starts with a fresh
// editor.
void TCriteriaRow::BlankOperator() {
  SetEditor1(nullptr);
  SetEditor2(nullptr);
  btnAddOr->setEnabled(false);
  DiscardOrValues();
  // Measured from the add button here, not from the operator box: 22 + 25 + 5 = 52 at the starting
  // positions.
  SetRowHeight(btnAddOr->y() + btnAddOr->height() + 5);
  // The group re-arranges at once.
  if (auto handler = fOnHeightChange) handler(this);
}

void TCriteriaRow::DiscardOrValues() {
  // The or-editors point to the or-values, so they are destroyed before the values are removed.
  fOrList.clear();
  if (!fSearchCriteriaObj) return;
  // The addresses are collected first, because removing an item changes the list that would
  // otherwise be walked.
  std::vector<const TSearchCriteriaOrObj*> values;
  for (const auto& value : fSearchCriteriaObj->OrList()) values.push_back(value.get());
  for (const TSearchCriteriaOrObj* value : values) fSearchCriteriaObj->RemoveOrItem(value);
}

// Fills the operator box for the criterion's search type, sorted by translated caption, and
// selects the default. It leaves the box disabled if the type offers no operators.
void TCriteriaRow::ConfigureOperators() {
  if (!fSearchCriteriaObj) {
    ClearCriteria();
    return;
  }
  const TSearchCaptionData& captions = SearchInfo->GetCaptions();
  TSearchOpType defaultOp = sotNone;
  const std::vector<TSearchOpType> ops = OperatorsFor(fSearchCriteriaObj->SearchType, fSearchCriteriaObj->IsMemoField, defaultOp);
  struct TEntry {
    QString Caption;
    TSearchOpType Op;
  };
  std::vector<TEntry> entries;
  for (TSearchOpType op : ops) entries.push_back({ToQ(captions.Text(CaptionOf(op))), op});
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    return QString::compare(a.Caption, b.Caption, Qt::CaseInsensitive) < 0;
  });
  QList<QStandardItem*> items;
  for (const TEntry& entry : entries) {
    QStandardItem* item = NewItem(entry.Caption);
    item->setData(static_cast<int>(entry.Op), kObjectRole);
    items.append(item);
  }
  FillCombo(editOperator, std::move(items));
  if (entries.empty()) {
    editOperator->setEnabled(false);
    return;
  }
  int index = 0;
  // The default's position is known only after sorting, so it is looked up by caption. Without a
  // default the first entry is taken.
  if (defaultOp != sotNone) {
    const QString caption = ToQ(captions.Text(CaptionOf(defaultOp)));
    index = editOperator->findText(caption, Qt::MatchExactly);
  }
  editOperator->setEnabled(true);
  // From nothing selected, so the change always runs.
  editOperator->setCurrentIndex(index);
}

// Also moves the label's keyboard shortcut to the new editor. Null deletes the old editor and
// leaves the slot empty.
void TCriteriaRow::SetEditor1(QWidget* Editor) {
  if (fCriteriaEdit1 == Editor) return;
  FreeEditor(fCriteriaEdit1);
  fCriteriaEdit1 = Editor;
  lblCritiera->setBuddy(Editor);
}

void TCriteriaRow::SetEditor2(QWidget* Editor) {
  if (fCriteriaEdit2 == Editor) return;
  FreeEditor(fCriteriaEdit2);
  fCriteriaEdit2 = Editor;
}

// Offers the other fields this one can be compared with and selects the first. The criterion must
// exist; ConfigureCriteriaEditor checks that before calling.
void TCriteriaRow::ConfigureMatchFieldEditor() {
  SetEditor2(nullptr);
  if (KindOf(fCriteriaEdit1) != TEditorKind::DropDown) SetEditor1(NewEditor(TEditorKind::DropDown, this));
  auto* combo = static_cast<QComboBox*>(fCriteriaEdit1.data());
  const TSearchCriteriaObj& crit = *fSearchCriteriaObj;
  const QString self = ToQ(crit.PrimaryField);
  QList<QStandardItem*> items;
  for (int i = 1; i < editFieldList->count(); ++i) {
    const TSearchFieldObject* field = EntryField(i);
    // Only fields of the same search type qualify, without the field itself and without memo
    // fields. With three ordinary date fields, a row for one of them lists the other two.
    if (!field || field->SearchType() != crit.SearchType || EntryName(i) == self || field->IsMemoField) continue;
    QStandardItem* item = NewItem(editFieldList->itemText(i));
    item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(field)), kObjectRole);
    item->setData(EntryName(i), kNameRole);
    items.append(item);
  }
  FillCombo(combo, std::move(items));
  if (combo->count() > 0) combo->setCurrentIndex(0);
}

// Brings the value editors in line with the criterion's type and operator, then lays them out and
// has every or-line follow. Called for a new operator, a refreshed field list and a load. It does
// not write the criterion's values into the editors; SearchLoaded does that afterwards.
void TCriteriaRow::ConfigureCriteriaEditor() {
  if (!fSearchCriteriaObj) return;
  const TKavlinSearchType type = fSearchCriteriaObj->SearchType;
  const TSearchOpType op = fSearchCriteriaObj->OperationType;
  if (type == KavlinSearchNone) return;

  auto makeFirst = [&](TEditorKind kind) {
    // Reuses an editor of the right kind, so typed text survives a change between operators that
    // use the same one.
    if (KindOf(fCriteriaEdit1) != kind) SetEditor1(NewEditor(kind, this));
  };
  auto between = [&](bool offered) {
    // Every operator but "between" removes the second editor, so its content is lost when the user
    // leaves that operator.
    if (!offered || op != sotIsBetween) {
      SetEditor2(nullptr);
      return;
    }
    const TEditorKind kind = KindOf(fCriteriaEdit1);
    if (KindOf(fCriteriaEdit2) != kind) SetEditor2(NewEditor(kind, this));
    if (auto* mask = qobject_cast<TMaskEdit*>(fCriteriaEdit2.data()))
      mask->SetMask(static_cast<TMaskEdit*>(fCriteriaEdit1.data())->Mask());
  };
  auto masked = [&](const QString& mask) {
    makeFirst(TEditorKind::Masked);
    static_cast<TMaskEdit*>(fCriteriaEdit1.data())->SetMask(mask);
  };
  // Fetches the list anew on each call and selects its first entry, so an earlier choice does not
  // survive a change of operator. Pick-list entries carry text only, lookup entries an identifier
  // as well.
  auto fillList = [&](bool lookup) {
    makeFirst(TEditorKind::DropDown);
    SetEditor2(nullptr);
    auto* combo = static_cast<QComboBox*>(fCriteriaEdit1.data());
    // Emptied first: a list kept from the previous field must not mix with this one's.
    QList<QStandardItem*> items;
    if (lookup) {
      std::vector<TSearchLookupItem> entries;
      SearchInfo->GetLookupData(fSearchCriteriaObj->PrimaryField, entries);
      for (const TSearchLookupItem& entry : entries) {
        QStandardItem* item = NewItem(ToQ(entry.Text));
        item->setData(static_cast<int>(entry.Id), kObjectRole);
        items.append(item);
      }
    } else {
      std::vector<std::string> entries;
      SearchInfo->GetPickListData(fSearchCriteriaObj->PrimaryField, entries);
      for (const std::string& entry : entries) items.append(NewItem(ToQ(entry)));
    }
    FillCombo(combo, std::move(items));
    if (combo->count() > 0) combo->setCurrentIndex(0);
  };

  const bool matchTypes = type != KavlinSearchInternalId && type != KavlinSearchCheck && type != KavlinSearchGuid;
  if (IsMatchOp(op) && matchTypes) {
    ConfigureMatchFieldEditor();
    btnAddOr->setEnabled(true);
  } else {
    switch (type) {
      case KavlinSearchText:
        makeFirst(TEditorKind::Text);
        between(false);
        break;
      case KavlinSearchNumeric:
        masked(kNumberMask);
        between(true);
        break;
      case KavlinSearchFrequency:
        masked(ToQ(SearchInfo->GetFrequencyMask()));
        between(true);
        break;
      case KavlinSearchInternalId:
        masked(kNumberMask);
        between(true);
        break;
      case KavlinSearchDate:
        if (SearchInfo->GetSearchGUIType() == stNormal) {
          makeFirst(TEditorKind::Date);
          between(true);
        } else if (const QString mask = ToQ(SearchInfo->GetDateMask()); !mask.isEmpty()) {
          masked(mask);
          between(true);
        }
        break;
      case KavlinSearchCheck:
        makeFirst(TEditorKind::Check);
        static_cast<QCheckBox*>(fCriteriaEdit1.data())->setText(QString());
        between(false);
        break;
      case KavlinSearchPickList: fillList(false); break;
      case KavlinSearchDefectSeverity:
      case KavlinSearchLookup: fillList(true); break;
      case KavlinSearchGuid:
        masked(kGuidMask);
        between(false);
        break;
      case KavlinSearchNone: break;
    }
    // A check criterion takes no or-values: the search would ignore them.
    if (type == KavlinSearchCheck) {
      btnAddOr->setEnabled(false);
      // The criterion's own list is checked too: during a load the or-editors are not built yet,
      // while the loaded values already exist. Dropping them here leaves SearchLoaded nothing to
      // build.
      if (!fOrList.empty() || !fSearchCriteriaObj->OrList().empty()) {
        DiscardOrValues();
        UpdateRowHeight();
      }
    } else {
      btnAddOr->setEnabled(true);
    }
  }
  // Must come before the or-lines are configured, because they copy the position and width of the
  // editors laid out here.
  LayoutEditors();
  for (auto& editor : fOrList) editor->ConfigureCriteriaEditor(this);
}

void TCriteriaRow::LayoutEditors() {
  const int left = editOperator->x() + editOperator->width() + 5;
  const int top = editOperator->y();
  if (fCriteriaEdit1 && KindOf(fCriteriaEdit1) != TEditorKind::Check) fKeyFilter->Watch(fCriteriaEdit1);
  if (fCriteriaEdit2) fKeyFilter->Watch(fCriteriaEdit2);
  if (fCriteriaEdit1 && fCriteriaEdit2) {
    // Two editors share the space up to the add button. At the starting positions b is 593 - 222 -
    // 145 - 5 = 221 and half of it rounds to 110, so each is 105 wide, at 372 and at 482. A single
    // editor gets 593 - 372 - 5 = 216.
    const int b = btnAddOr->x() - editOperator->x() - editOperator->width() - 5;
    const int width = RoundHalfEven(b / 2.0) - 5;
    fCriteriaEdit1->setGeometry(left, top, width, fCriteriaEdit1->sizeHint().height());
    fCriteriaEdit2->setGeometry(left + width + 5, top, width, fCriteriaEdit2->sizeHint().height());
    setTabOrder(editOperator, fCriteriaEdit1);
    setTabOrder(fCriteriaEdit1, fCriteriaEdit2);
    fCriteriaEdit2->setAccessibleName(lblCritiera->text() + " " + ToQ(SearchInfo->GetCaptions().CaptionAnd()));
    fCriteriaEdit1->show();
    fCriteriaEdit2->show();
  } else if (fCriteriaEdit1) {
    fCriteriaEdit1->setGeometry(left, top, btnAddOr->x() - left - 5, fCriteriaEdit1->sizeHint().height());
    setTabOrder(editOperator, fCriteriaEdit1);
    fCriteriaEdit1->show();
  }
}

// Returns the row to "no field" and keeps criterion and display in step: operators, editors and
// or-lines go, then the criterion itself is reset and the height adjusted.
void TCriteriaRow::ClearCriteria() {
  {
    // Without the block, selecting the empty title would run the field handler, which calls this
    // method again.
    const QSignalBlocker block(editFieldList);
    if (editFieldList->count() > 0) editFieldList->setCurrentIndex(0);
  }
  FillCombo(editOperator, {});
  editOperator->setEnabled(false);
  btnAddOr->setEnabled(false);
  SetEditor1(nullptr);
  SetEditor2(nullptr);
  DiscardOrValues();
  ResetCriteria();
  UpdateRowHeight();
}

void TCriteriaRow::ResetCriteria() {
  // What is sent and stored is what the row shows: no field, no rule. A locked rule stays
  // locked, so the row stays closed to the user.
  if (!fSearchCriteriaObj) return;
  const bool locked = fSearchCriteriaObj->RuleLocked;
  fSearchCriteriaObj->Reset();
  fSearchCriteriaObj->RuleLocked = locked;
}

// The controls are created first, then the editor joins the list, because placing it needs its
// index and the line above it. The returned pointer stays valid when the list grows, since the
// list holds owning pointers.
TOrEditor* TCriteriaRow::AddOrEditor(std::unique_ptr<TOrEditor> Editor) {
  TOrEditor* editor = Editor.get();
  editor->CreateControls(this);
  editor->OnDeleteClicked = [this](TOrEditor* Sender) { OrEditorDeleteClicked(Sender); };
  editor->OnEnterPressed = [this](TOrEditor* Sender) { OrEditorEnterPressed(Sender); };
  fOrList.push_back(std::move(Editor));
  PlaceOrEditor(fOrList.size() - 1);
  UpdateRowHeight();
  update();
  return editor;
}

// Each line hangs 5 pixels below the one before, so lines must be placed from top to bottom. With
// an operator box 22 high, the first line starts at 24 + 22 + 5 = 51, ends at 76 with its 25-pixel
// button, and the next starts at 81.
void TCriteriaRow::PlaceOrEditor(size_t Index) {
  const int top = Index == 0 ? editOperator->y() + editOperator->height() + 5 : fOrList[Index - 1]->GetBottomPos() + 5;
  fOrList[Index]->SetPosition(editOperator->x() + editOperator->width(), top, btnAddOr->x(), fCriteriaEdit1,
                              fCriteriaEdit2);
}

void TCriteriaRow::PositionOrEditors() {
  for (size_t i = 0; i < fOrList.size(); ++i) PlaceOrEditor(i);
}

void TCriteriaRow::SetRowHeight(int Height) { resize(width(), Height); }

// Height is the bottom of the last line plus 5, or that of the operator box if there are no
// or-lines. The handler is told even if the height did not change.
void TCriteriaRow::UpdateRowHeight() {
  SetRowHeight(fOrList.empty() ? editOperator->y() + editOperator->height() + 5 : fOrList.back()->GetBottomPos() + 5);
  if (auto handler = fOnHeightChange) handler(this);
}

bool TCriteriaRow::AskDelete(const std::string& Question) {
  const std::string& title = SearchInfo->GetCaptions().DeleteCaption();
  return fMessages.ShowMessage(Question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TCriteriaRow::btnAddOrClick() {
  if (fReleased || !fSearchCriteriaObj) return;
  // The value is added to the criterion first and the criterion owns it; the editor only points to
  // it.
  AddOrEditor(std::make_unique<TOrEditor>(fSearchCriteriaObj->NewOrItem()));
}

void TCriteriaRow::OrEditorDeleteClicked(TOrEditor* Editor) {
  if (fReleased || !AskDelete(SearchInfo->GetCaptions().DeleteOr())) return;
  // The question ran an event loop: the row may have been released meanwhile.
  if (fReleased || !fSearchCriteriaObj) return;
  // The editor is looked up by address without touching it, because it may have been removed while
  // the question was open.
  auto it = std::find_if(fOrList.begin(), fOrList.end(), [&](const auto& e) { return e.get() == Editor; });
  if (it == fOrList.end()) return;
  // Reads the value's address from the editor, so it has to come before the erase that destroys
  // the editor.
  fSearchCriteriaObj->RemoveOrItem(Editor->fOrCrieriaObj);
  fOrList.erase(it);
  PositionOrEditors();
  UpdateRowHeight();
}

void TCriteriaRow::OrEditorEnterPressed(TOrEditor*) {
  if (!fReleased && SearchInfo) SearchInfo->TriggerSearchExecute();
}

// If the row is released while the question is open, Release has emptied the handler and nothing
// is called. The handler is copied because the group's answer to it releases this row, which
// clears the member during the call.
void TCriteriaRow::btnDeleteRowClick() {
  if (fReleased || !AskDelete(SearchInfo->GetCaptions().DeleteRow())) return;
  // The group removes the criterion and releases this row; nothing of it is used afterwards.
  if (auto handler = fOnDeleteClicked) handler(this);
}

// Copies what the row shows into the criterion. A row without a field writes nothing.
void TCriteriaRow::PostEditValues() {
  TSearchCriteriaObj* crit = fSearchCriteriaObj;
  if (fReleased || !crit || crit->FieldName().empty()) return;
  // The operator is stored first, because it decides below how the editors are read.
  if (const int index = editOperator->currentIndex(); index >= 0)
    crit->OperationType = static_cast<TSearchOpType>(editOperator->itemData(index).toInt());
  if (fCriteriaEdit1) {
    CommitInput(fCriteriaEdit1);
    crit->Criteria1 = ReadEditorValue(fCriteriaEdit1, crit->SearchType, crit->OperationType);
  }
  if (fCriteriaEdit2) {
    CommitInput(fCriteriaEdit2);
    crit->Criteria2 = ReadEditorValue(fCriteriaEdit2, crit->SearchType, crit->OperationType);
  }
  for (auto& editor : fOrList) editor->PostEditValues(crit->SearchType, crit->OperationType);
}

// Shows a loaded criterion in a fixed order: field, operators, stored operator, editors, or-lines,
// values and last the lock. Each step needs the one before, as values can only be selected in
// lists that are already filled.
void TCriteriaRow::SearchLoaded() {
  TSearchCriteriaObj* crit = fSearchCriteriaObj;
  if (fReleased || !crit) return;
  const bool was = fFieldListUpdating;
  // Otherwise selecting the default operator would overwrite the loaded one. For a text field
  // stored as "is blank", ConfigureOperators first selects "contains" silently, and the loop below
  // then selects "is blank".
  fFieldListUpdating = true;
  int found = -1;
  const QString primary = ToQ(crit->PrimaryField);
  for (int i = 1; i < editFieldList->count(); ++i)
    if (EntryField(i) && EntryName(i) == primary) {
      found = i;
      break;
    }
  if (found > 0) {
    editFieldList->setCurrentIndex(found);
    const TSearchFieldObject* field = EntryField(found);
    // The attributes are taken from the field as it is now, not from the loaded data, so a field
    // whose type changed gets operators and editors for its present type.
    crit->PrimaryField = field->FieldName;
    crit->SecondaryField = field->SecondaryField();
    crit->SearchType = field->SearchType();
    crit->IsMemoField = field->IsMemoField;
    crit->CheckBitPos = field->CheckBitPos;
    ConfigureOperators();
    int op = -1;
    for (int i = 0; i < editOperator->count(); ++i)
      if (editOperator->itemData(i).toInt() == static_cast<int>(crit->OperationType)) {
        op = i;
        break;
      }
    if (op >= 0)
      editOperator->setCurrentIndex(op);
    else if (editOperator->currentIndex() >= 0)
      // An operator the field does not offer: the row shows and sends the default.
      crit->OperationType = static_cast<TSearchOpType>(editOperator->currentData().toInt());
    // Only the editors are dropped here. DiscardOrValues would also remove the or-values that were
    // just loaded.
    fOrList.clear();
    if (IsBlankOp(crit->OperationType)) {
      BlankOperator();
    } else {
      ConfigureCriteriaEditor();
      for (const auto& value : crit->OrList()) AddOrEditor(std::make_unique<TOrEditor>(value.get()));
      // Written after the editors are built, since building them fills the lists and selects first
      // entries. A value no longer in its list leaves that selection standing.
      WriteEditorValue(fCriteriaEdit1, fCriteriaEdit2, crit->Criteria1, crit->Criteria2, crit->SearchType,
                       crit->OperationType);
      for (auto& editor : fOrList)
        WriteEditorValue(editor->fCriteriaEdit1, editor->fCriteriaEdit2, editor->fOrCrieriaObj->Criteria1,
                         editor->fOrCrieriaObj->Criteria2, crit->SearchType, crit->OperationType);
    }
  } else {
    if (!crit->PrimaryField.empty()) fDroppedField = crit->PrimaryField;
    ClearCriteria();
  }
  // Applied last, because newly made editors start enabled and ConfigureOperators enables the
  // operator box.
  ApplyLock(crit->RuleLocked);
  fFieldListUpdating = was;
}

void TCriteriaRow::ApplyLock(bool Locked) {
  const bool enable = !Locked;
  editFieldList->setEnabled(enable);
  // Unlocking does not enable an operator box that has no entries.
  editOperator->setEnabled(enable && editOperator->count() > 0);
  btnDeleteRow->setEnabled(enable);
  // Unlocking leaves the add button alone, because whether or-lines are allowed depends on the
  // type and operator, and ConfigureCriteriaEditor has already settled that.
  if (Locked) btnAddOr->setEnabled(false);
  for (QWidget* editor : {fCriteriaEdit1.data(), fCriteriaEdit2.data()})
    if (editor) editor->setEnabled(enable);
  for (auto& orEditor : fOrList) {
    for (QWidget* editor : {orEditor->fCriteriaEdit1.data(), orEditor->fCriteriaEdit2.data()})
      if (editor) editor->setEnabled(enable);
    if (orEditor->fDeleteButton) orEditor->fDeleteButton->setEnabled(enable);
  }
}

// Builds the text from what the controls show, not from the stored criterion, so values not yet
// posted are included. The field title and operator caption come first, then the values, as in " 5
// AND 10" for a range. A row without a field gives an empty text.
std::string TCriteriaRow::GetPrintText() const {
  if (!HasField() || !fSearchCriteriaObj) return {};
  QString text = editFieldList->currentText() + " " + editOperator->currentText();
  const TKavlinSearchType type = fSearchCriteriaObj->SearchType;
  if (type == KavlinSearchNone) return FromQ(text);
  const TSearchCaptionData& captions = SearchInfo->GetCaptions();
  // A check criterion prints a caption for ticked or not ticked and ends there, since it has no
  // or-lines.
  if (type == KavlinSearchCheck) {
    if (auto* check = qobject_cast<QCheckBox*>(fCriteriaEdit1.data()))
      text += " " + ToQ(check->isChecked() ? captions.IsTicked() : captions.IsNotTicked());
    return FromQ(text);
  }
  const QString And = ToQ(captions.CaptionAnd()).toUpper();
  text += PairText(fCriteriaEdit1, fCriteriaEdit2, And);
  for (const auto& editor : fOrList) text += PairText(editor->fCriteriaEdit1, editor->fCriteriaEdit2, And);
  return FromQ(text);
}
