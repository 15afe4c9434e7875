#pragma once
// The message service of the running client: a modal QMessageBox over the main window, or over
// the modal dialog open above it, so a dialog's question appears over that dialog.

#include <QMessageBox>
#include <QPointer>
#include <utility>
#include <vector>

#include "iface_MessageService.h"

class QWidget;

// The buttons of MB_ flags with the ID each one answers, in the order they are shown.
std::vector<std::pair<QMessageBox::StandardButton, int>> MessageBoxButtons(unsigned Flags);
// Fills Box from the text, caption and MB_ flags: plain text (never rich text or links), the
// icon, the buttons and the default one. Answers the buttons with their IDs.
std::vector<std::pair<QMessageBox::StandardButton, int>> PrepareMessageBox(QMessageBox& Box, const std::string& Text,
                                                                           const std::string& Caption, unsigned Flags);

class TDesktopMessageService : public IMessageService {
 public:
  explicit TDesktopMessageService(QWidget* ParentWindow);

  int ShowMessage(const std::string& Text, const std::string& Caption, unsigned Flags) override;

 private:
  QPointer<QWidget> fParentWindow;
};
