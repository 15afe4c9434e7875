// The spell checker at the text widgets (underlining, the context menu, auto-correct as the
// user types) and its two options dialogs. Message boxes go to a recording fake.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

#include "SpellingTestSupport.h"
#include "cls_QtText.h"
#include "cls_SpellChecker.h"
#include "cls_SpellingAttacher.h"
#include "dlg_AutoCorrectOptions.h"
#include "dlg_SpellingOptions.h"
#include "RecordingMessageService.h"

namespace fs = std::filesystem;
using namespace SpellingTest;

namespace {

// Adds a recorder for message boxes to the spelling fixture. A test that expects a box must take
// it out of Boxes, or TearDown reports it.
class SpellingWidgetsTest : public SpellCheckerTest {
 protected:
  // The message after << is built only when the check fails, so front() is reached only with at
  // least one box present.
  void TearDown() override {
    // A box a test did not expect (and take) is a fault.
    EXPECT_TRUE(fMessages.Boxes.empty()) << fMessages.Boxes.front().Text;
    // An override hides the base version, so the clearing of the stored options has to be called
    // by hand.
    SpellCheckerTest::TearDown();
  }

  // Being a member of the fixture, it outlives the attachers and dialogs that a test body creates
  // on it.
  TRecordingMessageService fMessages;
};

// Sends a press and a release for each character straight to the widget, so neither keyboard focus
// nor a running event loop is needed, and all effects are done on return. A newline goes out as
// the Return key with the text "\r", as a real keyboard sends it.
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    int key = Qt::Key_unknown;
    QString t(c);
    if (c == u' ') key = Qt::Key_Space;
    else if (c == u'\n') {
      key = Qt::Key_Return;
      t = "\r";
    } else if (c.isLetter()) key = Qt::Key_A + (c.toUpper().unicode() - 'A');
    // The text decides what is inserted; the key code lets the widget recognise keys such as
    // Return. Punctuation goes with an unknown key and its text.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
    QApplication::sendEvent(w, &release);
  }
}

// The underlined ranges of a text document, as the highlighter left them.
std::vector<TTextRange> Underlined(QTextDocument* doc) {
  // Format ranges count from the start of their block, so the block's position is added. In "The
  // colour and color here\nsecond lnie" the second block starts at 26 and "lnie" at 7 within it,
  // which gives 33.
  std::vector<TTextRange> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (const QTextLayout::FormatRange& f : b.layout()->formats())
      if (f.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
        out.push_back({b.position() + f.start, f.length});
  return out;
}

// A line edit offers no document whose formats could be read, so its underlining is looked for in
// the painted picture.
int RedPixels(QWidget* w) {
  const QImage image = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Black, white and grey have equal channels and never count; red must exceed both green and
      // blue by more than 50.
      if (c.red() > c.green() + 50 && c.red() > c.blue() + 50) ++n;  // reddish, antialiased waves too
    }
  return n;
}

// Several suggestions share one object name, so the text picks among them; without a text the
// first match is returned. The result is null when the menu has no such entry.
QAction* Action(QMenu* menu, const QString& name, const QString& text = {}) {
  for (QAction* a : menu->actions())
    if (a->objectName() == name && (text.isEmpty() || a->text() == text)) return a;
  return nullptr;
}

// The point of a text edit's viewport at the character position.
QPoint PointAt(QTextEdit& edit, int position) {
  // Uses a cursor of its own, so the edit's cursor and selection do not move.
  QTextCursor c(edit.document());
  c.setPosition(position);
  return edit.cursorRect(c).center();
}

TEST_F(SpellingWidgetsTest, HighlighterUnderlinesTheMisspeltWordInATextEdit) {
  auto checker = Loaded();
  TSpellingAttacher spelling(*checker, fMessages);
  QTextEdit edit;
  edit.setPlainText("The colour and color here\nsecond lnie");
  // Text already in the editor is checked on attaching, without a key being pressed.
  spelling.Attach(&edit);
  spelling.Attach(&edit);  // once is enough
  EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{15, 5}, {33, 4}}));

  // The text itself does not change here or below, so the attacher must underline anew when the
  // checker's words or options change.
  checker->IgnoreAll("color");
  EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{33, 4}}));

  TSpellingOptions off;
  off.CheckAsYouType = false;
  checker->SetSpellingOptions(off);
  EXPECT_TRUE(Underlined(edit.document()).empty());
}

// Correction and underlining both wait until the word is left. Otherwise nearly every word would
// be marked while only half typed.
TEST_F(SpellingWidgetsTest, TypingInATextEditCorrectsAndUnderlinesOnceTheWordIsLeft) {
  auto checker = Loaded();
  TSpellingAttacher spelling(*checker, fMessages);
  QTextEdit edit;
  spelling.Attach(&edit);
  edit.show();
  Type(&edit, "I saw teh ");
  EXPECT_EQ(edit.toPlainText(), "I saw the ");
  Type(&edit, "colr");
  EXPECT_TRUE(Underlined(edit.document()).empty());  // still being typed
  Type(&edit, " ");
  EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{10, 4}}));
  // Return leaves a word just as a blank does, and a new line starts a sentence, hence "The".
  Type(&edit, "end.\nteh end");
  EXPECT_EQ(edit.toPlainText(), "I saw the colr end.\nThe end");
}

TEST_F(SpellingWidgetsTest, PlainTextEditGetsTheSameHelp) {
  auto checker = Loaded();
  TSpellingAttacher spelling(*checker, fMessages);
  QPlainTextEdit edit;
  spelling.Attach(&edit);
  edit.show();
  Type(&edit, "teh color ");
  EXPECT_EQ(edit.toPlainText(), "The color ");
  EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{4, 5}}));
  // In a read-only editor the keys must neither insert text nor set off a correction of what is
  // there.
  edit.setReadOnly(true);
  Type(&edit, "teh ");
  EXPECT_EQ(edit.toPlainText(), "The color ");
}

TEST_F(SpellingWidgetsTest, ContextMenuOffersSuggestionsIgnoreAndAdd) {
  auto checker = Loaded();
  TSpellingAttacher spelling(*checker, fMessages);
  QTextEdit edit;
  edit.resize(400, 200);
  edit.setPlainText("The color and zorple here");
  spelling.Attach(&edit);
  edit.show();
  auto posOf = [&](int p) { return PointAt(edit, p); };

  // The caller owns the menu. Position 1 lies in "The", which is right, so no spelling entries are
  // added.
  std::unique_ptr<QMenu> correct(spelling.CreateContextMenu(&edit, posOf(1)));
  EXPECT_FALSE(Action(correct.get(), "SpellingIgnoreAll"));
  EXPECT_FALSE(correct->actions().isEmpty());  // the standard entries stay

  std::unique_ptr<QMenu> menu(spelling.CreateContextMenu(&edit, posOf(6)));
  QAction* colour = Action(menu.get(), "SpellingSuggestion", "colour");
  ASSERT_TRUE(colour);
  // The suggestions stand above the editor's standard entries.
  EXPECT_EQ(menu->actions().front(), Action(menu.get(), "SpellingSuggestion"));
  colour->trigger();
  EXPECT_EQ(edit.toPlainText(), "The colour and zorple here");

  // Position 17 is counted in the changed text: "colour" is one letter longer, so "zorple" now
  // runs from 15 to 20.
  std::unique_ptr<QMenu> add(spelling.CreateContextMenu(&edit, posOf(17)));
  ASSERT_TRUE(Action(add.get(), "SpellingAddToDictionary"));
  // The entry saves the word and has the open editor checked again, so its underline goes at once.
  Action(add.get(), "SpellingAddToDictionary")->trigger();
  EXPECT_TRUE(Underlined(edit.document()).empty());
  EXPECT_EQ(ReadAll(fDataPath + "user.dic"), "zorple\n");
}

TEST_F(SpellingWidgetsTest, LineEditIsCorrectedAndUnderlined) {
  auto checker = Loaded();
  TSpellingAttacher spelling(*checker, fMessages);
  QLineEdit edit;
  edit.resize(300, 30);
  spelling.Attach(&edit);
  edit.show();
  Type(&edit, "teh manual ");
  EXPECT_EQ(edit.text(), "The manual ");
  EXPECT_EQ(RedPixels(&edit), 0);
  // The blank matters: without it the word would still count as being typed and no red would be
  // drawn.
  Type(&edit, "colr ");
  EXPECT_GT(RedPixels(&edit), 0);

  // Underlining leaves the text, the cursor and the selection as they were.
  edit.setSelection(4, 6);
  // This makes the line edit draw its underlining anew while "manual", six characters from
  // position 4, is selected.
  checker->IgnoreAll("colr");
  EXPECT_EQ(RedPixels(&edit), 0);
  EXPECT_EQ(edit.text(), "The manual colr ");
  EXPECT_EQ(edit.selectedText(), "manual");

  // The point lies near the left edge, over "The", a correct word.
  std::unique_ptr<QMenu> menu(spelling.CreateContextMenu(&edit, {2, 15}));
  EXPECT_FALSE(Action(menu.get(), "SpellingIgnoreAll"));
  edit.setText("a color");
  // The cursor stands at the end, just after "color".
  const int x = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
  std::unique_ptr<QMenu> suggest(spelling.CreateContextMenu(&edit, {x - 3, edit.height() / 2}));
  QAction* colour = Action(suggest.get(), "SpellingSuggestion", "colour");
  ASSERT_TRUE(colour);
  colour->trigger();
  EXPECT_EQ(edit.text(), "a colour");

  // Text in a password field must stay exactly as typed, so attaching has no effect on what is
  // entered.
  QLineEdit password;
  password.setEchoMode(QLineEdit::Password);
  spelling.Attach(&password);
  Type(&password, "teh ");
  EXPECT_EQ(password.text(), "teh ");
}

TEST_F(SpellingWidgetsTest, SpellingOptionsDialogAppliesOnOkOnly) {
  auto checker = Loaded();
  ASSERT_TRUE(checker->SetUserWords({"zorple", "flimble"}));
  {
    // The dialog works on copies of the options and the words. Even the word added with the button
    // is gone after a cancel.
    TSpellingOptionsDialog dialog(*checker, fMessages);
    EXPECT_TRUE(dialog.chkCheckAsYouType->isChecked());
    EXPECT_EQ(dialog.lstUserWords->count(), 2);
    dialog.chkCheckAsYouType->setChecked(false);
    dialog.editWord->setText("wibble");
    dialog.btnAddWord->click();
    dialog.reject();
  }
  EXPECT_TRUE(checker->SpellingOptions().CheckAsYouType);
  EXPECT_EQ(checker->UserWords().size(), 2u);

  TSpellingOptionsDialog dialog(*checker, fMessages);
  dialog.chkCheckAsYouType->setChecked(false);
  dialog.chkIgnoreUpperCase->setChecked(false);
  // The button is disabled for text the user dictionary would refuse.
  dialog.editWord->setText("two words");
  EXPECT_FALSE(dialog.btnAddWord->isEnabled());
  dialog.editWord->setText("wibble");
  dialog.btnAddWord->click();
  // Drops any selection left by adding the word, so that the delete takes "zorple" alone.
  dialog.lstUserWords->clearSelection();
  dialog.lstUserWords->findItems("zorple", Qt::MatchExactly).front()->setSelected(true);
  dialog.btnDeleteWord->click();
  dialog.btnOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(checker->SpellingOptions().CheckAsYouType);
  EXPECT_FALSE(checker->SpellingOptions().IgnoreUpperCase);
  EXPECT_TRUE(checker->IsCorrect("wibble"));
  EXPECT_FALSE(checker->IsCorrect("zorple"));
  EXPECT_EQ(ReadAll(fDataPath + "user.dic"), "flimble\nwibble\n");
  // A new checker reads the stored options, which shows that OK also saved them.
  EXPECT_FALSE(TSpellChecker().SpellingOptions().CheckAsYouType);  // kept in the settings
}

TEST_F(SpellingWidgetsTest, AutoCorrectOptionsDialogEditsTheList) {
  auto checker = Loaded();
  TAutoCorrectOptionsDialog dialog(*checker);
  EXPECT_TRUE(dialog.chkAutoCorrect->isChecked());
  dialog.editReplace->setText("wrok");
  dialog.editWith->setText("work");
  // The button's caption tells whether the typed text is new; for a listed one it changes, and a
  // click then overwrites that entry.
  EXPECT_EQ(dialog.btnAdd->text(), "&Add");
  dialog.btnAdd->click();
  dialog.editReplace->setText("teh");
  EXPECT_NE(dialog.btnAdd->text(), "&Add");  // already listed: replaces
  dialog.editWith->setText("tea");
  dialog.btnAdd->click();
  // Typing a listed text is enough to choose the entry to delete; no row is selected here.
  dialog.editReplace->setText("adn");
  dialog.btnDelete->click();
  dialog.chkCapitalizeFirstLetter->setChecked(false);
  // Turning the main switch off disables the options under it. It is turned on again before OK,
  // since otherwise none of the corrections below would happen.
  dialog.chkAutoCorrect->setChecked(false);
  EXPECT_FALSE(dialog.chkCapitalizeDayNames->isEnabled());
  dialog.chkAutoCorrect->setChecked(true);
  dialog.btnOK->click();

  // Each line proves one edit: the new entry, the overwritten one, the deleted one and the option
  // turned off.
  EXPECT_EQ(Corrected(*checker, "at wrok"), "at work");
  EXPECT_EQ(Corrected(*checker, "the teh"), "the tea");
  EXPECT_EQ(Corrected(*checker, "cats adn"), "cats adn");
  EXPECT_EQ(Corrected(*checker, "hello"), "hello");
  EXPECT_EQ(TSpellChecker().AutoCorrectOptions(), checker->AutoCorrectOptions());
}

// Follows a failed save from the menu entry to the message box: the user is told, and the word is
// accepted for this run.
TEST_F(SpellingWidgetsTest, AWordThatCannotBeKeptIsToldAndStillAccepted) {
  fs::create_directory(fDataPath + "user.dic");  // exists, but cannot be read as a file
  auto checker = Loaded();
  TSpellingAttacher spelling(*checker, fMessages);
  QTextEdit edit;
  edit.resize(400, 200);
  edit.setPlainText("The zorple here");
  spelling.Attach(&edit);
  edit.show();
  ASSERT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{4, 6}}));

  std::unique_ptr<QMenu> menu(spelling.CreateContextMenu(&edit, PointAt(edit, 6)));
  ASSERT_TRUE(Action(menu.get(), "SpellingAddToDictionary"));
  Action(menu.get(), "SpellingAddToDictionary")->trigger();
  ASSERT_EQ(fMessages.Boxes.size(), 1u);
  // Taken as a copy, because the clear on the next line destroys the recorded box. The clear is
  // needed, or TearDown would report the box as unexpected.
  const TRecordingMessageService::TBox box = fMessages.Boxes.front();
  fMessages.Boxes.clear();
  EXPECT_EQ(box.Caption, "Spelling");
  EXPECT_EQ(box.Flags, MB_OK | MB_ICONWARNING);
  EXPECT_NE(box.Text.find("accepted until the program ends"), std::string::npos) << box.Text;
  EXPECT_NE(box.Text.find("could not be read"), std::string::npos) << box.Text;
  EXPECT_TRUE(Underlined(edit.document()).empty());
  EXPECT_TRUE(fs::is_directory(fDataPath + "user.dic"));
}

// OK is all or nothing: when the words cannot be saved, the changed option must not be applied
// either.
TEST_F(SpellingWidgetsTest, SpellingOptionsDialogStaysOpenWhenTheWordsCannotBeSaved) {
  fs::create_directory(fDataPath + "user.dic");
  auto checker = Loaded();
  TSpellingOptionsDialog dialog(*checker, fMessages);
  dialog.show();
  dialog.chkCheckAsYouType->setChecked(false);
  dialog.editWord->setText("wibble");
  dialog.btnAddWord->click();
  dialog.btnOK->click();
  ASSERT_EQ(fMessages.Boxes.size(), 1u);
  const TRecordingMessageService::TBox box = fMessages.Boxes.front();
  fMessages.Boxes.clear();
  EXPECT_EQ(box.Caption, "Spelling Options");
  EXPECT_EQ(box.Flags, MB_OK | MB_ICONWARNING);
  // rfind from position 0 can match only at the very start, so this checks how the message begins.
  EXPECT_EQ(box.Text.rfind("The user dictionary could not be saved.\n", 0), 0u) << box.Text;
  EXPECT_NE(box.Text.find("could not be read"), std::string::npos) << box.Text;
  // Nothing applied, and the user can still cancel or try again.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(checker->SpellingOptions().CheckAsYouType);
  EXPECT_TRUE(checker->UserWords().empty());
  EXPECT_FALSE(checker->IsCorrect("wibble"));
  EXPECT_TRUE(fs::is_directory(fDataPath + "user.dic"));
}

TEST_F(SpellingWidgetsTest, EditorsThatOutliveTheAttacherAreLeftAsTheyAre) {
  auto checker = Loaded();
  // Both editors are declared outside the block, so the attacher is destroyed first while they
  // live on.
  QTextEdit edit;
  QLineEdit line;
  {
    TSpellingAttacher spelling(*checker, fMessages);
    spelling.Attach(&edit);
    spelling.Attach(&line);
    edit.show();
    Type(&edit, "teh colr ");
    EXPECT_EQ(edit.toPlainText(), "The colr ");
    EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{4, 4}}));
  }
  // Typing now has to behave as in a plain editor: "teh" stays as typed, and the old underline of
  // "colr" is gone.
  Type(&edit, "teh ");
  EXPECT_EQ(edit.toPlainText(), "The colr teh ");
  // The checker also outlives the attacher, so its notice of a change must no longer reach it.
  checker->IgnoreAll("zorple");  // nor does a change of the checker underline again
  EXPECT_TRUE(Underlined(edit.document()).empty());
  Type(&line, "teh ");
  EXPECT_EQ(line.text(), "teh ");
}

}  // namespace
