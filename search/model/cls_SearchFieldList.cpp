/*
 * Translates search types to and from their names and keeps the list of searchable fields. The
 * list owns its fields on the heap and hands out plain pointers, which stay valid until the field
 * is deleted. Adding and deleting go through Notify, which fires even during an update; a listener
 * has to ask InUpdate itself if it wants to wait for the closing call of EndUpdate.
 */
#include "cls_SearchFieldList.h"

#include <array>

#include "cls_NameTable.h"
#include "cls_TextCodec.h"

namespace {

// Position is the enum's ordinal, so the order must follow TKavlinSearchType: entry 4 is
// KavlinSearchDate in both.
constexpr std::array<std::string_view, KavlinSearchTypeCount> kTypeNames{
    "KavlinSearchNone",      "KavlinSearchText",      "KavlinSearchNumeric",        "KavlinSearchInternalId",
    "KavlinSearchDate",      "KavlinSearchCheck",     "KavlinSearchFrequency",      "KavlinSearchPickList",
    "KavlinSearchDefectSeverity", "KavlinSearchLookup", "KavlinSearchGuid"};

constexpr TNameTable kTypeTable(kTypeNames);

}  // namespace

std::string_view SearchTypeName(TKavlinSearchType Value) {
  const auto i = static_cast<size_t>(Value);
  return i < kTypeNames.size() ? kTypeNames[i] : kTypeNames[0];
}

TKavlinSearchType SearchTypeFromName(std::string_view Name) {
  // Written names match exactly; only other texts pay for the case folding.
  if (const int i = kTypeTable.Find(Name); i >= 0) return static_cast<TKavlinSearchType>(i);
  for (size_t i = 0; i < kTypeNames.size(); ++i)
    if (TextCodec::EqualsNoCase(kTypeNames[i], Name)) return static_cast<TKavlinSearchType>(i);
  return KavlinSearchNone;
}

TSearchFieldObject::TSearchFieldObject(bool AIsClone) : fIsClone(AIsClone) {}

std::string TSearchFieldObject::SecondaryField() const {
  return CalculatedField && UseCalulationAsSecondary ? CalculationSQL : fSecondaryField;
}

void TSearchFieldObject::SetSearchType(TKavlinSearchType Value) {
  fSearchType = Value;
  if (Value == KavlinSearchPickList && !fPickListItems) fPickListItems = std::make_unique<std::vector<std::string>>();
}

std::unique_ptr<TSearchFieldObject> TSearchFieldObject::Clone() const {
  auto clone = std::make_unique<TSearchFieldObject>(true);
  clone->FieldName = FieldName;
  // Takes the effective value, not the raw member: a calculated field's clone holds the
  // calculation as its own secondary field and keeps it even if CalculatedField is later switched
  // off.
  clone->fSecondaryField = SecondaryField();
  clone->FieldTitle = FieldTitle;
  clone->PickListEditable = PickListEditable;
  clone->SetSearchType(fSearchType);
  clone->CheckBitPos = CheckBitPos;
  clone->IsMemoField = IsMemoField;
  clone->CalculatedField = CalculatedField;
  clone->CalculationSQL = CalculationSQL;
  clone->UseCalulationAsSecondary = UseCalulationAsSecondary;
  // Comes after SetSearchType, which may have made an empty list; a list kept from an earlier
  // pick-list type is copied too.
  if (fPickListItems) clone->fPickListItems = std::make_unique<std::vector<std::string>>(*fPickListItems);
  return clone;
}

TSearchFieldList::~TSearchFieldList() {
  UpdateLockCount = 1;
  Clear();
}

void TSearchFieldList::Notify(TSearchFieldObject* Item, TCollectionNotification Action) {
  if (OnNotify) OnNotify(this, Item, Action);
}

TSearchFieldObject* TSearchFieldList::NewField() { return Add(std::make_unique<TSearchFieldObject>(false)); }

TSearchFieldObject* TSearchFieldList::Add(std::unique_ptr<TSearchFieldObject> Item) {
  fItems.push_back(std::move(Item));
  TSearchFieldObject* added = fItems.back().get();
  Notify(added, cnAdded);
  return added;
}

void TSearchFieldList::Delete(int Index) {
  const auto i = static_cast<size_t>(Index);
  if (Index < 0 || i >= fItems.size()) return;
  // Taken out of the vector before the erase, so Count is already one lower when the listener
  // runs.
  std::unique_ptr<TSearchFieldObject> item = std::move(fItems[i]);
  fItems.erase(fItems.begin() + Index);
  // The listener still sees the item; it is freed after.
  Notify(item.get(), cnRemoved);
}

void TSearchFieldList::Clear() {
  while (!fItems.empty()) Delete(Count() - 1);
}

void TSearchFieldList::EndUpdate() {
  // With two BeginUpdate calls open, the first EndUpdate leaves 1 and stays silent, the second
  // reaches 0 and notifies; a surplus call is lifted from -1 back to 0 and notifies as well.
  if (--UpdateLockCount < 0) UpdateLockCount = 0;
  if (UpdateLockCount == 0 && OnNotify) OnNotify(this, nullptr, cnAdded);
}

int TSearchFieldList::IndexForField(std::string_view FieldName) const {
  for (size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i]->FieldName == FieldName) return static_cast<int>(i);
  return -1;
}

TSearchFieldObject* TSearchFieldList::ObjectForField(std::string_view FieldName) const {
  const int i = IndexForField(FieldName);
  return i < 0 ? nullptr : fItems[static_cast<size_t>(i)].get();
}
