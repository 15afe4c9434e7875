/*
 * Shows a message described by MB_ flags as a modal Qt box and translates the button pressed back
 * into its ID. One list of button and ID pairs both fills the box and decodes the answer, so the
 * two cannot drift apart. ShowMessage blocks until the box is closed.
 */
#include "cls_DesktopMessageService.h"

#include <QApplication>

// The low four bits are one number, not separate flags. An unknown value gives a lone OK, so the
// list is never empty, which the default button below relies on.
std::vector<std::pair<QMessageBox::StandardButton, int>> MessageBoxButtons(unsigned Flags) {
  switch (Flags & 0xFu) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

std::vector<std::pair<QMessageBox::StandardButton, int>> PrepareMessageBox(QMessageBox& Box, const std::string& Text,
                                                                           const std::string& Caption, unsigned Flags) {
  Box.setWindowTitle(QString::fromStdString(MessageCaption(Caption)));
  // Texts often carry what the service or the user typed: never read as markup.
  Box.setTextFormat(Qt::PlainText);
  Box.setText(QString::fromStdString(Text));
  // Compared as a whole: MB_ICONWARNING (0x30) contains the bits of both MB_ICONERROR (0x10) and
  // MB_ICONQUESTION (0x20), so testing single bits would confuse them.
  switch (Flags & 0xF0u) {
    case MB_ICONERROR: Box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: Box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: Box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: Box.setIcon(QMessageBox::Information); break;
    default: Box.setIcon(QMessageBox::NoIcon); break;
  }
  const auto buttons = MessageBoxButtons(Flags);
  for (const auto& [button, id] : buttons) Box.addButton(button);
  // MB_YESNO | MB_DEFBUTTON2 makes No the default; a box with one button keeps index 0.
  const size_t defaultIndex = (Flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  Box.setDefaultButton(buttons[defaultIndex].first);
  return buttons;
}

TDesktopMessageService::TDesktopMessageService(QWidget* ParentWindow) : fParentWindow(ParentWindow) {}

int TDesktopMessageService::ShowMessage(const std::string& Text, const std::string& Caption, unsigned Flags) {
  QWidget* parent = QApplication::activeModalWidget();
  // fParentWindow turns null when the window is destroyed, and the box then opens without a
  // parent.
  if (!parent) parent = fParentWindow;
  QMessageBox box(parent);
  const auto buttons = PrepareMessageBox(box, Text, Caption, Flags);
  box.exec();
  const auto pressed = box.standardButton(box.clickedButton());
  for (const auto& [button, id] : buttons)
    if (button == pressed) return id;
  // Closed without a button: what Escape would have pressed.
  return (Flags & 0xFu) == MB_OK ? IDOK : IDCANCEL;
}
