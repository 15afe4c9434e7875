/*
 * Edits a working copy of the auto-correct settings: the constructor loads the checker's options
 * into the controls, Options reads them back, and accept hands the result to the checker. Until
 * then the checker is not touched, so closing the dialog another way drops the edits. The Replace
 * box is the key to the list: adding, deleting and the state of the buttons all look up its text
 * through RowOf. Choosing a row fills the two boxes, which in turn refreshes the buttons.
 */
#include "dlg_AutoCorrectOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "cls_QtText.h"

// Builds the controls, fills them, and only then connects the signals, so that the handlers do not
// run on a half-filled dialog. The closing UpdateControls sets the first state.
TAutoCorrectOptionsDialog::TAutoCorrectOptionsDialog(TSpellChecker& Checker, QWidget* Parent)
    : QDialog(Parent), fChecker(Checker) {
  setWindowTitle(tr("Auto Correct Options"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  chkAutoCorrect = new QCheckBox(tr("&Correct text automatically as you type"), this);
  auto* rules = new QGroupBox(this);
  chkCorrectTwoInitialCapitals = new QCheckBox(tr("Correct TWo INitial CApitals"), rules);
  chkCapitalizeFirstLetter = new QCheckBox(tr("Capitalise first letter of &sentences"), rules);
  chkCapitalizeDayNames = new QCheckBox(tr("Capitalise names of &days"), rules);
  chkCorrectCapsLock = new QCheckBox(tr("Correct accidental usage of cAPS &LOCK key"), rules);
  chkReplaceTextAsYouType = new QCheckBox(tr("&Replace text as you type"), rules);
  auto* rulesLayout = new QVBoxLayout(rules);
  for (QCheckBox* c : {chkCorrectTwoInitialCapitals, chkCapitalizeFirstLetter, chkCapitalizeDayNames,
                       chkCorrectCapsLock, chkReplaceTextAsYouType})
    rulesLayout->addWidget(c);

  editReplace = new QLineEdit(rules);
  editWith = new QLineEdit(rules);
  auto* replaceLabel = new QLabel(tr("Re&place:"), rules);
  auto* withLabel = new QLabel(tr("&With:"), rules);
  replaceLabel->setBuddy(editReplace);
  withLabel->setBuddy(editWith);
  auto* edits = new QGridLayout;
  edits->addWidget(replaceLabel, 0, 0);
  edits->addWidget(withLabel, 0, 1);
  edits->addWidget(editReplace, 1, 0);
  edits->addWidget(editWith, 1, 1);
  edits->setColumnStretch(1, 2);
  edits->setColumnStretch(0, 1);
  rulesLayout->addLayout(edits);

  lstReplacements = new QTreeWidget(rules);
  lstReplacements->setColumnCount(2);
  lstReplacements->setHeaderHidden(true);
  lstReplacements->setRootIsDecorated(false);
  // The list keeps itself sorted by the replaced text, so a row's index can change whenever an
  // entry is added or renamed.
  lstReplacements->setSortingEnabled(true);
  lstReplacements->sortByColumn(0, Qt::AscendingOrder);
  lstReplacements->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lstReplacements->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  btnAdd = new QPushButton(tr("&Add"), rules);
  btnDelete = new QPushButton(tr("Dele&te"), rules);
  // Push buttons in a dialog are auto-default by nature, and Enter could then press one of these
  // instead of OK.
  btnAdd->setAutoDefault(false);
  btnDelete->setAutoDefault(false);
  auto* listButtons = new QHBoxLayout;
  listButtons->addStretch();
  listButtons->addWidget(btnAdd);
  listButtons->addWidget(btnDelete);
  rulesLayout->addWidget(lstReplacements, 1);
  rulesLayout->addLayout(listButtons);

  auto* box = new QDialogButtonBox(this);
  btnOK = box->addButton(QDialogButtonBox::Ok);
  btnCancel = box->addButton(QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chkAutoCorrect);
  layout->addWidget(rules, 1);
  layout->addWidget(box);

  const TAutoCorrectOptions& o = fChecker.AutoCorrectOptions();
  chkAutoCorrect->setChecked(o.AutoCorrect);
  chkCorrectTwoInitialCapitals->setChecked(o.CorrectTwoInitialCapitals);
  chkCapitalizeFirstLetter->setChecked(o.CapitalizeFirstLetter);
  chkCapitalizeDayNames->setChecked(o.CapitalizeDayNames);
  chkCorrectCapsLock->setChecked(o.CorrectCapsLock);
  chkReplaceTextAsYouType->setChecked(o.ReplaceTextAsYouType);
  // Naming the list as parent both adds the item and gives the list ownership of it.
  for (const TAutoCorrectEntry& e : o.Replacements)
    new QTreeWidgetItem(lstReplacements, QStringList{ToQ(e.From), ToQ(e.To)});

  connect(chkAutoCorrect, &QCheckBox::toggled, this, &TAutoCorrectOptionsDialog::UpdateControls);
  connect(chkReplaceTextAsYouType, &QCheckBox::toggled, this, &TAutoCorrectOptionsDialog::UpdateControls);
  connect(editReplace, &QLineEdit::textChanged, this, &TAutoCorrectOptionsDialog::UpdateControls);
  connect(editWith, &QLineEdit::textChanged, this, &TAutoCorrectOptionsDialog::UpdateControls);
  connect(lstReplacements, &QTreeWidget::currentItemChanged, this, &TAutoCorrectOptionsDialog::ListCurrentChanged);
  editReplace->installEventFilter(this);
  editWith->installEventFilter(this);
  connect(btnAdd, &QPushButton::clicked, this, &TAutoCorrectOptionsDialog::btnAddClick);
  connect(btnDelete, &QPushButton::clicked, this, &TAutoCorrectOptionsDialog::btnDeleteClick);
  UpdateControls();
  resize(440, 520);
}

// Gives the index of the entry for this text, or -1. Case is ignored, so "teh" and "Teh" share one
// row and the list holds no second spelling by case.
int TAutoCorrectOptionsDialog::RowOf(const QString& From) const {
  for (int i = 0; i < lstReplacements->topLevelItemCount(); ++i)
    if (lstReplacements->topLevelItem(i)->text(0).compare(From, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Reads disabled controls too, so switching auto-correct off does not lose the ticks and entries
// beneath it. Replacements come out in the order the list shows, which may differ from the order
// they were loaded in.
TAutoCorrectOptions TAutoCorrectOptionsDialog::Options() const {
  TAutoCorrectOptions o;
  o.AutoCorrect = chkAutoCorrect->isChecked();
  o.CorrectTwoInitialCapitals = chkCorrectTwoInitialCapitals->isChecked();
  o.CapitalizeFirstLetter = chkCapitalizeFirstLetter->isChecked();
  o.CapitalizeDayNames = chkCapitalizeDayNames->isChecked();
  o.CorrectCapsLock = chkCorrectCapsLock->isChecked();
  o.ReplaceTextAsYouType = chkReplaceTextAsYouType->isChecked();
  // Drops entries a fresh options object may start with, so that the result holds exactly what the
  // list shows.
  o.Replacements.clear();
  for (int i = 0; i < lstReplacements->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lstReplacements->topLevelItem(i);
    o.Replacements.push_back({FromQ(item->text(0)), FromQ(item->text(1))});
  }
  return o;
}

// Enter is consumed only while the Add button is enabled. Otherwise it goes on to the dialog's
// usual handling.
bool TAutoCorrectOptionsDialog::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter in the two boxes adds the entry rather than closing the dialog.
  if ((Watched == editReplace || Watched == editWith) && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btnAdd->isEnabled()) {
      btnAddClick();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// The replaced text is trimmed and must be a single word. The replacement may have several words
// and keeps its outer spaces, but must not be blank. These tests repeat those of UpdateControls,
// so a direct call is covered too.
void TAutoCorrectOptionsDialog::btnAddClick() {
  const QString from = editReplace->text().trimmed();
  const QString to = editWith->text();
  if (!IsSingleWord(from) || to.trimmed().isEmpty()) return;
  const int row = RowOf(from);
  // An existing row is overwritten, its case included: entering "Teh" renames "teh". The item is
  // held by pointer because setting its text in a sorted list can move it to another row.
  QTreeWidgetItem* item = row >= 0 ? lstReplacements->topLevelItem(row) : new QTreeWidgetItem(lstReplacements);
  item->setText(0, from);
  item->setText(1, to);
  lstReplacements->setCurrentItem(item);
  lstReplacements->scrollToItem(item);
  // Needed because overwriting the current row changes neither the boxes nor the current item, so
  // no connected signal would refresh the buttons.
  UpdateControls();
}

// Deletes the entry named in the Replace box, which need not be the highlighted row.
void TAutoCorrectOptionsDialog::btnDeleteClick() {
  const int row = RowOf(editReplace->text().trimmed());
  if (row < 0) return;
  // Taking the item out passes its ownership here, hence the delete. It can also make a neighbour
  // current, and ListCurrentChanged then fills the boxes with that one, so they are cleared
  // afterwards.
  delete lstReplacements->takeTopLevelItem(row);
  editReplace->clear();
  editWith->clear();
  UpdateControls();
}

// Setting the boxes raises textChanged, which runs UpdateControls. With no current item, as in an
// emptied list, the boxes stay as they are.
void TAutoCorrectOptionsDialog::ListCurrentChanged() {
  if (const QTreeWidgetItem* item = lstReplacements->currentItem()) {
    editReplace->setText(item->text(0));
    editWith->setText(item->text(1));
  }
}

// The main tick governs the five rules; the boxes and the list also need the "Replace text" tick.
void TAutoCorrectOptionsDialog::UpdateControls() {
  const bool on = chkAutoCorrect->isChecked();
  for (QCheckBox* c : {chkCorrectTwoInitialCapitals, chkCapitalizeFirstLetter, chkCapitalizeDayNames,
                       chkCorrectCapsLock, chkReplaceTextAsYouType})
    c->setEnabled(on);
  const bool list = on && chkReplaceTextAsYouType->isChecked();
  // The list type is spelt out because the three pointers have different types and none could be
  // deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{editReplace, editWith, lstReplacements}) w->setEnabled(list);
  const QString from = editReplace->text().trimmed();
  const int row = RowOf(from);
  btnAdd->setText(row >= 0 ? tr("R&eplace") : tr("&Add"));
  // For an entry already listed, something must differ before it can be replaced. With "teh" to
  // "the" in the list, the same pair leaves the button off, while "Teh" or another replacement
  // turns it on.
  btnAdd->setEnabled(list && IsSingleWord(from) && !editWith->text().trimmed().isEmpty() &&
                     (row < 0 || lstReplacements->topLevelItem(row)->text(1) != editWith->text() ||
                      lstReplacements->topLevelItem(row)->text(0) != from));
  btnDelete->setEnabled(list && row >= 0);
}

// The options are passed on whether or not they changed, and before the dialog closes.
void TAutoCorrectOptionsDialog::accept() {
  fChecker.SetAutoCorrectOptions(Options());
  QDialog::accept();
}
