#pragma once
// The safe way to open a document for the user. Documents and links come from the service, so
// what they name is checked first: only absolute local paths, never a program, a script or a
// desktop entry (by execute bit, name, file type or content), and a link only once the user
// has seen where it points and agreed.

#include <string>

class IMessageService;
class IShellOpen;

namespace ShellOpen {

// Whether Text is an absolute path on this machine: starts with "/", holds no control
// character; a URL, a relative path or a Windows path is not.
bool IsAbsoluteLocalPath(const std::string& Text);

// Whether the extension of Name (case ignored) marks a program, a script, an installer or a
// desktop entry.
bool HasRunnableExtension(const std::string& Name);

// Why Path may not be opened, as a message for the user; empty when it may. Symbolic links
// are followed and their target checked too.
std::string Refusal(const std::string& Path);

}  // namespace ShellOpen

// Opens a file or folder; empty when it was handed to the desktop, else the error text.
std::string ShellOpenFile(IShellOpen& Shell, const std::string& Path);

// Opens the target of a document link after showing it and asking (Yes/No).
struct TShellOpenResult {
  bool Opened = false;
  bool Declined = false;   // the user said No: nothing to report
  std::string ErrorText;   // set when it was refused or failed
};
TShellOpenResult ShellOpenLink(IShellOpen& Shell, IMessageService& Messages, const std::string& Target);
