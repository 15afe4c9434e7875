#pragma once
// "Orvex Policy Filter": the company's own staff choose, right after logon, the client
// policies they work with in this session; the choice is sent to the service, which narrows
// every later list to those policies. The dialog is not left without a choice.

#include <QDialog>

#include "cls_Json.h"
#include "cls_SessionContext.h"

class QLabel;
class QPushButton;
class TcxKavlinGrid;
class TcxKavlinGridColumn;
class TcxKavlinGridLevel;
class TcxKavlinGridTableView;
class TKavlinJsonDataSource;

class TPolicyFilter : public QDialog {
  Q_OBJECT
 public:
  explicit TPolicyFilter(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TPolicyFilter() override;

  QLabel* Label1 = nullptr;
  TcxKavlinGrid* cxGrid1 = nullptr;
  TcxKavlinGridLevel* cxGrid1Level1 = nullptr;
  QPushButton* bntSelectAll = nullptr;
  QPushButton* btnApply = nullptr;

  int32_t SelCount = 0;
  TKavlinJsonDataSource* GridDataSource = nullptr;  // owned by DataView
  TcxKavlinGridTableView* DataView = nullptr;
  TcxKavlinGridColumn* ColSelected = nullptr;

  // The policies of the logon reply ("policyList"); the rows that come ticked count as chosen.
  void ReadList(const TJson& sourceObj);
  // Sends the choice; true when the service took it.
  bool SetPolicyFilter();

  void bntSelectAllClick();
  void btnApplyClick();
  void ViewPolicyColSelectedPropertiesChange(int record);
  // Whether the dialog may close now (sends the choice when there is one).
  bool FormCloseQuery();

  void done(int result) override;

 private:
  TSessionContext& Session;
  bool fLastUpdateFailed = false;
};
