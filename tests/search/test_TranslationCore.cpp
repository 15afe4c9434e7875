// Caption fitting, asserted as relations between sizes (never pixel values).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include "cls_TranslationCore.h"

namespace {

// Controls in the tests are locals made after Form and parented to it, so they are destroyed first
// and take themselves off its child list before it goes.
struct TTranslationCoreTest : ::testing::Test {
  QWidget Form;
  QPixmap Glyph() {
    QPixmap p(32, 16);  // two images of 16 x 16
    p.fill(Qt::red);
    return p;
  }
};

}  // namespace

TEST_F(TTranslationCoreTest, MeasuresAgainstTheFormAndStaysZeroWithout) {
  // Built without a form there is nothing to measure against, so the dimensions stay 0; the next
  // test uses such an instance as a yardstick.
  TTranslationCore none;
  EXPECT_EQ(none.CheckBoxDimentions.WithPx, 0);
  EXPECT_EQ(none.RadioButtonDimentions.SpacePx, 0);
  TTranslationCore core(&Form);
  EXPECT_GT(core.CheckBoxDimentions.WithPx, 0);
  EXPECT_GT(core.CheckBoxDimentions.HeightPx, 0);
  EXPECT_GT(core.CheckBoxDimentions.SpacePx, 0);
  EXPECT_GT(core.RadioButtonDimentions.WithPx, 0);
}

TEST_F(TTranslationCoreTest, CheckBoxRadioAndLabelFollowTheirText) {
  TTranslationCore core(&Form);
  TTranslationCore bare;
  QCheckBox check(&Form);
  QRadioButton radio(&Form);
  QLabel label(&Form);
  const QString shortText = "Any", longText = "Match Any Group of the search criteria";

  core.ChangeControlCaption(&check, shortText);
  const int checkShort = check.width();
  core.ChangeControlCaption(&check, longText);
  EXPECT_GT(check.width(), checkShort);
  EXPECT_EQ(check.text(), longText);
  EXPECT_EQ(check.toolTip(), longText);
  core.ChangeControlCaption(&check, shortText);
  EXPECT_EQ(check.width(), checkShort);  // narrows again
  // Without the form's measures the box is exactly its text.
  bare.ChangeControlCaption(&check, shortText);
  // With WithPx and SpacePx at 0 nothing is added to the advance of the text, so checkShort must
  // exceed this width by the box and its gap.
  EXPECT_EQ(check.width(), QFontMetrics(check.font()).horizontalAdvance(shortText));
  EXPECT_GT(checkShort, check.width());

  core.ChangeControlCaption(&radio, longText);
  const int radioLong = radio.width();
  core.ChangeControlCaption(&radio, shortText);
  EXPECT_LT(radio.width(), radioLong);
  EXPECT_GT(radio.width(), QFontMetrics(radio.font()).horizontalAdvance(shortText));

  core.ChangeControlCaption(&label, longText);
  const int labelLong = label.width();
  core.ChangeControlCaption(&label, shortText);
  EXPECT_LT(label.width(), labelLong);
  // Plain text format makes the label show the tags in the next caption literally instead of
  // rendering them as bold.
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  core.ChangeControlCaption(&label, "<b>bold</b>");
  EXPECT_EQ(label.text(), "<b>bold</b>");
}

TEST_F(TTranslationCoreTest, AnEmptyCaptionKeepsTheWidth) {
  TTranslationCore core(&Form);
  QCheckBox check(&Form);
  QRadioButton radio(&Form);
  QLabel label(&Form);
  core.ChangeControlCaption(&check, "Some text");
  core.ChangeControlCaption(&radio, "Some text");
  core.ChangeControlCaption(&label, "Some text");
  // Taken while the controls still carry a caption, so that a width computed from the empty text
  // would show as a change.
  const int c = check.width(), r = radio.width(), l = label.width();
  core.ChangeControlCaption(&check, "");
  core.ChangeControlCaption(&radio, "");
  core.ChangeControlCaption(&label, "");
  EXPECT_EQ(check.width(), c);
  EXPECT_EQ(radio.width(), r);
  EXPECT_EQ(label.width(), l);
  EXPECT_EQ(check.text(), "");
  EXPECT_EQ(label.toolTip(), "");
}

TEST_F(TTranslationCoreTest, ButtonsKeepTheirMinimums) {
  TTranslationCore core(&Form);
  QPushButton push(&Form);
  TBitBtn picture(&Form);
  // A strip 32 wide split into 2 images gives 16 by 16, the icon size expected below.
  picture.SetGlyph(Glyph(), 2);
  // Both buttons start smaller than the minimum, so the 75 found afterwards comes from the caption
  // call and not from an earlier size.
  push.resize(10, 10);
  picture.resize(10, 10);
  core.ChangeControlCaption(&push, "");
  core.ChangeControlCaption(&picture, "");
  EXPECT_EQ(push.width(), 75);
  EXPECT_GE(push.height(), 22);
  EXPECT_EQ(picture.width(), 75);
  EXPECT_GE(picture.height(), 26);
  EXPECT_EQ(picture.iconSize(), QSize(16, 16));

  core.ChangeControlCaption(&picture, "OK");
  EXPECT_EQ(picture.width(), 75);
  EXPECT_EQ(picture.toolTip(), "OK");
  const QString wide = "Add a new group of criteria to this search";
  core.ChangeControlCaption(&picture, wide);
  const int pictureWide = picture.width();
  EXPECT_GT(pictureWide, 75);
  core.ChangeControlCaption(&push, wide);
  EXPECT_GT(push.width(), 75);
  // The glyph takes room beside the text.
  TBitBtn plain(&Form);
  core.ChangeControlCaption(&plain, wide);
  EXPECT_GT(pictureWide, plain.width());
  core.ChangeControlCaption(&picture, "x");
  EXPECT_EQ(picture.width(), 75);
}

TEST_F(TTranslationCoreTest, ALineBreakMakesAPictureButtonTaller) {
  TTranslationCore core(&Form);
  TBitBtn one(&Form), two(&Form);
  QFont big = one.font();
  // The font is enlarged so that one line already exceeds the 26 minimum; at a small size both
  // buttons could be held at the same height and the comparison would show nothing.
  big.setPixelSize(24);
  one.setFont(big);
  two.setFont(big);
  core.ChangeControlCaption(&one, "New Group");
  core.ChangeControlCaption(&two, "New\nGroup");
  EXPECT_GT(one.height(), 26);
  EXPECT_GT(two.height(), one.height());
  // Breaking the caption must not widen the button; the + 1 allows equal widths, as when both are
  // held at a minimum.
  EXPECT_LT(two.width(), one.width() + 1);
}
