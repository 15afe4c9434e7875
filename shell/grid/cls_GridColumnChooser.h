#pragma once
// The customization form of a grid view: the columns the user may show, each with a tick.
// Closing it is what the grid helper acts on (save the layout, reload when needed).

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class TcxKavlinGridTableView;

class TGridColumnChooser : public QDialog {
  Q_OBJECT
 public:
  explicit TGridColumnChooser(TcxKavlinGridTableView& view);

  void Refresh();  // the ticks from the columns
  QListWidget* List() const { return fList; }
  // Ticks or unticks the column of that caption, as a click would.
  bool SetChecked(const QString& caption, bool checked);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void ItemChanged(QListWidgetItem* item);

  TcxKavlinGridTableView& fView;
  QListWidget* fList;
  bool fRefreshing = false;
};
