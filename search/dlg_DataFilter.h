#pragma once
// "Data Filter": switches the session's filter on or off and edits its criteria. The service
// keeps the filter for the logon and applies it to every report list; the dialog only sends the
// status and the criteria. It also holds the service's search settings (the report categories
// and their searchable fields), which the Search screen reads.

#include <QDialog>
#include <cstdint>
#include <string>

#include "cls_Json.h"
#include "iface_DataFilter.h"

class QGroupBox;
class QFrame;
class QPushButton;
class TSearchCriteriaEntry;
struct TSessionContext;

class TDataFilter : public QDialog, public IDataFilter {
  Q_OBJECT
 public:
  TDataFilter(TSessionContext& Session, QWidget* AOwner = nullptr);
  ~TDataFilter() override;

  QGroupBox* GroupFilterStatus = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnOff = nullptr;
  QPushButton* btnOn = nullptr;
  TSearchCriteriaEntry* SearchFrame = nullptr;

  void ReadModuleData() override;
  void LoadDataFilter() override;
  bool FilterActive() const override { return fOn; }
  const TJson& SearchSettings() const override { return fSearchSettings; }
  bool Execute() override;

  int32_t CurrentModule() const { return fCurrentModule; }
  // The status buttons' marks: 0 shows the mark, -1 none.
  int OffImageIndex() const { return fOn ? -1 : 0; }
  int OnImageIndex() const { return fOn ? 0 : -1; }

  void FormShow();
  void FormResize();
  void btnOnClick();
  void btnOffClick();
  // Saves and closes with OK; a save the service did not take keeps the dialog open.
  void btnOKClick();
  void SearchPanelCategoryChange();

 protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  bool SaveDataFilter();
  void SetStatus(bool On);
  void SelectCategory(int32_t Code);
  int32_t SelectedCategory() const;
  void ReportUnreadableFilter(const std::string& Reason);
  void ApplyStoredFilter(const std::string& FilterInfo);

  TSessionContext& fSession;
  TJson fSearchSettings;
  int32_t fCurrentModule = -1;
  // The status: which of the two buttons shows the mark.
  bool fOn = false;
};
