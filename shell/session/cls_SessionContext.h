#pragma once
// What a screen or dialog reaches of the running client: the application-wide objects, handed
// to it when it is made, never read from the main window's header or from globals. The main
// window owns every object and builds the context once they all exist; tests build a small
// one of their own.

#include <memory>

class IBrindorMainFrame;
class IDataFilter;
class IDesktopOpener;
class IMailService;
class IMessageService;
class IShellOpen;
class TBrindorConfiguration;
class TBrindorUserDetails;
class TBrindorWindowManager;
class TGridHelper;
class TGridStyles;
class TSpellChecker;
class TSpellingAttacher;
class TTembraAppInfo;
class TWebApiDataModule;

struct TSessionContext {
  TWebApiDataModule& WebApi;
  TTembraAppInfo& AppInfo;
  // The signed-on user. The logon replaces the object at every attempt, so roles and sign-off
  // lists never accumulate: hold the context, never the user details themselves.
  std::unique_ptr<TBrindorUserDetails>& UserDetails;
  TBrindorConfiguration& Configuration;
  TGridHelper& GridHelper;
  TGridStyles& GridStyles;
  TSpellChecker& SpellChecker;
  // Spelling help for a screen's or dialog's own text editors.
  TSpellingAttacher& SpellingAttacher;
  TBrindorWindowManager& WindowManager;
  IMessageService& Messages;
  // Opens web addresses with the desktop's programs.
  IDesktopOpener& DesktopOpener;
  // What screens need of the main window itself.
  IBrindorMainFrame& MainFrame;
  // The desktop's mail program: every e-mail the client opens goes through it.
  IMailService& Mail;
  // Opens documents and document links with the desktop's programs, through the checks of
  // cls_ShellOpen.h.
  IShellOpen& ShellOpen;
  // The application-wide data filter, with the service's search settings; null before the main
  // window has made it and after it has freed it, and in tests that need none.
  IDataFilter* DataFilter = nullptr;
};
