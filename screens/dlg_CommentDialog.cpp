/*
 * Puts a text box, OK and Cancel in a fixed modal window and lets OK close it only when the text
 * passes the check. OK goes to btnOKClick, which either reports the problem and stays open or
 * calls accept; Cancel goes straight to reject. Construction ends with the check switched off, so
 * a caller that needs a comment sets CommentRequired between creating the dialog and running it.
 */
#include "dlg_CommentDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "iface_MessageService.h"

namespace {

// Blanks and control characters at either end do not make a comment.
bool BlankText(const QString& text) {
  // One visible character settles the answer, and empty text falls through to true: a tab and a
  // line break are blank, " a" is not.
  for (const QChar c : text)
    if (c > QLatin1Char(' ') && !c.isSpace() && c.category() != QChar::Other_Control) return false;
  return true;
}

}  // namespace

TCommentDialog::TCommentDialog(IMessageService& Messages, QWidget* AOwner) : QDialog(AOwner), fMessages(Messages) {
  setObjectName(QStringLiteral("CommentDialog"));
  setWindowTitle(QStringLiteral("New Comment"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);
  memoComments = new QPlainTextEdit(this);
  memoComments->setObjectName(QStringLiteral("memoComments"));
  memoComments->setAccessibleName(QStringLiteral("Comment"));
  memoComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* label = new QLabel(QStringLiteral("&Comment:"), this);
  label->setBuddy(memoComments);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  // Push buttons in a QDialog are auto-default unless told otherwise, so this is switched off on
  // both to keep Enter from pressing them.
  btnOK->setDefault(false);
  btnOK->setAutoDefault(false);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(memoComments, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  resize(420, 240);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  FormCreate();
}

void TCommentDialog::FormCreate() { CommentRequired = false; }

void TCommentDialog::btnOKClick() {
  if (CommentRequired && BlankText(memoComments->toPlainText())) {
    fMessages.ShowMessage("A comment is required.", "No Data", MB_OK | MB_ICONINFORMATION);
    // Leaving without accept keeps the window open with the typed text still in it.
    return;
  }
  accept();
}
