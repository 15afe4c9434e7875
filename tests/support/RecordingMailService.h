#pragma once
// The mail layer of the tests: records every message it is asked to open, with a copy of each
// attachment's content taken at that moment, and, while Fails is set, throws as a missing mail
// program would. Header-only and Qt-free.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "iface_MailService.h"

class TRecordingMailService : public IMailService {
 public:
  struct TSent {
    TMailMessage Message;
    // The content of each attachment when the message was opened; empty when it was missing.
    std::vector<std::string> Contents;
  };
  std::vector<TSent> Sent;
  bool Fails = false;

  void ComposeMail(const TMailMessage& Message) override {
    if (Fails) throw EMailError("No mail program", 2);
    TSent sent{Message, {}};
    for (const std::string& file : Message.Attachments) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      sent.Contents.push_back(content.str());
    }
    Sent.push_back(std::move(sent));
  }
};
