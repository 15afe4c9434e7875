#pragma once
// The signed-on user's settings: most live on the service (one JSON object, loaded at logon and
// saved whole), the window placement and the remembered user name on this workstation.

#include <cstdint>
#include <optional>
#include <string>

#include "cls_GridLookSettings.h"
#include "cls_Json.h"

enum TAutoUpgrade { udServerDisabled, udDisabled, udEnabled, udEnabledWithBeta };
enum TEMailSystem { emailAsta, emailMAPI, emailNOTES, emailPOP };
enum TEMailAttachmentType { attachHTML, attachXLS, attachCSV, attachPDF };

const char* EnumName(TAutoUpgrade value);
const char* EnumName(TEMailSystem value);
const char* EnumName(TEMailAttachmentType value);
const char* EnumName(TcxLookAndFeelKind value);

// The grid layer reads the look, printing and result-limit settings through its base.
class TBrindorGridConfig : public TGridLookSettings {
 public:
  TEMailAttachmentType EMailAttachmentType = attachXLS;
  bool ExpandOnSend = false;

  void LoadAppSettings(const TJson& settingsData);
  TJson SaveAppSettings() const;
};

class TPDFConfig {
 public:
  bool AllowPrinting = true;
  bool AllowCopying = true;
  bool AllowEditing = false;
  bool EncryptDoc = false;
  // Secrets: shown masked, never logged or written anywhere but the service.
  std::string UserPassword;
  std::string OwnerPassword;

  void LoadAppSettings(const TJson& settingsData);
  TJson SaveAppSettings() const;
};

// The main window's placement as this workstation remembers it.
struct TWindowPlacement {
  enum TState { psNone = -1, psNormal = 0, psMinimised = 1, psMaximised = 2 };
  TState State = psNone;
  std::optional<int> Top, Left, Width, Height;  // only with psNormal
};

class TBrindorConfiguration {
 public:
  // A probe for a desktop mail program (the e-mail system then defaults to it).
  explicit TBrindorConfiguration(bool desktopMailAvailable = DesktopMailAvailable());

  const std::string RegistryKey = "\\Software\\Tembra\\Orvex Report\\";
  TAutoUpgrade AutoUpgrade = udEnabled;
  TEMailSystem EMailSystem = emailAsta;
  TBrindorGridConfig GridConfig;
  bool PromptOnExit = false;
  TPDFConfig PDFConfig;
  bool SaveUserName = false;
  std::string DefaultUserName;
  int32_t SlackPeriod = 0;
  int32_t DefectLevel = 2;
  bool AutoClense = false;

  // Every member is assigned from the object; an enumeration member that is missing or names
  // no value keeps the current value, and so does a missing "pdfConfig" or "gridConfig".
  void LoadAppSettings(const TJson& settingsData);
  TJson SaveAppSettings() const;

  // The workstation's values; the caller applies the placement to the main window.
  TWindowPlacement LoadStartupSetings();
  void SaveStartupSettings(const TWindowPlacement& current) const;

  static bool DesktopMailAvailable();
};
