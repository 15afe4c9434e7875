#pragma once
// "Grid Export Options": how group rows are written by an export or an e-mail attachment; and
// "Save List As", where a list export goes.

#include <QDialog>
#include <string>

#include "cls_GridExport.h"

class QRadioButton;
class QPushButton;

class TGridExportOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TGridExportOptions(QWidget* Parent = nullptr);
  TGridExportMode Mode() const;

  QRadioButton* radExportHeaindings = nullptr;
  QRadioButton* radExportValues = nullptr;
  QRadioButton* radFlattenGrid = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

// The "Save List As" dialog: FileName is proposed (made safe) and, after OK, the chosen name,
// given the chosen filter's extension when it has none of the export extensions. False on
// Cancel.
bool ShowSaveListAsDialog(QWidget* Parent, bool WithPdf, std::string& FileName);
