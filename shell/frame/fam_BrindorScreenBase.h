#pragma once
// The frame every screen derives from: its caption, breadcrumb bar and merged toolbars, the
// flags navigation and the grids read, and the nine operations through which the window
// manager drives it. Window messages reach a screen as TMessageEvents; a descendant handles
// those that apply to it in ScreenMessage. Every screen lives in a session (TSessionContext),
// through which it reaches the rest of the client.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "cls_Breadcrumb.h"
#include "cls_MenuTracker.h"
#include "cls_Messages.h"
#include "cls_SessionContext.h"
#include "cls_WindowManager.h"

class QVBoxLayout;
class TcxKavlinGridTableView;

class TBrindorScreenBase : public QWidget, public IBrindorScreenFrame {
  Q_OBJECT
 public:
  explicit TBrindorScreenBase(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TBrindorScreenBase() override;

  // The nine operations, with the base behaviour.
  void Hide() override;
  void Show() override;
  void ClearInEventFlag() override;
  bool CloseQuery() override;
  void MergeToolbars() override;
  void OpenQueries() override;
  void SetReportId(const std::string& Value) override;
  void SetRefreshFlag() override;
  void FieldChanged(const std::vector<std::string>& Names) override;

  std::string Caption() const override { return fCaption; }
  bool ScreenReady() const override { return fScreenReady; }
  bool ScreenPrinting() const override { return fScreenPrinting; }
  void SetScreenPrinting(bool Value) { fScreenPrinting = Value; }
  TBreadcrumbPanel* BreadcrumbPanel() const { return fBreadcrumbPanel; }

  void PlaceInDisplay() override;
  void ShowBreadcrumbs() override;
  bool BreadcrumbsVisible() const override;
  std::vector<std::string> Crumbs() const override;
  void AddCrumb(const std::string& Caption) override;
  void SetOnCrumbClick(std::function<void(int Index)> Handler) override;
  void PostScreenMessage(int Message, intptr_t WParam, intptr_t LParam) override;
  intptr_t SendScreenMessage(int Message, intptr_t WParam, intptr_t LParam) override;

  TSessionContext& Session;

  // Reload the data when next shown.
  bool DataRefreshRequired = false;
  // Re-entry guard of the screen's own command handlers (see TReentryGuard).
  bool InClickEvent = false;
  std::unique_ptr<TMenuTrackerItems> MenuTracker;

  // Where a descendant puts its controls: a vertical layout under the breadcrumb bar.
  QVBoxLayout* FrameLayout() const { return fLayout; }

  // Reports an error of a screen's message handler in an error box.
  void ReportHandlerError(const std::string& Text);

  // The batch commands on the selected reports of a list (View has a column bound to
  // "reportGuid"): mailed in one message, saved into a folder the user picks, or printed.
  void BatchEMailReports(TcxKavlinGridTableView& View);
  void BatchExportReports(TcxKavlinGridTableView& View);
  void BatchPrintReports(TcxKavlinGridTableView& View);

 protected:
  // A window message sent or posted to the screen; unhandled messages do nothing. Result
  // answers a sent message.
  virtual void ScreenMessage(TMessageEvent& Message);
  bool event(QEvent* Event) override;

  std::string fCaption;
  bool fScreenReady = true;
  bool fScreenPrinting = false;

 private:
  TBreadcrumbPanel* fBreadcrumbPanel = nullptr;
  QVBoxLayout* fLayout = nullptr;
};
