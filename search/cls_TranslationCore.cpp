/*
 * Sets a control's caption and tooltip together and resizes the control to fit the new text. The
 * constructor measures, from a form's style, font and DPI, the room a check box or radio button
 * takes beside its text, and the matching ChangeControlCaption overloads add that to the text
 * width. These measures are stored, so a later change of the form's style or font needs
 * MeasureCheckBox and MeasureRadioButton again. Check boxes, radio buttons and labels keep their
 * height; buttons are sized both ways, down to a minimum.
 */
#include "cls_TranslationCore.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>

#include "cls_JsonHelpers.h"

namespace {

// The single-line width of a text, "&" counted as itself.
int SingleLineWidth(const QWidget* control, const QString& text) {
  return QFontMetrics(control->font()).boundingRect(QRect(), Qt::TextSingleLine, text).width();
}

// The box's width scaled to the control's default height, and the gap before the text, from
// the style of the frame being captioned.
CheckBoxDimentionsRec Measure(QWidget* form, QStyle::PixelMetric boxWidth, QStyle::PixelMetric boxHeight,
                              QStyle::PixelMetric spacing) {
  CheckBoxDimentionsRec rec;
  const QStyle* style = form->style();
  const int a = style->pixelMetric(boxWidth, nullptr, form);
  const int b = style->pixelMetric(boxHeight, nullptr, form);
  rec.HeightPx = std::max(b, QFontMetrics(form->font()).height());
  // The cast avoids integer division: a 12 by 16 box with a font height of 20 gives 12 / 16 * 20 =
  // 15. A style that reports no height keeps the plain width.
  rec.WithPx = b > 0 ? static_cast<int>(RoundHalfEven(static_cast<long double>(a) / b * rec.HeightPx)) : a;
  const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, form);
  // Scaled from 96 DPI: spacing 6 and frame 1 at 144 DPI give 144 * 8.5 / 96 = 12.75, so 13.
  rec.SpacePx = static_cast<int>(
      RoundHalfEven(static_cast<long double>(form->logicalDpiX()) * (style->pixelMetric(spacing, nullptr, form) + frame * 2.5L) / 96.0L));
  return rec;
}

}  // namespace

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {}

void TBitBtn::SetGlyph(const QPixmap& Glyph, int NumGlyphs) {
  fGlyph = Glyph;
  // At least 1, because the glyph's width is divided by this count.
  fNumGlyphs = std::max(1, NumGlyphs);
  if (fGlyph.isNull()) {
    setIcon(QIcon());
    return;
  }
  // The pixmap is a row of equally wide pictures and only the first becomes the icon: 32 by 16
  // with two glyphs shows the left 16 by 16.
  const int w = fGlyph.width() / fNumGlyphs;
  setIcon(QIcon(fGlyph.copy(0, 0, w, fGlyph.height())));
  setIconSize(QSize(w, fGlyph.height()));
}

TTranslationCore::TTranslationCore(QWidget* AForm) {
  if (!AForm) return;
  MeasureCheckBox(AForm);
  MeasureRadioButton(AForm);
}

void TTranslationCore::MeasureCheckBox(QWidget* AForm) {
  CheckBoxDimentions = Measure(AForm, QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight,
                               QStyle::PM_CheckBoxLabelSpacing);
}

void TTranslationCore::MeasureRadioButton(QWidget* AForm) {
  RadioButtonDimentions = Measure(AForm, QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_ExclusiveIndicatorHeight,
                                  QStyle::PM_RadioButtonLabelSpacing);
}

void TTranslationCore::ChangeControlCaption(QCheckBox* theCheckBox, const QString& NewCaption) {
  theCheckBox->setText(NewCaption);
  theCheckBox->setToolTip(NewCaption);
  const int width = SingleLineWidth(theCheckBox, NewCaption);
  // A caption with no measured width leaves the old size, so the control does not shrink to its
  // bare box.
  if (width > 0)
    theCheckBox->resize(width + CheckBoxDimentions.WithPx + CheckBoxDimentions.SpacePx, theCheckBox->height());
}

void TTranslationCore::ChangeControlCaption(QRadioButton* theRadioButton, const QString& NewCaption) {
  theRadioButton->setText(NewCaption);
  theRadioButton->setToolTip(NewCaption);
  const int width = SingleLineWidth(theRadioButton, NewCaption);
  if (width > 0)
    theRadioButton->resize(width + RadioButtonDimentions.WithPx + RadioButtonDimentions.SpacePx,
                           theRadioButton->height());
}

void TTranslationCore::ChangeControlCaption(QLabel* theLabel, const QString& NewCaption) {
  // Plain text keeps Qt from rendering a caption with tags as rich text, whose width would differ
  // from the one measured below.
  theLabel->setTextFormat(Qt::PlainText);
  theLabel->setText(NewCaption);
  theLabel->setToolTip(NewCaption);
  const int width = SingleLineWidth(theLabel, NewCaption);
  if (width > 0) theLabel->resize(width, theLabel->height());
}

void TTranslationCore::ChangeControlCaption(TBitBtn* theButton, const QString& NewCaption) {
  theButton->setText(NewCaption);
  theButton->setToolTip(NewCaption);
  int g = theButton->Glyph().isNull() ? 0 : theButton->Glyph().width() / theButton->NumGlyphs();
  // A third of the picture's width is added as a gap: 16 becomes 21, and no glyph stays 0.
  g += g / 3;
  const QRect start(0, 0, std::max(0, theButton->width() - g - 10), std::max(0, theButton->height() - 10));
  // No single-line and no word-wrap flag: each line break starts a line.
  const QRect text = QFontMetrics(theButton->font()).boundingRect(start, 0, NewCaption);
  const int right = text.width() + 6;
  // With g = 21 and text 60 by 14, right is 66, so the button becomes 97 by 26.
  theButton->resize(std::max(75, right + g + 10), std::max(26, text.height() + 10));
}

// Overloads are chosen by the pointer's static type, so a TBitBtn passed as a QPushButton is sized
// here, without room for its glyph.
void TTranslationCore::ChangeControlCaption(QPushButton* theButton, const QString& NewCaption) {
  theButton->setText(NewCaption);
  theButton->setToolTip(NewCaption);
  const QRect start(0, 0, std::max(0, theButton->width() - 10), std::max(0, theButton->height() - 10));
  const QRect text = QFontMetrics(theButton->font()).boundingRect(start, 0, NewCaption);
  // Text of 60 by 14 gives 75 by 24: the minimum width applies, but not the minimum height.
  theButton->resize(std::max(75, text.width() + 10), std::max(22, text.height() + 10));
}
