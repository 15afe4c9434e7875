#pragma once
// The edge between the client's UTF-8 logic and Qt's widgets.
#include <QString>
#include <string>

inline QString ToQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string FromQ(const QString& text) { return text.toStdString(); }
