#pragma once
// The desktop's mail program as the client uses it: one new, pre-filled message that the user
// completes and sends there. The running client hands the message to the desktop (cls_DesktopMail);
// tests record it (tests/support/RecordingMailService.h).
//
// The mail program reads the attachments after the call has returned, so they stay where they
// are: in the private temporary folder, which the main window clears when the client exits.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct TMailMessage {
  // No value leaves the subject to the mail program; a value, even an empty one, is the subject.
  std::optional<std::string> Subject;
  // Full paths, in the order they are attached.
  std::vector<std::string> Attachments;
};

// The message could not be handed to a mail program. Code is the system's error number when
// there is one, else 0.
class EMailError : public std::runtime_error {
 public:
  EMailError(const std::string& Text, int ErrorCode) : std::runtime_error(Text), Code(ErrorCode) {}
  int Code;
};

class IMailService {
 public:
  virtual ~IMailService() = default;
  // Opens a new message; throws EMailError when no mail program could be asked to.
  virtual void ComposeMail(const TMailMessage& Message) = 0;
};
