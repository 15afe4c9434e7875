#include "cls_BrindorConfiguration.h"

#include <QSettings>
#include <QStandardPaths>
#include <iterator>

#include "cls_TextCodec.h"

namespace {

template <typename E, size_t N>
void ReadEnum(const TJson& data, const char* member, const char* const (&names)[N], E& target) {
  const std::string text = Json::Str(data, member);
  for (size_t i = 0; i < N; ++i)
    if (TextCodec::EqualsNoCase(text, names[i])) {
      target = static_cast<E>(i);
      return;
    }
}

const char* const kAutoUpgrade[] = {"udServerDisabled", "udDisabled", "udEnabled", "udEnabledWithBeta"};
const char* const kEMailSystem[] = {"emailAsta", "emailMAPI", "emailNOTES", "emailPOP"};
const char* const kAttachment[] = {"attachHTML", "attachXLS", "attachCSV", "attachPDF"};
const char* const kLookAndFeel[] = {"lfFlat", "lfStandard", "lfUltraFlat", "lfOffice11"};

int32_t Int32(const TJson& data, const char* member) {
  const int64_t v = Json::Int(data, member);
  return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

QSettings Registry() { return QSettings(QStringLiteral("Tembra"), QStringLiteral("Orvex Report")); }

}  // namespace

const char* EnumName(TAutoUpgrade value) { return kAutoUpgrade[value]; }
const char* EnumName(TEMailSystem value) { return kEMailSystem[value]; }
const char* EnumName(TEMailAttachmentType value) { return kAttachment[value]; }
const char* EnumName(TcxLookAndFeelKind value) { return kLookAndFeel[value]; }

void TBrindorGridConfig::LoadAppSettings(const TJson& data) {
  PrintInColour = Json::Bool(data, "printInColour");
  PrintGridLines = Json::Bool(data, "printGridLines");
  ReadEnum(data, "lookAndFeel", kLookAndFeel, LookAndFeel);
  ReadEnum(data, "attachmentType", kAttachment, EMailAttachmentType);
  ExpandOnSend = Json::Bool(data, "expandOnSend");
  MaxResults = Int32(data, "maxResults");
}

TJson TBrindorGridConfig::SaveAppSettings() const {
  TJson o = TJson::object();
  o["printInColour"] = PrintInColour;
  o["printGridLines"] = PrintGridLines;
  o["lookAndFeel"] = EnumName(LookAndFeel);
  o["attachmentType"] = EnumName(EMailAttachmentType);
  o["expandOnSend"] = ExpandOnSend;
  o["maxResults"] = MaxResults;
  return o;
}

void TPDFConfig::LoadAppSettings(const TJson& data) {
  AllowPrinting = Json::Bool(data, "allowPrinting");
  AllowCopying = Json::Bool(data, "allowCopying");
  AllowEditing = Json::Bool(data, "allowEditing");
  EncryptDoc = Json::Bool(data, "encryptDocument");
  UserPassword = Json::Str(data, "userPassword");
  OwnerPassword = Json::Str(data, "ownerPassword");
}

TJson TPDFConfig::SaveAppSettings() const {
  TJson o = TJson::object();
  o["allowPrinting"] = AllowPrinting;
  o["allowCopying"] = AllowCopying;
  o["allowEditing"] = AllowEditing;
  o["encryptDocument"] = EncryptDoc;
  o["userPassword"] = UserPassword;
  o["ownerPassword"] = OwnerPassword;
  return o;
}

TBrindorConfiguration::TBrindorConfiguration(bool desktopMailAvailable) {
  EMailSystem = desktopMailAvailable ? emailMAPI : emailAsta;
}

bool TBrindorConfiguration::DesktopMailAvailable() {
  return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
}

void TBrindorConfiguration::LoadAppSettings(const TJson& data) {
  ReadEnum(data, "autoUpgrade", kAutoUpgrade, AutoUpgrade);
  ReadEnum(data, "eMailSystem", kEMailSystem, EMailSystem);
  PromptOnExit = Json::Bool(data, "promptOnExit");
  AutoClense = Json::Bool(data, "autoClense");
  SlackPeriod = Int32(data, "slackPeriod");
  DefectLevel = Int32(data, "defectLevel");
  if (const TJson* pdf = Json::Obj(data, "pdfConfig")) PDFConfig.LoadAppSettings(*pdf);
  if (const TJson* grid = Json::Obj(data, "gridConfig")) GridConfig.LoadAppSettings(*grid);
}

TJson TBrindorConfiguration::SaveAppSettings() const {
  TJson o = TJson::object();
  o["autoUpgrade"] = EnumName(AutoUpgrade);
  o["eMailSystem"] = EnumName(EMailSystem);
  o["promptOnExit"] = PromptOnExit;
  o["autoClense"] = AutoClense;
  o["slackPeriod"] = SlackPeriod;
  o["defectLevel"] = DefectLevel;
  o["pdfConfig"] = PDFConfig.SaveAppSettings();
  o["gridConfig"] = GridConfig.SaveAppSettings();
  return o;
}

TWindowPlacement TBrindorConfiguration::LoadStartupSetings() {
  TWindowPlacement placement;
  QSettings reg = Registry();
  auto intValue = [&](const char* name) -> std::optional<int> {
    const QVariant v = reg.value(QString::fromLatin1(name));
    bool ok = false;
    const int i = v.toInt(&ok);
    return v.isValid() && ok ? std::optional<int>(i) : std::nullopt;
  };
  if (const auto state = intValue("Screen State")) {
    switch (*state) {
      case 0:
        placement.State = TWindowPlacement::psNormal;
        placement.Top = intValue("Screen Top");
        placement.Left = intValue("Screen Left");
        placement.Width = intValue("Screen Width");
        placement.Height = intValue("Screen Height");
        break;
      case 1: placement.State = TWindowPlacement::psMinimised; break;
      case 2: placement.State = TWindowPlacement::psMaximised; break;
      default: break;
    }
  }
  if (const auto save = intValue("Save Username")) SaveUserName = *save != 0;
  const QVariant name = reg.value(QStringLiteral("Default Username"));
  if (SaveUserName && name.isValid()) DefaultUserName = name.toString().toStdString();
  return placement;
}

void TBrindorConfiguration::SaveStartupSettings(const TWindowPlacement& current) const {
  QSettings reg = Registry();
  const char* const position[] = {"Screen Top", "Screen Left", "Screen Width", "Screen Height"};
  if (current.State == TWindowPlacement::psNormal) {
    reg.setValue(QStringLiteral("Screen State"), 0);
    const std::optional<int> values[] = {current.Top, current.Left, current.Width, current.Height};
    for (size_t i = 0; i < std::size(position); ++i)
      if (values[i]) reg.setValue(QString::fromLatin1(position[i]), *values[i]);
  } else if (current.State != TWindowPlacement::psNone) {
    reg.setValue(QStringLiteral("Screen State"), static_cast<int>(current.State));
    for (const char* name : position) reg.remove(QString::fromLatin1(name));
  }
  reg.setValue(QStringLiteral("Save Username"), SaveUserName ? 1 : 0);
  if (SaveUserName) reg.setValue(QStringLiteral("Default Username"), QString::fromStdString(DefaultUserName));
  else reg.remove(QStringLiteral("Default Username"));
  reg.sync();
}
