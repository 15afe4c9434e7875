/*
 * Edits the session's filter in a modal dialog and exchanges it with the service. ReadModuleData
 * fetches the search settings and fills the category list; LoadDataFilter puts the stored status
 * and criteria into the controls and needs that list to be filled already; OK sends both back. fOn
 * holds the status and fCurrentModule the category whose fields are loaded. Results are read right
 * after CallApi returns, so the code relies on the inline handlers having run by then.
 */
#include "dlg_DataFilter.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <pugixml.hpp>

#include "cls_SearchSettings.h"
#include "cls_SessionContext.h"
#include "cls_TembraAppInfo.h"
#include "dm_WebApiModule.h"
#include "frame_SearchEntry.h"
#include "iface_MessageService.h"

namespace {

// Pixels between Off and On; FormResize counts it into the width of the pair it centres.
constexpr int StatusGap = 50;
constexpr const char* DialogCaption = "Data Filter";

QPushButton* NewButton(const char* Name, const char* Text, QWidget* Parent) {
  auto* button = new QPushButton(QString::fromUtf8(Text), Parent);
  button->setObjectName(Name);
  button->resize(75, 25);
  return button;
}

// The root element's "ModuleCode" as a whole number; 0 for any other text.
int64_t XmlModuleCode(const pugi::xml_attribute& Attribute) {
  const char* text = Attribute.value();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a failure here.
  errno = 0;
  const long long code = std::strtoll(text, &end, 10);
  // The text must be non-empty, be read to its very end and fit the type: "12" gives 12, while "",
  // "12x" and a number out of range give 0.
  return *text && end && *end == 0 && errno == 0 ? code : 0;
}

}  // namespace

TDataFilter::TDataFilter(TSessionContext& Session, QWidget* AOwner) : QDialog(AOwner), fSession(Session) {
  setObjectName("DataFilter");
  setWindowTitle(DialogCaption);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  resize(733, 355);

  GroupFilterStatus = new QGroupBox("Filter Status", this);
  GroupFilterStatus->setObjectName("GroupFilterStatus");
  QFont bold = GroupFilterStatus->font();
  bold.setBold(true);
  GroupFilterStatus->setFont(bold);
  GroupFilterStatus->setFixedHeight(52);
  btnOff = NewButton("btnOff", "Off", GroupFilterStatus);
  btnOn = NewButton("btnOn", "On", GroupFilterStatus);
  // The mark is the status; checked states tell assistive tools the same.
  for (QPushButton* button : {btnOff, btnOn}) {
    button->setCheckable(true);
    button->setFont(QApplication::font());
  }
  // Only the tops matter here and for OK and Cancel below; FormResize sets the left edges and
  // keeps each y.
  btnOff->move(0, 20);
  btnOn->move(0, 20);

  SearchFrame = new TSearchCriteriaEntry(this);
  SearchFrame->setObjectName("SearchFrame");
  SearchFrame->SetSearchNowVisible(false);
  SearchFrame->SetCategoryVisible(true);
  SearchFrame->SetMessageService(&fSession.Messages);
  SearchFrame->SetAppInfo(&fSession.AppInfo);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(41);
  btnOK = NewButton("btnOK", "OK", Panel1);
  btnOK->setDefault(true);
  btnCancel = NewButton("btnCancel", "Cancel", Panel1);
  btnOK->move(0, 8);
  btnCancel->move(0, 8);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(GroupFilterStatus);
  layout->addWidget(SearchFrame, 1);
  layout->addWidget(Panel1);

  connect(btnOn, &QPushButton::clicked, this, [this] { btnOnClick(); });
  connect(btnOff, &QPushButton::clicked, this, [this] { btnOffClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  SearchFrame->OnCategoryChange = [this](TSearchCriteriaEntry*) { SearchPanelCategoryChange(); };

  // FormCreate
  fCurrentModule = -1;
  SearchFrame->CaptionData().BeginUpdate();
  SearchFrame->CaptionData().SetCategory("Report Type");
  SearchFrame->CaptionData().EndUpdate();
  // fOn is false already, but the mark and the checked state of Off are set only by this call.
  SetStatus(false);
}

// The callback captures this, and the frame is a child widget that the QWidget base destroys
// later, when this class's own members are gone.
TDataFilter::~TDataFilter() { SearchFrame->OnCategoryChange = nullptr; }

// The status changes only through here, so fOn, the marks and the checked states stay in step. A
// click on a checkable button toggles it before the handler runs, so pressing Off while the filter
// is off would leave the button unchecked; setChecked puts it back.
void TDataFilter::SetStatus(bool On) {
  static const QIcon mark = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
  fOn = On;
  btnOn->setIcon(On ? mark : QIcon());
  btnOff->setIcon(On ? QIcon() : mark);
  btnOn->setChecked(On);
  btnOff->setChecked(!On);
}

void TDataFilter::btnOnClick() { SetStatus(true); }
void TDataFilter::btnOffClick() { SetStatus(false); }

void TDataFilter::showEvent(QShowEvent* Event) {
  // A spontaneous show comes from the window system, for example when a minimised window is
  // restored. Only a show by the program may centre the dialog again.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

void TDataFilter::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  FormResize();
}

void TDataFilter::FormShow() {
  // Criteria loaded or edited earlier are kept.
  if (SearchFrame->SearchCriteria().Count() == 0) SearchFrame->NewSearch();
  fSession.AppInfo.CenterToMainForm(this);
}

void TDataFilter::FormResize() {
  // Cancel is placed first because the position of OK is taken from it.
  btnCancel->move(Panel1->contentsRect().width() - btnCancel->width() - 5, btnCancel->y());
  btnOK->move(btnCancel->x() - btnOK->width() - 5, btnOK->y());
  // With contents 733 wide and buttons of 75, the pair takes 75 + 75 + 50 = 200, so left is 366.5
  // - 100 = 266.5, rounded to 267, and On starts at 267 + 75 + 50 = 392.
  const int left = static_cast<int>(
      std::lround(GroupFilterStatus->contentsRect().width() / 2.0 - (btnOff->width() + btnOn->width() + StatusGap) / 2.0));
  btnOff->move(left, btnOff->y());
  btnOn->move(btnOff->x() + btnOff->width() + StatusGap, btnOn->y());
}

bool TDataFilter::Execute() { return exec() == QDialog::Accepted; }

// Without a selection the result is 0, the same value XmlModuleCode gives for unreadable text, so
// the two compare equal in ApplyStoredFilter and no selection is attempted.
int32_t TDataFilter::SelectedCategory() const {
  const QVariant selected = SearchFrame->CategoryGetSelectedObject();
  return selected.isValid() ? selected.toInt() : 0;
}

// A code that is not in the list changes nothing: the current category stays selected.
void TDataFilter::SelectCategory(int32_t Code) {
  for (int i = 0; i < SearchFrame->CategoryCount(); ++i)
    if (SearchFrame->CategoryGetObject(i).toInt() == Code) {
      SearchFrame->CategorySelectItem(i);
      return;
    }
}

void TDataFilter::SearchPanelCategoryChange() {
  const int32_t code = SelectedCategory();
  // Choosing the same category again keeps the loaded fields. With nothing selected the code is 0,
  // which still differs from the initial -1.
  if (code == fCurrentModule) return;
  fSession.AppInfo.ShowHourGlassCursor();
  LoadModuleFields(SearchFrame->SearchFields(), fSearchSettings, code);
  fCurrentModule = code;
  fSession.AppInfo.ShowDefaultCursor();
}

// The settings go back to a null value first. Not being an array is how this method and
// SaveDataFilter recognise that no usable settings arrived.
void TDataFilter::ReadModuleData() {
  // Every logon starts from the dialog as it was made: nothing of an earlier logon's
  // categories, criteria or status carries over to the next user.
  fSearchSettings = TJson();
  SearchFrame->CategoryClear();
  SearchFrame->Clear();
  // With -1 the next category change loads its fields even if the new list starts with the
  // category that was current before.
  fCurrentModule = -1;
  SetStatus(false);

  fSession.AppInfo.ShowQueryCursor();
  auto request = fSession.WebApi.CreateApiCall(1, "search", "GetSearchSettings", rtGet);
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* reply) {
    const TJson* settings = reply ? Json::Find(*reply, "data") : nullptr;
    if (!settings) return;
    // The settings may arrive as an array or as a string holding the JSON text of one; anything
    // else leaves them null.
    if (settings->is_array()) {
      fSearchSettings = *settings;
    } else if (settings->is_string()) {
      std::optional<TJson> parsed = Json::TryParse(settings->get_ref<const std::string&>());
      if (parsed && parsed->is_array()) fSearchSettings = std::move(*parsed);
    }
  };
  request->OnComplete = [this](THttpDataRequest&) { fSession.AppInfo.ShowDefaultCursor(); };
  request->CallApi();

  // Without settings the category list stays empty and no category is selected.
  if (!fSearchSettings.is_array()) return;
  AddModuleCategories(*SearchFrame, fSearchSettings);
  SearchFrame->CategorySelectItem(0);
  fSession.AppInfo.ShowDefaultCursor();
}

// Call after ReadModuleData: the stored report type can only be selected from categories that are
// already listed.
void TDataFilter::LoadDataFilter() {
  fSession.AppInfo.ShowQueryCursor();
  auto request = fSession.WebApi.CreateApiCall(1, "search", "GetSessionFilterData", rtGet);
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* reply) {
    if (!reply) return;
    SetStatus(Json::Bool(*reply, "active"));
    ApplyStoredFilter(Json::Str(*reply, "filterInfo"));
  };
  request->OnComplete = [this](THttpDataRequest&) { fSession.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
}

// The first character tells the format: '<' for XML, '{' for JSON, which is the form
// SaveDataFilter writes. An empty text or any other start leaves the criteria as they are. In both
// formats the category is selected before the criteria are read, so that its fields are in place
// for them.
void TDataFilter::ApplyStoredFilter(const std::string& FilterInfo) {
  if (FilterInfo.empty()) return;
  try {
    if (FilterInfo[0] == '<') {
      pugi::xml_document document;
      // pugixml resolves no DTD and no external entity.
      if (!document.load_buffer(FilterInfo.data(), FilterInfo.size(), pugi::parse_default) ||
          !document.document_element()) {
        ReportUnreadableFilter("it is not valid XML");
        return;
      }
      const pugi::xml_node root = document.document_element();
      if (const pugi::xml_attribute code = root.attribute("ModuleCode")) {
        const int64_t module = XmlModuleCode(code);
        if (module != SelectedCategory()) SelectCategory(static_cast<int32_t>(module));
      }
      SearchFrame->SearchCriteria().LoadFromXML(root);
    } else if (FilterInfo[0] == '{') {
      const std::optional<TJson> stored = Json::TryParse(FilterInfo);
      if (!stored || !stored->is_object()) {
        ReportUnreadableFilter("it is not valid JSON");
        return;
      }
      const int64_t module = Json::Int(*stored, "ReportCategory");
      if (module != SelectedCategory()) SelectCategory(static_cast<int32_t>(module));
      SearchFrame->SearchCriteria().LoadFromJsonObject(Json::Obj(*stored, "SearchCriteria"));
    }
  } catch (const std::exception& e) {
    // The exception may come after part of the criteria has been read; the report clears that
    // part.
    ReportUnreadableFilter(e.what());
  }
}

void TDataFilter::ReportUnreadableFilter(const std::string& Reason) {
  // The status stays as the service holds it; the criteria start empty rather than half-read.
  SearchFrame->Clear();
  fSession.Messages.ShowMessage("The stored data filter could not be read (" + Reason +
                                    "). Its criteria start empty; set them again and press OK to store them.",
                                DialogCaption, MB_OK | MB_ICONWARNING);
}

void TDataFilter::btnOKClick() {
  if (SaveDataFilter()) accept();
}

bool TDataFilter::SaveDataFilter() {
  const bool active = FilterActive();
  // Switching on needs a report type from the settings. Switching off sends none, so it goes ahead
  // without them.
  if (active && !fSearchSettings.is_array()) {
    fSession.Messages.ShowMessage(
        "The report types could not be read from the service, so the filter cannot be switched on. "
        "Log on again to retry.",
        DialogCaption, MB_OK | MB_ICONWARNING);
    return false;
  }
  fSession.AppInfo.ShowQueryCursor();
  auto request = fSession.WebApi.CreateApiCall(1, "search", "UpdateSessionFilterData", rtPatch);
  request->SetRequestParam("active", active);
  if (!active) {
    // The criteria stay in the editor, so they can still be sent if the user switches the filter
    // on again.
    request->SetRequestParam("filterInfo", std::string());
  } else {
    TJson stored = TJson::object();
    // Category and criteria share one object, from which ApplyStoredFilter reads both.
    stored["ReportCategory"] = SelectedCategory();
    SearchFrame->SearchCriteria().SaveToJsonObject(stored);
    request->SetRequestParam("filterInfo", stored.dump());
  }
  // The handler holds a reference to this local, so it must run before the method returns. If it
  // does not run, the result stays false and btnOKClick leaves the dialog open.
  bool saved = false;
  request->OnSuccessInline = [&saved](THttpDataRequest&, TJson*) { saved = true; };
  request->OnComplete = [this](THttpDataRequest&) { fSession.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
  return saved;
}
