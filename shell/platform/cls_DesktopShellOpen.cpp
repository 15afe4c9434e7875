/*
 * Opens a local path through Qt and passes on Qt's answer.
 */
#include "cls_DesktopShellOpen.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

bool TDesktopShellOpen::OpenLocalFile(const std::string& Path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Path)));
}
