#pragma once
// The whole criteria editor as one embeddable frame: the category chooser with Search Now on
// top, New Group and the choice between matching all or any group under it, and a scrolling
// area of top-level groups. It owns the editor's texts, searchable fields and criteria, and is
// what its groups and rows reach as ISearchInfo. The host's masks, lists, search and category
// reaction are callbacks.

#include <QFrame>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cls_SearchCaptions.h"
#include "cls_SearchCriteriaList.h"
#include "cls_SearchFieldList.h"
#include "cls_TranslationCore.h"
#include "iface_SearchInfo.h"

class IMessageService;
class QComboBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class TCriteriaGroup;
class TTembraAppInfo;

class TSearchCriteriaEntry : public QFrame, public ISearchInfo {
 public:
  using TNotifyEvent = std::function<void(TSearchCriteriaEntry* Sender)>;
  using TSearchRowOnGetEditMask = std::function<void(TSearchCriteriaEntry* Sender, std::string& EditMaskStr)>;
  using TSearchRowOnPickListData = std::function<void(TSearchCriteriaEntry* Sender, const std::string& FieldName,
                                                      std::vector<std::string>& StringList)>;
  using TSearchRowOnLookupData = std::function<void(TSearchCriteriaEntry* Sender, const std::string& FieldName,
                                                    std::vector<TSearchLookupItem>& StringList)>;

  explicit TSearchCriteriaEntry(QWidget* AOwner = nullptr);
  ~TSearchCriteriaEntry() override;

  QLabel* lblCategory;
  TBitBtn* btnRunSearch;
  QComboBox* comboCategory;
  QScrollArea* RowDisplay;
  TBitBtn* btnNewGroup;
  QRadioButton* editMatchAll;
  QRadioButton* editMatchAny;

  TNotifyEvent OnRunSearch;
  TNotifyEvent OnCategoryChange;
  TSearchRowOnGetEditMask OnGetFrequencyMask;
  TSearchRowOnGetEditMask OnGetDateMask;
  TSearchRowOnPickListData OnGetPickListData;
  TSearchRowOnLookupData OnGetLookupData;

  TSearchCaptionData& CaptionData() { return *fCaptionData; }
  TSearchFieldList& SearchFields() { return *fSearchFields; }
  TSearchCriteriaList& SearchCriteria() { return *fSearchCriteria; }
  const std::vector<TCriteriaGroup*>& GroupList() const { return fGroupList; }

  TSearchGUIType SearchGUIType() const { return fSearchGUIType; }
  void SetSearchGUIType(TSearchGUIType Value) { fSearchGUIType = Value; }
  bool SearchNowVisible() const;
  void SetSearchNowVisible(bool Value);
  bool CategoryVisible() const;
  void SetCategoryVisible(bool Value);

  // The boxes of the delete questions and of rules a load leaves out go through Messages (the
  // desktop box when none); the hourglass through AppInfo when given. Neither is owned.
  void SetMessageService(IMessageService* Messages) { fMessages = Messages; }
  void SetAppInfo(TTembraAppInfo* AppInfo) { fAppInfo = AppInfo; }

  void CategoryClear();
  void CategoryAddOption(const std::string& Text, const QVariant& Data);
  int CategoryCount() const;
  // An index below 0 or not below the count is ignored.
  void CategorySelectItem(int Index);
  // An invalid QVariant stands for none.
  QVariant CategoryGetSelectedObject() const;
  QVariant CategoryGetObject(int Index) const;

  TSearchGUIType GetSearchGUIType() override { return fSearchGUIType; }
  TSearchCaptionData& GetCaptions() override { return *fCaptionData; }
  TSearchFieldList& GetSearchFields() override { return *fSearchFields; }
  void TriggerSearchExecute() override;
  std::string GetFrequencyMask() override;
  std::string GetDateMask() override;
  void GetPickListData(const std::string& FieldName, std::vector<std::string>& ItemList) override;
  void GetLookupData(const std::string& FieldName, std::vector<TSearchLookupItem>& ItemList) override;

  void NewSearch();
  void Clear();
  std::string GetPrintText();

  void FrameResize();
  void btnNewGroupClick();
  void btnRunSearchClick() { TriggerSearchExecute(); }
  void comboCategoryPropertiesChange();
  void MatchType_OnChange();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  TCriteriaGroup* NewGroupFrame(TSearchGroupObj* Group);
  void AddGroupFrame(TCriteriaGroup* Group);
  void UpdateCaptions();
  void GroupDeleteClicked(TCriteriaGroup* Group);
  void HandleFontChange();
  void SearchLoadBegin();
  void SearchLoadEnd();
  void SearchFieldsChanged();
  void ColourGroups();
  void RestackGroups();
  void ReportLeftOutRules(const std::vector<std::string>& Fields);
  IMessageService& Messages();

  QWidget* fGroupHost;
  std::vector<TCriteriaGroup*> fGroupList;
  TSearchGUIType fSearchGUIType = stNormal;
  std::unique_ptr<TSearchCaptionData> fCaptionData;
  std::unique_ptr<TSearchFieldList> fSearchFields;
  std::unique_ptr<TSearchCriteriaList> fSearchCriteria;
  IMessageService* fMessages = nullptr;
  std::unique_ptr<IMessageService> fDesktopMessages;
  TTembraAppInfo* fAppInfo = nullptr;
  // Inserting a category moves the selected index without a new choice.
  bool fFillingCategories = false;
  // While groups are built or cleared, their heights wait for one restack at the end.
  int fStackLock = 0;
};
