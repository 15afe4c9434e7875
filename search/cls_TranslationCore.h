#pragma once
// Puts a new caption (and the same text as its tooltip) on a standard control and sizes the
// control so the whole text shows, measured in the control's own font.

#include <QPixmap>
#include <QPushButton>
#include <QString>

class QCheckBox;
class QLabel;
class QRadioButton;
class QWidget;

// A push button with a glyph: the picture may hold NumGlyphs images side by side (normal,
// disabled, ...); the button shows the first.
class TBitBtn : public QPushButton {
 public:
  explicit TBitBtn(QWidget* parent = nullptr);
  void SetGlyph(const QPixmap& Glyph, int NumGlyphs = 1);
  const QPixmap& Glyph() const { return fGlyph; }
  int NumGlyphs() const { return fNumGlyphs; }

 private:
  QPixmap fGlyph;
  int fNumGlyphs = 1;
};

struct CheckBoxDimentionsRec {
  int WithPx = 0;    // the box (or circle) at the control's default height
  int HeightPx = 0;  // the control's default height
  int SpacePx = 0;   // the gap between box and text
};

class TTranslationCore {
 public:
  // Without AForm both records stay zero, so a check box or radio button gets its text width.
  explicit TTranslationCore(QWidget* AForm = nullptr);

  CheckBoxDimentionsRec CheckBoxDimentions;
  CheckBoxDimentionsRec RadioButtonDimentions;

  void ChangeControlCaption(QCheckBox* theCheckBox, const QString& NewCaption);
  void ChangeControlCaption(QRadioButton* theRadioButton, const QString& NewCaption);
  // Never narrower than 75 or lower than 22.
  void ChangeControlCaption(QPushButton* theButton, const QString& NewCaption);
  // Never narrower than 75 or lower than 26; line breaks in the text make it taller.
  void ChangeControlCaption(TBitBtn* theButton, const QString& NewCaption);
  // Labels show their caption as plain text.
  void ChangeControlCaption(QLabel* theLabel, const QString& NewCaption);

 private:
  void MeasureCheckBox(QWidget* AForm);
  void MeasureRadioButton(QWidget* AForm);
};
