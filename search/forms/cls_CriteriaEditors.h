#pragma once
// The value editors of a criteria row beyond Qt's own: a line edit restricted by a regular
// expression, a date editor that can show a relative date as its text, and the filter that
// turns Enter in an editor into "run the search".

#include <QDateEdit>
#include <QLineEdit>
#include <QObject>
#include <functional>

class TMaskEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TMaskEdit(QWidget* Parent = nullptr) : QLineEdit(Parent) {}
  // The whole text must match Mask; an empty mask restricts nothing.
  void SetMask(const QString& Mask);
  const QString& Mask() const { return fMask; }

 private:
  QString fMask;
};

class TDateEdit : public QDateEdit {
  Q_OBJECT
 public:
  // Dates only, with a calendar, set to today.
  explicit TDateEdit(QWidget* Parent = nullptr);
  // A relative date ("+7 Days") cannot be a date here: it shows as its text and stays the
  // editor's value until a date is set, by the user or by SetDateValue.
  void SetRelativeText(const QString& Text);
  const QString& RelativeText() const { return fRelativeText; }
  void SetDateValue(const QDate& Value);

 protected:
  // The calendar opens at today's month while a relative date shows, not at the minimum date.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void DropRelativeText();
  QString fRelativeText;
  bool fSetting = false;
};

// Enter (either key) in a watched editor calls OnEnter and goes no further.
class TEnterKeyFilter : public QObject {
 public:
  TEnterKeyFilter(QObject* Parent, std::function<void()> OnEnter) : QObject(Parent), fOnEnter(std::move(OnEnter)) {}
  // The editor and the line edit inside it (date editors, editable drop-downs).
  void Watch(QWidget* Editor);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::function<void()> fOnEnter;
};

// Days since 1899-12-30 and back; the fraction (time of day) is dropped.
QDate DateFromDays(double Days);
double DaysFromDate(const QDate& Value);
