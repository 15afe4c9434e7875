/*
 * Asks the user the two things a list export needs: how group rows are written, and where the file
 * goes and in which format. The options dialog only collects a choice, which the caller reads with
 * Mode() once the dialog is accepted. The save function runs its own dialog to the end and answers
 * through its result and FileName. Neither writes the export itself.
 */
#include "dlg_GridExportOptions.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cls_QtText.h"

TGridExportOptions::TGridExportOptions(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("GridExportOptions"));
  setWindowTitle(QStringLiteral("Grid Export Options"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  auto* layout = new QVBoxLayout(this);
  radExportHeaindings = new QRadioButton(QStringLiteral("Export group headings and values  (Field Title : Value)"), this);
  radExportHeaindings->setObjectName(QStringLiteral("radExportHeaindings"));
  radExportValues = new QRadioButton(QStringLiteral("Export values only"), this);
  radExportValues->setObjectName(QStringLiteral("radExportValues"));
  radFlattenGrid = new QRadioButton(QStringLiteral("Flatten groupings"), this);
  radFlattenGrid->setObjectName(QStringLiteral("radFlattenGrid"));
  // The three buttons share one parent, so Qt makes them exclusive; checking one here means there
  // is a choice from the start.
  radExportHeaindings->setChecked(true);
  layout->addWidget(radExportHeaindings);
  layout->addWidget(radExportValues);
  layout->addWidget(radFlattenGrid);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(350, 145);
}

// Headings is the fallback, so it needs no test of its own. A new radio button needs its own test
// here, or it would be reported as headings.
TGridExportMode TGridExportOptions::Mode() const {
  if (radExportValues->isChecked()) return gemValues;
  if (radFlattenGrid->isChecked()) return gemFlatten;
  return gemHeadings;
}

bool ShowSaveListAsDialog(QWidget* Parent, bool WithPdf, std::string& FileName) {
  QStringList filters;
  if (WithPdf) filters << QStringLiteral("PDF File (*.pdf)");
  filters << QStringLiteral("HTML File (*.html)") << QStringLiteral("Excel File (*.xlsx)")
          << QStringLiteral("Comma Separated Values (*.csv)") << QStringLiteral("XML File (*.xml)");
  QFileDialog dialog(Parent, QStringLiteral("Save List As"));
  dialog.setObjectName(QStringLiteral("SaveListAs"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Ours, so it behaves the same on every desktop and in the tests.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(filters);
  // Preselects Excel, whose index depends on the PDF entry: 2 in PDF, HTML, Excel and 1 in HTML,
  // Excel. A filter added before it shifts both numbers.
  dialog.selectNameFilter(filters[WithPdf ? 2 : 1]);
  dialog.selectFile(ToQ(MakeFileNameSafe(FileName)));
  // FileName is untouched on this path; it is assigned only after a name was chosen.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  std::string chosen = FromQ(dialog.selectedFiles().first());
  if (!HasExportExtension(chosen)) {
    const QString filter = dialog.selectedNameFilter();
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    // Cuts the extension out of the filter text: in "Excel File (*.xlsx)" star is 12 and the size
    // 19, so mid(13, 5) gives ".xlsx". This relies on one pattern per filter, followed only by the
    // closing bracket.
    if (star >= 0) chosen += FromQ(filter.mid(star + 1, filter.size() - star - 2));
  }
  FileName = chosen;
  return true;
}
