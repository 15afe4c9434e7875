/*
 * Makes bold heading labels whose white band shows only because auto-fill paints the palette's
 * Window colour; a non-null Parent owns the label.
 */
#include "cls_DialogParts.h"

QLabel* NewHeadingLabel(const QString& Text, QWidget* Parent, int Height) {
  auto* label = new QLabel(Text, Parent);
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  label->setPalette(palette);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->resize(label->width(), Height);
  return label;
}
