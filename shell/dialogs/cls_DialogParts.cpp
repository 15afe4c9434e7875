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

TMessageBoxFn DialogMessageBox(QWidget* Owner) {
  return [Owner](QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, Owner);
    return static_cast<QMessageBox::StandardButton>(box.exec());
  };
}
