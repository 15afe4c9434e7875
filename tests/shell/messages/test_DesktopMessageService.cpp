// The desktop message box: what the MB_ flags make of it, its text kept plain, the answer of
// each button, and the window it sits over.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "cls_DesktopMessageService.h"

namespace {

// Runs PrepareMessageBox on a box that is not shown, so icon, buttons and default can be read
// straight off it. The default follows the flags and not the button kind: MB_YESNO alone defaults
// to Yes, and adding MB_DEFBUTTON2 moves the default to No.
TEST(DesktopMessageBox, FlagsMakeTheIconButtonsAndDefault) {
  struct TCase {
    unsigned Flags;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default;
  };
  const TCase cases[] = {
      {MB_OK, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok},
      {MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
      {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
      {MB_YESNO | MB_DEFBUTTON2, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, QMessageBox::Information,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes},
      {MB_ABORTRETRYIGNORE, QMessageBox::NoIcon, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
       QMessageBox::Abort},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, QMessageBox::NoIcon, QMessageBox::Retry | QMessageBox::Cancel,
       QMessageBox::Cancel},
      // One button: the second is no default.
      {MB_OK | MB_DEFBUTTON2, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok},
  };
  for (const TCase& c : cases) {
    QMessageBox box;
    PrepareMessageBox(box, "Text", "Caption", c.Flags);
    EXPECT_EQ(box.icon(), c.Icon) << c.Flags;
    EXPECT_EQ(box.standardButtons(), c.Buttons) << c.Flags;
    // Fatal, unlike the checks around it: with no default button there is nothing to map back to a
    // standard button on the next line.
    ASSERT_TRUE(box.defaultButton()) << c.Flags;
    EXPECT_EQ(box.standardButton(box.defaultButton()), c.Default) << c.Flags;
  }
}

TEST(DesktopMessageBox, TextIsPlainAndTheCaptionDefaultsToTheApplicationTitle) {
  QMessageBox box;
  // The markup has to reach the box unchanged. Under Qt's default AutoText format, tags like these
  // would be rendered as rich text.
  PrepareMessageBox(box, "<b>Reply</b> & <a href='file:///etc/passwd'>link</a>", "", MB_OK);
  EXPECT_EQ(box.textFormat(), Qt::PlainText);
  EXPECT_EQ(box.text(), "<b>Reply</b> & <a href='file:///etc/passwd'>link</a>");
  EXPECT_EQ(box.windowTitle(), "Orvex Report");
  QMessageBox titled;
  PrepareMessageBox(titled, "x", "Logon Failed", MB_OK);
  EXPECT_EQ(titled.windowTitle(), "Logon Failed");
}

// Runs Action on the box once it is open; records the window it sits over.
void OnNextBox(const std::function<void(QMessageBox*)>& Action, QWidget** Parent = nullptr) {
  // ShowMessage blocks until the box closes, so the press has to be queued beforehand; the zero
  // timer fires inside the box's event loop, when the box is the active modal widget. The lambda
  // holds copies of Action and Parent, but whatever they refer to must live until the box has
  // closed.
  QTimer::singleShot(0, [Action, Parent] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    if (Parent) *Parent = box->parentWidget();
    Action(box);
  });
}

// Escape must still give a definite answer: IDOK when Ok is the one button, IDCANCEL when the box
// has a Cancel button.
TEST(DesktopMessageService, AnswersTheIdOfTheButtonPressed) {
  struct TCase {
    unsigned Flags;
    QMessageBox::StandardButton Press;  // NoButton: Escape
    int Expected;
  };
  const TCase cases[] = {
      {MB_OK, QMessageBox::Ok, IDOK},
      {MB_OK, QMessageBox::NoButton, IDOK},
      {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
      {MB_YESNO, QMessageBox::Yes, IDYES},
      {MB_YESNO, QMessageBox::No, IDNO},
      {MB_YESNOCANCEL, QMessageBox::No, IDNO},
      {MB_YESNOCANCEL, QMessageBox::NoButton, IDCANCEL},
      {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, IDIGNORE},
      {MB_ABORTRETRYIGNORE, QMessageBox::Retry, IDRETRY},
      {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY},
  };
  QWidget window;
  window.show();
  TDesktopMessageService service(&window);
  for (const TCase& c : cases) {
    // c may be captured by reference because the callback runs before ShowMessage returns, within
    // this pass of the loop.
    OnNextBox([&c](QMessageBox* box) {
      // A key press, not a click, so the test also covers which button the box takes as its escape
      // button.
      if (c.Press == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(c.Press)->click();
    });
    EXPECT_EQ(service.ShowMessage("Question?", "", c.Flags), c.Expected) << c.Flags << " " << c.Press;
  }
}

TEST(DesktopMessageService, BoxesSitOverTheModalDialogOpenAboveTheWindow) {
  QWidget window;
  window.show();
  TDesktopMessageService service(&window);
  auto pressOk = [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); };

  QWidget* parent = nullptr;
  OnNextBox(pressOk, &parent);
  service.ShowMessage("Over the window", "", MB_OK);
  EXPECT_EQ(parent, &window);

  QDialog dialog(&window);
  // Reset so that the first result cannot stand in for the second: if the callback did not run,
  // the last check would see null and fail.
  parent = nullptr;
  // Fires once dialog.exec() runs its loop. Calling OnNextBox before exec() would not do, since
  // its timer would then find the dialog, not a message box, as the active modal widget.
  QTimer::singleShot(0, [&] {
    OnNextBox(pressOk, &parent);
    service.ShowMessage("Over the dialog", "", MB_OK);
    // Ends the loop of dialog.exec(), which would otherwise keep the test waiting.
    dialog.accept();
  });
  dialog.exec();
  EXPECT_EQ(parent, &dialog);
}

}  // namespace
