#pragma once
// The stand-in's outgoing mail: messages are written as RFC 5322 files (.eml) into an outbox
// folder instead of being sent, so the demo and the tests can read what a user would receive.

#include <cstdint>
#include <string>
#include <string_view>

namespace SvcMail {

struct TMessage {
  std::string FromName, FromAddress;
  std::string ToName, ToAddress;
  std::string Subject;
  std::string Body;  // plain text, UTF-8, lines ending in "\n"
};

// The message as RFC 5322 text: Date, From, To, Subject, Message-ID and the MIME headers of
// a plain UTF-8 body; every line ends in CRLF. Control characters in names and addresses are
// dropped, so no value can start a header of its own.
std::string Compose(const TMessage& message, int64_t now);

// "Mon, 30 Jun 2025 10:15:00 +0100": the instant in the service's local time.
std::string DateHeader(int64_t unixSeconds);

// "Name <address>"; the name quoted, or encoded as UTF-8 words, when it needs to be.
std::string Mailbox(std::string_view name, std::string_view address);

// Writes the text as a new file "<UTC time>-<random>.eml" in the folder, which is made
// (owner-only) when missing. The file appears whole or not at all. Returns its path; throws
// std::runtime_error when it cannot be written.
std::string WriteToOutbox(const std::string& folder, const std::string& text, int64_t now);

}  // namespace SvcMail
