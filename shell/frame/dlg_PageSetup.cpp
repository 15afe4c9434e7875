/*
 * Lets the user edit a page layout's paper, orientation and margins without touching a printer.
 * The constructor copies the given layout into the controls, and PageLayout builds a new layout
 * from whatever they show at that moment. The caller's layout is never changed, so the caller must
 * read PageLayout after the dialog is accepted. Margins are handled in millimetres throughout.
 */
#include "dlg_PageSetup.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// Range and decimals are set before the value, which the spin box fits to both: 60 becomes 50, and
// 12.34 becomes 12.3. The narrowest listed paper, A5, is 148 mm wide, so two margins of 50 still
// leave 48 mm.
QDoubleSpinBox* MarginEdit(QWidget* Parent, const char* Name, double Millimetres) {
  auto* edit = new QDoubleSpinBox(Parent);
  edit->setObjectName(QString::fromLatin1(Name));
  edit->setRange(0, 50);  // any two fit on the smallest paper offered
  edit->setDecimals(1);
  edit->setSuffix(QStringLiteral(" mm"));
  edit->setValue(Millimetres);
  return edit;
}

}  // namespace

TPageSetupDialog::TPageSetupDialog(const QPageLayout& Layout, QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("PageSetup"));
  setWindowTitle(QStringLiteral("Page Setup"));
  // An invalid layout has no usable paper or margins to show, so the dialog starts from A4
  // portrait with 10 mm margins.
  const QPageLayout layout = Layout.isValid() ? Layout : QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);

  cmbPaper = new QComboBox(this);
  cmbPaper->setObjectName(QStringLiteral("cmbPaper"));
  for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::Letter, QPageSize::Legal})
    cmbPaper->addItem(QPageSize::name(id), static_cast<int>(id));
  // A3 is found at index 1 and selected there. A paper that is not listed gives -1, is inserted at
  // index 0, and max(-1, 0) selects it.
  const int current = cmbPaper->findData(static_cast<int>(layout.pageSize().id()));
  if (current < 0) cmbPaper->insertItem(0, layout.pageSize().name(), static_cast<int>(layout.pageSize().id()));
  cmbPaper->setCurrentIndex(std::max(current, 0));
  auto* paperLabel = new QLabel(QStringLiteral("&Paper:"), this);
  paperLabel->setBuddy(cmbPaper);

  auto* orientation = new QGroupBox(QStringLiteral("Orientation"), this);
  // Both buttons have the group box as parent, which makes them exclusive: checking one clears the
  // other, so PageLayout needs to read only rbLandscape.
  rbPortrait = new QRadioButton(QStringLiteral("P&ortrait"), orientation);
  rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
  rbLandscape = new QRadioButton(QStringLiteral("&Landscape"), orientation);
  rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
  (layout.orientation() == QPageLayout::Landscape ? rbLandscape : rbPortrait)->setChecked(true);
  auto* orientationBox = new QHBoxLayout(orientation);
  orientationBox->addWidget(rbPortrait);
  orientationBox->addWidget(rbLandscape);

  // Converted from the layout's own unit, so a margin of 0.5 inch appears as 12.7.
  const QMarginsF m = layout.margins(QPageLayout::Millimeter);
  edtLeft = MarginEdit(this, "edtLeft", m.left());
  edtTop = MarginEdit(this, "edtTop", m.top());
  edtRight = MarginEdit(this, "edtRight", m.right());
  edtBottom = MarginEdit(this, "edtBottom", m.bottom());
  auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
  auto* marginForm = new QFormLayout(margins);
  const std::pair<const char*, QDoubleSpinBox*> rows[] = {
      {"L&eft:", edtLeft}, {"&Top:", edtTop}, {"&Right:", edtRight}, {"&Bottom:", edtBottom}};
  for (const auto& [caption, edit] : rows) {
    auto* label = new QLabel(QString::fromLatin1(caption), margins);
    // The buddy makes the label's Alt letter move the focus to its edit. The letters must differ
    // across the dialog, which is why Left uses e: Landscape already has L.
    label->setBuddy(edit);
    marginForm->addRow(label, edit);
  }

  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* paperRow = new QHBoxLayout;
  paperRow->addWidget(paperLabel);
  paperRow->addWidget(cmbPaper, 1);
  auto* box = new QVBoxLayout(this);
  box->addLayout(paperRow);
  box->addWidget(orientation);
  box->addWidget(margins);
  box->addWidget(Buttons);
}

QPageLayout TPageSetupDialog::PageLayout() const {
  // The paper is read from the item's data and not its position, because an inserted paper shifts
  // the others down.
  const auto id = static_cast<QPageSize::PageSizeId>(cmbPaper->currentData().toInt());
  QPageLayout layout(QPageSize(id), rbLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  // Set after paper and orientation, because setMargins checks the margins against the page and
  // refuses those that do not fit.
  layout.setMargins(QMarginsF(edtLeft->value(), edtTop->value(), edtRight->value(), edtBottom->value()));
  return layout;
}
