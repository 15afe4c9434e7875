/*
 * Gives screens their common base: a hidden widget with a breadcrumb bar on top, ribbon tabs that
 * come and go with it, and window messages delivered as Qt events. Show and Hide switch the tabs
 * and the widget together. Messages enter through event, which passes them to ScreenMessage and
 * turns a handler's exception into an error box. The batch commands only hand the session and the
 * list on to free functions.
 */
#include "fam_BrindorScreenBase.h"

#include <QVBoxLayout>
#include <exception>

#include "cls_BatchReports.h"
#include "cls_QtText.h"
#include "iface_MessageService.h"

TBrindorScreenBase::TBrindorScreenBase(TSessionContext& ASession, QWidget* AOwner)
    : QWidget(AOwner), Session(ASession) {
  // The frame stays hidden while it is loaded and appears only through Show.
  QWidget::setVisible(false);
  resize(648, 481);
  fLayout = new QVBoxLayout(this);
  fLayout->setContentsMargins(0, 0, 0, 0);
  fLayout->setSpacing(0);
  MenuTracker = std::make_unique<TMenuTrackerItems>();
  fBreadcrumbPanel = new TBreadcrumbPanel(this);
  fLayout->addWidget(fBreadcrumbPanel, 0, Qt::AlignTop);
  // Stays hidden until ShowBreadcrumbs, so a screen that never gets that call answers false in
  // BreadcrumbsVisible and is given no crumbs.
  fBreadcrumbPanel->hide();
}

TBrindorScreenBase::~TBrindorScreenBase() {
  // The merged toolbars and the screen's tabs leave the main ribbon before the controls go.
  MenuTracker.reset();
}

void TBrindorScreenBase::Hide() {
  MenuTracker->HideRibbonTab();
  MenuTracker->HideEditRibbonTab();
  QWidget::setVisible(false);
}

void TBrindorScreenBase::Show() {
  MenuTracker->ShowRibbonTab(true);
  // Sent, so the reload or the menu update is done before the frame becomes visible.
  SendMessageTo(this, DataRefreshRequired ? UM_REFRESHDATA : UM_UPDATEMENUS);
  QWidget::setVisible(true);
}

void TBrindorScreenBase::ClearInEventFlag() { InClickEvent = false; }
// The base never objects to being left; a screen with unsaved input overrides this and returns
// false to stay.
bool TBrindorScreenBase::CloseQuery() { return true; }
void TBrindorScreenBase::MergeToolbars() {}
void TBrindorScreenBase::OpenQueries() {}
void TBrindorScreenBase::SetReportId(const std::string&) {}
void TBrindorScreenBase::SetRefreshFlag() { DataRefreshRequired = true; }
void TBrindorScreenBase::FieldChanged(const std::vector<std::string>&) {}

void TBrindorScreenBase::PlaceInDisplay() {
  if (QWidget* parent = parentWidget()) setGeometry(0, 0, parent->width(), parent->height());
}

void TBrindorScreenBase::ShowBreadcrumbs() {
  // A descendant may have added controls above the bar. It is taken out and put back at index 0,
  // so it is on top and in the layout only once.
  fLayout->removeWidget(fBreadcrumbPanel);
  fLayout->insertWidget(0, fBreadcrumbPanel, 0, Qt::AlignTop);
  fBreadcrumbPanel->show();
}

// isVisible would be false while the frame itself is hidden, as it is during loading, and the
// window manager would then add no crumbs. isHidden looks at the panel's own state only.
bool TBrindorScreenBase::BreadcrumbsVisible() const { return !fBreadcrumbPanel->isHidden(); }

std::vector<std::string> TBrindorScreenBase::Crumbs() const {
  std::vector<std::string> crumbs;
  for (const QString& caption : fBreadcrumbPanel->Captions()) crumbs.push_back(FromQ(caption));
  return crumbs;
}

void TBrindorScreenBase::AddCrumb(const std::string& Caption) { fBreadcrumbPanel->AddItem(ToQ(Caption), QString()); }

void TBrindorScreenBase::SetOnCrumbClick(std::function<void(int Index)> Handler) {
  // Wrapped in the lambda below, an empty handler would look set and throw at the first click, so
  // it clears the callback instead.
  if (!Handler) {
    fBreadcrumbPanel->OnCrumbClick = nullptr;
    return;
  }
  fBreadcrumbPanel->OnCrumbClick = [Handler = std::move(Handler)](TBreadcrumbPanel*, int index) { Handler(index); };
}

void TBrindorScreenBase::PostScreenMessage(int Message, intptr_t WParam, intptr_t LParam) {
  PostMessageTo(this, Message, WParam, LParam);
}

intptr_t TBrindorScreenBase::SendScreenMessage(int Message, intptr_t WParam, intptr_t LParam) {
  return SendMessageTo(this, Message, WParam, LParam);
}

void TBrindorScreenBase::ScreenMessage(TMessageEvent&) {}

bool TBrindorScreenBase::event(QEvent* Event) {
  // Zero marks an ordinary Qt event, which goes to QWidget; only after this test is the cast below
  // valid.
  if (TMessageEvent::MessageOf(Event) == 0) return QWidget::event(Event);
  auto* message = static_cast<TMessageEvent*>(Event);
  // A handler's failure ends at the screen: it never reaches the event loop.
  try {
    ScreenMessage(*message);
  } catch (const std::exception& e) {
    ReportHandlerError(e.what());
  } catch (...) {
    ReportHandlerError("unknown error");
  }
  // The message counts as handled even when its handler failed or ignored it.
  return true;
}

void TBrindorScreenBase::ReportHandlerError(const std::string& Text) {
  Session.Messages.ShowMessage(Text, "", MB_OK | MB_ICONERROR);
}

// The leading :: is needed: the member of the same name hides the free function. The same holds
// for the two below.
void TBrindorScreenBase::BatchEMailReports(TcxKavlinGridTableView& View) { ::BatchEMailReports(Session, View, this); }

void TBrindorScreenBase::BatchExportReports(TcxKavlinGridTableView& View) { ::BatchExportReports(Session, View, this); }

void TBrindorScreenBase::BatchPrintReports(TcxKavlinGridTableView& View) { ::BatchPrintReports(Session, View, this); }
