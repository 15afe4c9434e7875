#pragma once
// "New Comment": the modal dialog in which the user types a comment for a report. The caller
// reads memoComments' text once the dialog has closed with OK.

#include <QDialog>

class IMessageService;
class QPlainTextEdit;
class QPushButton;

class TCommentDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TCommentDialog(IMessageService& Messages, QWidget* AOwner = nullptr);

  QPlainTextEdit* memoComments = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  // When set, OK with nothing but blanks typed is refused.
  bool CommentRequired = false;

  void FormCreate();
  void btnOKClick();

 private:
  IMessageService& fMessages;
};
