#pragma once
// The heading label of the client's dialogs: bold text on a white band.
#include <QLabel>

QLabel* NewHeadingLabel(const QString& Text, QWidget* Parent, int Height);
