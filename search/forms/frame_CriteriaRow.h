#pragma once
// One criterion of a search in the criteria editor: the field, the operator, one or two values
// and any number of "or" values under it. The row writes the model at once only for a chosen
// field or operator and for added or deleted or-values; the typed values reach the model when
// it asks (PostEditValues).

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cls_SearchCriteriaList.h"
#include "cls_TranslationCore.h"
#include "iface_SearchInfo.h"

class IMessageService;
class TCriteriaRow;
struct TFieldEntries;
class TEnterKeyFilter;

// The value read from an editor for the given type and operator (Null where there is none).
TSearchValue ReadEditorValue(QWidget* Editor, TKavlinSearchType SearchType, TSearchOpType SearchOp);
// Shows loaded values in one or two editors (either may be null).
void WriteEditorValue(QWidget* Edit1, QWidget* Edit2, const TSearchValue& Value1, const TSearchValue& Value2,
                      TKavlinSearchType SearchType, TSearchOpType SearchOp);

// The controls of one or-value, placed on the row; not a widget itself.
class TOrEditor {
 public:
  using TNotifyEvent = std::function<void(TOrEditor* Sender)>;

  explicit TOrEditor(TSearchCriteriaOrObj* AOrCrieriaObj);
  // Its controls go with deleteLater: the delete button may be inside its own click.
  ~TOrEditor();
  TOrEditor(const TOrEditor&) = delete;
  TOrEditor& operator=(const TOrEditor&) = delete;

  TNotifyEvent OnDeleteClicked;
  TNotifyEvent OnEnterPressed;

  void CreateControls(TCriteriaRow* ParentRow);
  void ConfigureCriteriaEditor(TCriteriaRow* ParentRow);
  void PostEditValues(TKavlinSearchType SearchType, TSearchOpType SearchOp);
  void SetPosition(int Left, int Top, int DelLeft, QWidget* MasterEdit1, QWidget* MasterEdit2);
  int GetBottomPos() const;

  QLabel* OrLabel() const { return fOrLabel; }
  TBitBtn* DeleteButton() const { return fDeleteButton; }
  QWidget* CriteriaEdit1() const { return fCriteriaEdit1; }
  QWidget* CriteriaEdit2() const { return fCriteriaEdit2; }
  TSearchCriteriaOrObj* OrCrieriaObj() const { return fOrCrieriaObj; }

 private:
  friend class TCriteriaRow;
  void ConfigureMatchFieldEditor(TCriteriaRow* ParentRow);
  void DeleteButtonClick();
  void SetEditor1(QWidget* Editor);
  void SetEditor2(QWidget* Editor);

  QPointer<QLabel> fOrLabel;
  QPointer<TBitBtn> fDeleteButton;
  QPointer<QWidget> fCriteriaEdit1;
  QPointer<QWidget> fCriteriaEdit2;
  TSearchCriteriaOrObj* fOrCrieriaObj;
  std::unique_ptr<TEnterKeyFilter> fKeyFilter;
};

class TCriteriaRow : public QFrame, public ISearchEditor {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(TCriteriaRow* Sender)>;

  // Makes itself the criterion's editor. AOwner may be null; attaching to a parent later fills
  // the row. Messages asks the delete questions.
  TCriteriaRow(QWidget* AOwner, ISearchInfo* ASearchInfo, TSearchCriteriaObj* ASearchCriteriaObj,
               IMessageService& Messages);
  // Detaches from a criterion that still lives.
  ~TCriteriaRow() override;

  void SetOnHeightChange(TNotifyEvent Event) { fOnHeightChange = std::move(Event); }
  void SetOnDeleteClicked(TNotifyEvent Event) { fOnDeleteClicked = std::move(Event); }
  TSearchCriteriaObj* SearchCriteriaObj() const { return fSearchCriteriaObj; }

  void UpdateFieldList();
  void UpdateCaptions();
  void SearchLoaded();
  void PostEditValues() override;
  std::string GetPrintText() const;

  // The criterion was (or is about to be) removed from the model: the row forgets it without
  // touching it, hides, answers no more events and frees itself from the event loop. Safe
  // inside the row's own click.
  void Release();

  // The field of the last criterion reset because its field is not offered (empty if none).
  const std::string& DroppedField() const { return fDroppedField; }
  // How often editFieldList was filled.
  int FieldListFillCount() const { return fFieldListFillCount; }

  // The designed controls, for the group and for tests.
  QLabel* lblField = nullptr;
  QLabel* lblOperator = nullptr;
  QLabel* lblCritiera = nullptr;
  QComboBox* editOperator = nullptr;
  QComboBox* editFieldList = nullptr;
  TBitBtn* btnAddOr = nullptr;
  TBitBtn* btnDeleteRow = nullptr;

  QWidget* CriteriaEdit1() const { return fCriteriaEdit1; }
  QWidget* CriteriaEdit2() const { return fCriteriaEdit2; }
  const std::vector<std::unique_ptr<TOrEditor>>& OrList() const { return fOrList; }
  bool FieldListUpdating() const { return fFieldListUpdating; }

  void btnAddOrClick();
  void btnDeleteRowClick();
  void editFieldListPropertiesChange();
  void editOperatorPropertiesChange();

 protected:
  bool event(QEvent* Event) override;

 private:
  friend class TOrEditor;
  void ConfigureOperators();
  void ConfigureCriteriaEditor();
  void ConfigureMatchFieldEditor();
  void ClearCriteria();
  void ResetCriteria();
  void BlankOperator();
  void DiscardOrValues();
  TOrEditor* AddOrEditor(std::unique_ptr<TOrEditor> Editor);
  void PositionOrEditors();
  void PlaceOrEditor(size_t Index);
  void UpdateRowHeight();
  void OrEditorDeleteClicked(TOrEditor* Editor);
  void OrEditorEnterPressed(TOrEditor* Editor);
  void FillFieldList();
  void LayoutEditors();
  void SetEditor1(QWidget* Editor);
  void SetEditor2(QWidget* Editor);
  void SetRowHeight(int Height);
  bool HasField() const;
  // A locked rule: every control of the row and of its or-values closed; else open again.
  void ApplyLock(bool Locked);
  // The field and field name of an editFieldList entry (none for the empty entry 0).
  TSearchFieldObject* EntryField(int Index) const;
  QString EntryName(int Index) const;
  bool AskDelete(const std::string& Question);

  ISearchInfo* SearchInfo;
  IMessageService& fMessages;
  std::vector<std::unique_ptr<TOrEditor>> fOrList;
  TSearchCriteriaObj* fSearchCriteriaObj;
  TNotifyEvent fOnHeightChange;
  TNotifyEvent fOnDeleteClicked;
  bool fFieldListUpdating = false;
  bool fReleased = false;
  QPointer<QWidget> fCriteriaEdit1;
  QPointer<QWidget> fCriteriaEdit2;
  TEnterKeyFilter* fKeyFilter = nullptr;
  std::string fDroppedField;
  std::shared_ptr<const TFieldEntries> fFieldEntries;
  int fFieldListFillCount = 0;
};
