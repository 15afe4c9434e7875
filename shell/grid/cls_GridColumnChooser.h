#pragma once
// The customization form of a grid view: the columns the user may show, each with a tick.
// Closing it is what the grid helper acts on (save the layout, reload when needed).

#include <QDialog>
#include <functional>

class QListWidget;
class QListWidgetItem;
class TcxKavlinGridViewData;

class TGridColumnChooser : public QDialog {
  Q_OBJECT
 public:
  // Lists the columns of viewData, which outlives the form (its view owns both).
  TGridColumnChooser(const TcxKavlinGridViewData& viewData, QWidget* parent);

  // The user ticked or unticked a column; the form was closed (not by the window system).
  std::function<void(int columnId, bool visible)> OnColumnVisibleChanged;
  std::function<void()> OnClosed;

  void Refresh();  // the ticks from the columns
  QListWidget* List() const { return fList; }
  // Ticks or unticks the column of that caption, as a click would.
  bool SetChecked(const QString& caption, bool checked);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void ItemChanged(QListWidgetItem* item);

  const TcxKavlinGridViewData& fData;
  QListWidget* fList;
  bool fRefreshing = false;
};
