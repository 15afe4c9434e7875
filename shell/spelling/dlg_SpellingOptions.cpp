/*
 * Edits the spelling options and the user dictionary on copies held in the controls, and passes
 * them to the checker only in accept. Adding and deleting words changes just the list widget, and
 * UpdateButtons then matches the buttons to the list and the word box. On OK the words go first
 * because saving them can fail; the dialog then reports the error and stays open.
 */
#include "dlg_SpellingOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "cls_QtText.h"
#include "iface_MessageService.h"

// The controls are filled before the signals are connected, and UpdateButtons sets the first
// button state at the end.
TSpellingOptionsDialog::TSpellingOptionsDialog(TSpellChecker& Checker, IMessageService& Messages, QWidget* Parent)
    : QDialog(Parent), fChecker(Checker), fMessages(Messages) {
  setWindowTitle(tr("Spelling Options"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* language = new QLabel(tr("Dictionary language: English (United Kingdom)"), this);

  auto* checking = new QGroupBox(tr("When correcting spelling"), this);
  chkCheckAsYouType = new QCheckBox(tr("Check spelling as you &type"), checking);
  chkIgnoreUpperCase = new QCheckBox(tr("Ignore words in &UPPERCASE"), checking);
  chkIgnoreWordsWithNumbers = new QCheckBox(tr("Ignore words that contain &numbers"), checking);
  chkIgnoreInternetAddresses = new QCheckBox(tr("Ignore &Internet and file addresses"), checking);
  auto* checkingLayout = new QVBoxLayout(checking);
  for (QCheckBox* c : {chkCheckAsYouType, chkIgnoreUpperCase, chkIgnoreWordsWithNumbers, chkIgnoreInternetAddresses})
    checkingLayout->addWidget(c);

  auto* dictionary = new QGroupBox(tr("User dictionary"), this);
  editWord = new QLineEdit(dictionary);
  btnAddWord = new QPushButton(tr("&Add"), dictionary);
  lstUserWords = new QListWidget(dictionary);
  lstUserWords->setSortingEnabled(true);
  // Several words can be selected and deleted in one go.
  lstUserWords->setSelectionMode(QAbstractItemView::ExtendedSelection);
  btnDeleteWord = new QPushButton(tr("&Delete"), dictionary);
  btnDeleteAll = new QPushButton(tr("Delete A&ll"), dictionary);
  auto* wordLabel = new QLabel(tr("&Word:"), dictionary);
  wordLabel->setBuddy(editWord);
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(wordLabel);
  addRow->addWidget(editWord, 1);
  addRow->addWidget(btnAddWord);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnDeleteWord);
  buttons->addWidget(btnDeleteAll);
  buttons->addStretch();
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(lstUserWords, 1);
  listRow->addLayout(buttons);
  auto* dictionaryLayout = new QVBoxLayout(dictionary);
  dictionaryLayout->addLayout(addRow);
  dictionaryLayout->addLayout(listRow);

  auto* box = new QDialogButtonBox(this);
  btnOK = box->addButton(QDialogButtonBox::Ok);
  btnCancel = box->addButton(QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(language);
  layout->addWidget(checking);
  layout->addWidget(dictionary, 1);
  layout->addWidget(box);

  const TSpellingOptions& o = fChecker.SpellingOptions();
  chkCheckAsYouType->setChecked(o.CheckAsYouType);
  chkIgnoreUpperCase->setChecked(o.IgnoreUpperCase);
  chkIgnoreWordsWithNumbers->setChecked(o.IgnoreWordsWithNumbers);
  chkIgnoreInternetAddresses->setChecked(o.IgnoreInternetAddresses);
  for (const std::string& w : fChecker.UserWords()) lstUserWords->addItem(ToQ(w));

  connect(btnAddWord, &QPushButton::clicked, this, &TSpellingOptionsDialog::btnAddWordClick);
  editWord->installEventFilter(this);
  connect(btnDeleteWord, &QPushButton::clicked, this, &TSpellingOptionsDialog::btnDeleteWordClick);
  // Empties only the list on screen; the checker keeps its words until OK. Clearing the list is
  // followed by an explicit refresh so that both delete buttons go off.
  connect(btnDeleteAll, &QPushButton::clicked, this, [this] {
    lstUserWords->clear();
    UpdateButtons();
  });
  connect(editWord, &QLineEdit::textChanged, this, &TSpellingOptionsDialog::UpdateButtons);
  connect(lstUserWords, &QListWidget::itemSelectionChanged, this, &TSpellingOptionsDialog::UpdateButtons);
  UpdateButtons();
  resize(420, 440);
}

TSpellingOptions TSpellingOptionsDialog::Options() const {
  TSpellingOptions o;
  o.CheckAsYouType = chkCheckAsYouType->isChecked();
  o.IgnoreUpperCase = chkIgnoreUpperCase->isChecked();
  o.IgnoreWordsWithNumbers = chkIgnoreWordsWithNumbers->isChecked();
  o.IgnoreInternetAddresses = chkIgnoreInternetAddresses->isChecked();
  return o;
}

// Gives the words in the list's sorted order, not the order in which the checker supplied them.
std::vector<std::string> TSpellingOptionsDialog::Words() const {
  std::vector<std::string> words;
  for (int i = 0; i < lstUserWords->count(); ++i) words.push_back(FromQ(lstUserWords->item(i)->text()));
  return words;
}

// The match is exact, case included, so "Paris" and "paris" can both be listed. A word already
// there is not added again but selected, which shows the user where it is.
void TSpellingOptionsDialog::btnAddWordClick() {
  const QString word = editWord->text().trimmed();
  if (!IsSingleWord(word)) return;
  const auto found = lstUserWords->findItems(word, Qt::MatchExactly);
  QListWidgetItem* item = found.isEmpty() ? new QListWidgetItem(word, lstUserWords) : found.front();
  // Cleared first so that the new or found word ends up as the only one selected, whatever was
  // selected before.
  lstUserWords->clearSelection();
  lstUserWords->setCurrentItem(item);
  editWord->clear();
  UpdateButtons();
}

void TSpellingOptionsDialog::btnDeleteWordClick() {
  // Deleting an item also removes it from its list widget. The loop runs over the separate list
  // that selectedItems returns, so the removals do not disturb it.
  qDeleteAll(lstUserWords->selectedItems());
  UpdateButtons();
}

bool TSpellingOptionsDialog::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter in the word box adds the word rather than closing the dialog.
  if (Watched == editWord && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    // Tests for text rather than for an enabled button: "two words" and Enter is consumed,
    // btnAddWordClick rejects it, and the text stays for correction. With an empty box Enter goes
    // on to the dialog.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !editWord->text().trimmed().isEmpty()) {
      btnAddWordClick();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// Called after each change to the word box, the selection or the list. The word test is the one
// btnAddWordClick applies.
void TSpellingOptionsDialog::UpdateButtons() {
  btnAddWord->setEnabled(IsSingleWord(editWord->text().trimmed()));
  btnDeleteWord->setEnabled(!lstUserWords->selectedItems().isEmpty());
  btnDeleteAll->setEnabled(lstUserWords->count() > 0);
}

void TSpellingOptionsDialog::accept() {
  // The words first: when they cannot be kept the dialog stays open with nothing changed.
  const std::vector<std::string> words = Words();
  // Sorted copies are compared so that order alone does not count as a change: "b, a" against "a,
  // b" saves nothing. The call below passes the words in the list's own order.
  std::vector<std::string> had = fChecker.UserWords();
  std::vector<std::string> have = words;
  std::sort(had.begin(), had.end());
  std::sort(have.begin(), have.end());
  if (had != have) {
    std::string error;
    if (!fChecker.SetUserWords(words, &error)) {
      fMessages.ShowMessage("The user dictionary could not be saved.\n" + error, FromQ(windowTitle()),
                            MB_OK | MB_ICONWARNING);
      // Leaves before the options are set and before QDialog::accept, so the user can correct the
      // list or cancel.
      return;
    }
  }
  // Unchanged options are not set again, which spares the checker a needless update.
  if (!(Options() == fChecker.SpellingOptions())) fChecker.SetSpellingOptions(Options());
  QDialog::accept();
}
