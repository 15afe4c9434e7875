#pragma once
// Pieces every dialog of the client shares: the heading label (bold text on a white band) and
// the message box, which tests replace so they never wait on a modal box.
#include <QLabel>
#include <QMessageBox>
#include <functional>

QLabel* NewHeadingLabel(const QString& Text, QWidget* Parent, int Height);

using TMessageBoxFn = std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString& caption,
                                                                const QString& text, QMessageBox::StandardButtons)>;
// A modal message box over Owner.
TMessageBoxFn DialogMessageBox(QWidget* Owner);
