/*
 * Implements the value editors of a criteria row. A mask becomes a validator, a date editor shows
 * a relative date through Qt's special value text at its minimum date, and an event filter turns
 * Enter into a callback. In the date editor, fSetting marks date changes made by code, so that
 * only the others drop the relative text.
 */
#include "cls_CriteriaEditors.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <cmath>

namespace {
const QDate kDayZero(1899, 12, 30);
}

// Rounding down also holds for negative values: 1.75 gives 1899-12-31 and -0.25 gives 1899-12-29.
QDate DateFromDays(double Days) { return kDayZero.addDays(static_cast<qint64>(std::floor(Days))); }

double DaysFromDate(const QDate& Value) { return static_cast<double>(kDayZero.daysTo(Value)); }

void TMaskEdit::SetMask(const QString& Mask) {
  if (Mask == fMask && (Mask.isEmpty() || validator())) return;
  fMask = Mask;
  // setValidator does not free the validator it replaces.
  delete validator();
  if (Mask.isEmpty()) {
    setValidator(nullptr);
    return;
  }
  setValidator(new QRegularExpressionValidator(QRegularExpression(QRegularExpression::anchoredPattern(Mask)), this));
}

TDateEdit::TDateEdit(QWidget* Parent) : QDateEdit(Parent) {
  setCalendarPopup(true);
  setDisplayFormat("dd/MM/yyyy");
  setDate(QDate::currentDate());
  connect(this, &QDateEdit::dateChanged, this, [this] {
    if (!fSetting) DropRelativeText();
  });
}

bool TDateEdit::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == calendarWidget() && Event->type() == QEvent::Show && !fRelativeText.isEmpty()) {
    const QDate today = QDate::currentDate();
    calendarWidget()->setCurrentPage(today.year(), today.month());
  }
  return QDateEdit::eventFilter(Watched, Event);
}

void TDateEdit::SetRelativeText(const QString& Text) {
  if (Text.isEmpty()) {
    DropRelativeText();
    return;
  }
  // The special text shows while the date sits at the minimum.
  fSetting = true;
  fRelativeText = Text;
  setSpecialValueText(Text);
  // Only editors that show a relative date pay for their calendar now.
  calendarWidget()->installEventFilter(this);
  setDate(minimumDate());
  fSetting = false;
}

void TDateEdit::SetDateValue(const QDate& Value) {
  fSetting = true;
  // Dropped explicitly because setDate emits no dateChanged when the date stays the same, as when
  // Value is the minimum date.
  DropRelativeText();
  setDate(Value);
  fSetting = false;
}

void TDateEdit::DropRelativeText() {
  if (fRelativeText.isEmpty()) return;
  fRelativeText.clear();
  setSpecialValueText(QString());
}

void TEnterKeyFilter::Watch(QWidget* Editor) {
  if (!Editor) return;
  Editor->installEventFilter(this);
  for (QLineEdit* inner : Editor->findChildren<QLineEdit*>()) inner->installEventFilter(this);
}

bool TEnterKeyFilter::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (fOnEnter) fOnEnter();
      // Consumed even without a callback, so a dialog's default button does not get the key.
      return true;
    }
  }
  return QObject::eventFilter(Watched, Event);
}
