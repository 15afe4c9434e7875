/*
 * Lets a test drive the criteria editor frames without the real host. A test fills the public
 * members, the frames ask through the ISearchInfo overrides, and each answer comes from the
 * member's value at that moment, so a change made between two requests shows in the second.
 * Captions and fields go out by reference, so a frame works on the same objects as the test. The
 * two free functions work on combo boxes from the outside, reading and choosing by visible text.
 */
#pragma once
// A host of the criteria editor frames for their tests: captions, a field list, the editor
// mode, masks, pick lists and lookups as plain members, and a count of searches asked for.

#include <QComboBox>
#include <map>
#include <string>
#include <vector>

#include "cls_SearchCaptions.h"
#include "cls_SearchFieldList.h"
#include "iface_SearchInfo.h"

class TFakeSearchInfo : public ISearchInfo {
 public:
  TSearchCaptionData Captions;
  TSearchFieldList Fields;
  TSearchGUIType Mode = stNormal;
  std::string FrequencyMask = "\\d+ (Days|Months)";
  std::string DateMask;
  std::map<std::string, std::vector<std::string>> PickLists;
  std::map<std::string, std::vector<TSearchLookupItem>> Lookups;
  int Searches = 0;

  ~TFakeSearchInfo() override = default;

  // Returns the new field so that a test can adjust it further. The list made it, so the caller
  // must not delete it.
  TSearchFieldObject* AddField(const std::string& Name, const std::string& Title, TKavlinSearchType Type,
                               bool Memo = false, const std::string& Secondary = {}) {
    TSearchFieldObject* field = Fields.NewField();
    field->FieldName = Name;
    field->FieldTitle = Title;
    field->SetSearchType(Type);
    field->IsMemoField = Memo;
    field->SetSecondaryField(Secondary);
    return field;
  }

  TSearchGUIType GetSearchGUIType() override { return Mode; }
  TSearchCaptionData& GetCaptions() override { return Captions; }
  TSearchFieldList& GetSearchFields() override { return Fields; }
  void TriggerSearchExecute() override { ++Searches; }
  std::string GetFrequencyMask() override { return FrequencyMask; }
  std::string GetDateMask() override { return DateMask; }
  void GetPickListData(const std::string& FieldName, std::vector<std::string>& ItemList) override {
    // Appends to ItemList and never clears it. An unknown field name leaves the list as it was
    // and, unlike operator[], adds no empty entry to the map.
    if (auto it = PickLists.find(FieldName); it != PickLists.end())
      ItemList.insert(ItemList.end(), it->second.begin(), it->second.end());
  }
  void GetLookupData(const std::string& FieldName, std::vector<TSearchLookupItem>& ItemList) override {
    if (auto it = Lookups.find(FieldName); it != Lookups.end())
      ItemList.insert(ItemList.end(), it->second.begin(), it->second.end());
  }
};

inline QStringList ComboTexts(const QComboBox* Combo) {
  QStringList texts;
  for (int i = 0; i < Combo->count(); ++i) texts << Combo->itemText(i);
  return texts;
}

inline bool SelectText(QComboBox* Combo, const QString& Text) {
  // findText gives -1 when no item matches. The combo then keeps its current choice and the caller
  // gets false.
  const int index = Combo->findText(Text, Qt::MatchExactly);
  if (index < 0) return false;
  Combo->setCurrentIndex(index);
  return true;
}
