#pragma once
// The page setup of a list's printing: paper, orientation and margins. Qt's own page setup
// only works with a printer of the system, and a machine without one could otherwise never
// set up the pages of its PDF files; this edits the page layout alone, printer or not.

#include <QDialog>
#include <QPageLayout>

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QRadioButton;

class TPageSetupDialog : public QDialog {
  Q_OBJECT
 public:
  TPageSetupDialog(const QPageLayout& Layout, QWidget* Parent = nullptr);
  // The layout as the controls say.
  QPageLayout PageLayout() const;

  QComboBox* cmbPaper = nullptr;
  QRadioButton* rbPortrait = nullptr;
  QRadioButton* rbLandscape = nullptr;
  QDoubleSpinBox* edtLeft = nullptr;
  QDoubleSpinBox* edtTop = nullptr;
  QDoubleSpinBox* edtRight = nullptr;
  QDoubleSpinBox* edtBottom = nullptr;
  QDialogButtonBox* Buttons = nullptr;
};
