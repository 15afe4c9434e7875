#pragma once
// Pieces every dialog of the client shares: the heading label (bold text on a white band).
#include <QLabel>

QLabel* NewHeadingLabel(const QString& Text, QWidget* Parent, int Height);
