#pragma once
// The searchable fields of one report category and the kind of value each holds.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TKavlinSearchType {
  KavlinSearchNone,
  KavlinSearchText,
  KavlinSearchNumeric,
  KavlinSearchInternalId,
  KavlinSearchDate,
  KavlinSearchCheck,
  KavlinSearchFrequency,
  KavlinSearchPickList,
  KavlinSearchDefectSeverity,
  KavlinSearchLookup,
  KavlinSearchGuid,
};
constexpr int KavlinSearchTypeCount = 11;

// The value's name by ordinal, and back matching the names without ASCII case. A name of no
// value reads as KavlinSearchNone, so nothing outside the eleven is ever held.
std::string_view SearchTypeName(TKavlinSearchType Value);
TKavlinSearchType SearchTypeFromName(std::string_view Name);

class TSearchFieldObject {
 public:
  explicit TSearchFieldObject(bool AIsClone);

  std::string FieldName;
  std::string FieldTitle;
  bool PickListEditable = false;
  int CheckBitPos = -1;
  bool IsMemoField = false;
  bool CalculatedField = false;
  std::string CalculationSQL;
  bool UseCalulationAsSecondary = true;

  // The calculation stands in for the secondary column when the field is calculated.
  std::string SecondaryField() const;
  void SetSecondaryField(std::string Value) { fSecondaryField = std::move(Value); }

  TKavlinSearchType SearchType() const { return fSearchType; }
  // A pick-list type gets an empty pick list when it has none; another type keeps it.
  void SetSearchType(TKavlinSearchType Value);

  // nullptr until the field first becomes a pick list.
  std::vector<std::string>* PickListItems() { return fPickListItems.get(); }
  const std::vector<std::string>* PickListItems() const { return fPickListItems.get(); }

  bool IsClone() const { return fIsClone; }

  // A deep copy owned by the caller, marked as a clone.
  std::unique_ptr<TSearchFieldObject> Clone() const;

 private:
  std::string fSecondaryField;
  std::unique_ptr<std::vector<std::string>> fPickListItems;
  TKavlinSearchType fSearchType = KavlinSearchNone;
  bool fIsClone;
};

enum TCollectionNotification { cnAdded, cnRemoved };

class TSearchFieldList {
 public:
  using TNotifyEvent = std::function<void(TSearchFieldList* Sender, TSearchFieldObject* Item,
                                          TCollectionNotification Action)>;

  TSearchFieldList() = default;
  // Listeners see InUpdate true while the items go.
  ~TSearchFieldList();
  TSearchFieldList(const TSearchFieldList&) = delete;
  TSearchFieldList& operator=(const TSearchFieldList&) = delete;

  TNotifyEvent OnNotify;
  int UpdateLockCount = 0;

  TSearchFieldObject* NewField();
  TSearchFieldObject* Add(std::unique_ptr<TSearchFieldObject> Item);
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(fItems.size()); }
  TSearchFieldObject* Items(int Index) const { return fItems.at(static_cast<size_t>(Index)).get(); }

  void BeginUpdate() { ++UpdateLockCount; }
  // Never below 0; reaching 0 notifies once, with no item.
  void EndUpdate();
  bool InUpdate() const { return UpdateLockCount > 0; }

  // Exact, case-sensitive; the first of equal names.
  int IndexForField(std::string_view FieldName) const;
  TSearchFieldObject* ObjectForField(std::string_view FieldName) const;

 private:
  void Notify(TSearchFieldObject* Item, TCollectionNotification Action);
  std::vector<std::unique_ptr<TSearchFieldObject>> fItems;
};
