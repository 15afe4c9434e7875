#pragma once
// The message service of the tests: every box is recorded as it would be shown (the caption
// filled in as the desktop box fills it) and answered from a queue of next answers; with none
// queued, a box answers IDOK, or the first button of its flags. Header-only and Qt-free, so
// unit tests use it too.

#include <deque>
#include <string>
#include <vector>

#include "iface_MessageService.h"

class TRecordingMessageService : public IMessageService {
 public:
  struct TBox {
    std::string Text, Caption;
    unsigned Flags = 0;
  };

  std::vector<TBox> Boxes;
  std::deque<int> Answers;

  int ShowMessage(const std::string& Text, const std::string& Caption, unsigned Flags) override {
    Boxes.push_back({Text, MessageCaption(Caption), Flags});
    if (!Answers.empty()) {
      const int answer = Answers.front();
      Answers.pop_front();
      return answer;
    }
    return FirstButton(Flags);
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TBox& box : Boxes) texts.push_back(box.Text);
    return texts;
  }
  bool Empty() const { return Boxes.empty(); }
  size_t Count() const { return Boxes.size(); }
  void Clear() { Boxes.clear(); }

  static int FirstButton(unsigned Flags) {
    switch (Flags & 0xFu) {
      case MB_ABORTRETRYIGNORE: return IDABORT;
      case MB_YESNOCANCEL:
      case MB_YESNO: return IDYES;
      case MB_RETRYCANCEL: return IDRETRY;
      default: return IDOK;  // MB_OK, MB_OKCANCEL
    }
  }
};
