/*
 * Shows the customizable columns as a checkable list and reports each tick to its owner through
 * callbacks. Refresh rebuilds the list from the view data, while a change of a tick travels from
 * the list's itemChanged signal through ItemChanged to OnColumnVisibleChanged. The form does not
 * alter the columns itself. fRefreshing keeps the two directions apart.
 */
#include "cls_GridColumnChooser.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "cls_KavlinGridViewData.h"
#include "cls_QtText.h"

TGridColumnChooser::TGridColumnChooser(const TcxKavlinGridViewData& viewData, QWidget* parent)
    : QDialog(parent, Qt::Tool), fData(viewData), fList(new QListWidget(this)) {
  setWindowTitle("Customize");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Columns shown in the list:", this));
  layout->addWidget(fList);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  resize(240, 320);
  connect(fList, &QListWidget::itemChanged, this, &TGridColumnChooser::ItemChanged);
  Refresh();
}

void TGridColumnChooser::Refresh() {
  // Filling the list emits itemChanged for items already in it; without this flag a refresh would
  // be reported as ticks by the user.
  fRefreshing = true;
  fList->clear();
  std::vector<TcxKavlinGridColumn*> columns;
  for (int id = 0; id < fData.ColumnCount(); ++id)
    if (fData.Column(id)->VisibleForCustomization) columns.push_back(fData.Column(id));
  // The stable sort keeps columns with equal captions in id order.
  std::stable_sort(columns.begin(), columns.end(),
                   [](auto* a, auto* b) { return CompareTextAscii(a->Caption, b->Caption) < 0; });
  for (TcxKavlinGridColumn* c : columns) {
    auto* item = new QListWidgetItem(ToQ(c->Caption), fList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(c->VisibleOrGrouped() ? Qt::Checked : Qt::Unchecked);
    // Rows are sorted by caption, so the row number does not identify the column; ItemChanged
    // reads this id.
    item->setData(Qt::UserRole, c->Id());
  }
  fRefreshing = false;
}

// Takes the first item with exactly this caption. The callback runs through itemChanged, so a tick
// that already has the wanted state returns true without a report.
bool TGridColumnChooser::SetChecked(const QString& caption, bool checked) {
  for (int i = 0; i < fList->count(); ++i)
    if (fList->item(i)->text() == caption) {
      fList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
      return true;
    }
  return false;
}

void TGridColumnChooser::ItemChanged(QListWidgetItem* item) {
  if (fRefreshing || !OnColumnVisibleChanged) return;
  const int id = item->data(Qt::UserRole).toInt();
  if (fData.Column(id)) OnColumnVisibleChanged(id, item->checkState() == Qt::Checked);
}

void TGridColumnChooser::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous() && OnClosed) OnClosed();
}
