#pragma once
// The one way the client shows a message box. The desktop implementation shows a modal box
// over the main window; tests hand their screens and dialogs a recording fake and answer it.
// Flags and answers keep the numbers callers already pass and test.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Buttons, icon and default button of a box.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
};
// The button pressed.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// One argument of a formatted message.
using TFormatArg = std::variant<int64_t, double, std::string>;
// The caption a box shows: the application's title when none is given.
inline constexpr const char* ApplicationTitle = "Orvex Report";
inline std::string MessageCaption(const std::string& Caption) { return Caption.empty() ? ApplicationTitle : Caption; }

// Fills "%s", "%d", "%u", "%x", "%f" and "%.Nf" placeholders in order; "%%" is a percent
// sign. A placeholder without an argument is left as it stands.
std::string FormatText(const std::string& Format, const std::vector<TFormatArg>& Args);

class IMessageService {
 public:
  virtual ~IMessageService() = default;
  // A modal box with the text as plain text, the caption (the application's title when
  // empty) and MB_ flags; answers the ID of the button pressed.
  virtual int ShowMessage(const std::string& Text, const std::string& Caption, unsigned Flags) = 0;

  int ShowFormattedMessage(const std::string& Format, const std::vector<TFormatArg>& Args,
                           const std::string& Caption, unsigned Flags) {
    return ShowMessage(FormatText(Format, Args), Caption, Flags);
  }
};
