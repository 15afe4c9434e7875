#include "cls_GridColumnChooser.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"

TGridColumnChooser::TGridColumnChooser(TcxKavlinGridTableView& view)
    : QDialog(&view, Qt::Tool), fView(view), fList(new QListWidget(this)) {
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
  fRefreshing = true;
  fList->clear();
  std::vector<TcxKavlinGridColumn*> columns;
  for (int id = 0; id < fView.ColumnCount(); ++id)
    if (fView.Column(id)->VisibleForCustomization) columns.push_back(fView.Column(id));
  std::stable_sort(columns.begin(), columns.end(),
                   [](auto* a, auto* b) { return CompareTextAscii(a->Caption, b->Caption) < 0; });
  for (TcxKavlinGridColumn* c : columns) {
    auto* item = new QListWidgetItem(ToQ(c->Caption), fList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(c->VisibleOrGrouped() ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, c->Id());
  }
  fRefreshing = false;
}

bool TGridColumnChooser::SetChecked(const QString& caption, bool checked) {
  for (int i = 0; i < fList->count(); ++i)
    if (fList->item(i)->text() == caption) {
      fList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
      return true;
    }
  return false;
}

void TGridColumnChooser::ItemChanged(QListWidgetItem* item) {
  if (fRefreshing) return;
  if (TcxKavlinGridColumn* c = fView.Column(item->data(Qt::UserRole).toInt()))
    fView.SetColumnVisible(*c, item->checkState() == Qt::Checked);
}

void TGridColumnChooser::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) fView.ChooserClosed();
}
