/*
 * Keeps a stack of cancel callbacks, one for each slow request still running, and stays visible
 * while the stack holds any. ShowRunning pushes and HideRunning pops, so the calls must pair up.
 * Cancel, Escape and the title bar's close all act on the newest entry.
 */
#include "dlg_RequestProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

TRequestProgressBox::TRequestProgressBox(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("RequestProgress"));
  setWindowTitle(QStringLiteral("Orvex Report"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(false);
  lblWaiting = new QLabel(QStringLiteral("Waiting for the server..."), this);
  lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
  lblWaiting->setTextFormat(Qt::PlainText);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblWaiting);
  layout->addLayout(buttons);
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TRequestProgressBox::ShowRunning(std::function<void()> OnCancel) {
  fCancels.push_back(std::move(OnCancel));
  btnCancel->setEnabled(true);
  if (!isVisible()) {
    adjustSize();
    // The size must be settled first: with the owner's centre at (500, 400), a 200 by 100 box goes
    // to (401, 351).
    if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
    show();
  }
  raise();
}

void TRequestProgressBox::HideRunning() {
  if (!fCancels.empty()) fCancels.pop_back();
  if (fCancels.empty()) hide();
  // An older request beneath a nested one gets its Cancel back.
  btnCancel->setEnabled(true);
}

// windowHandle() can be null before the first show, so a null Target must not match it.
bool TRequestProgressBox::TakesInput(const QObject* Target) const {
  // Input reaches the box's native window first, then its widgets.
  if (Target && Target == windowHandle()) return true;
  for (const QObject* o = Target; o; o = o->parent())
    if (o == this) return true;
  return false;
}

// The base reject is not called, so the box stays until HideRunning.
void TRequestProgressBox::reject() { btnCancelClick(); }

void TRequestProgressBox::btnCancelClick() {
  if (fCancels.empty()) return;
  // One press per request: the transfer ends within a second or so.
  btnCancel->setEnabled(false);
  fCancels.back()();
}
