#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QSettings>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "TestFolders.h"
#include "cls_QtText.h"
#include "cls_SpellChecker.h"
#include "dlg_AutoCorrectOptions.h"
#include "dlg_SpellingOptions.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string Embedded(const char* name) {
  QFile f(QString(":/dictionaries/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

std::vector<std::string> Words(const TSpellChecker& checker, const QString& text) {
  std::vector<std::string> out;
  for (const TTextRange& r : checker.MisspeltWords(text)) out.push_back(FromQ(text.mid(r.Start, r.Length)));
  return out;
}

void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    int key = Qt::Key_unknown;
    QString t(c);
    if (c == u' ') key = Qt::Key_Space;
    else if (c == u'\n') {
      key = Qt::Key_Return;
      t = "\r";
    } else if (c.isLetter()) key = Qt::Key_A + (c.toUpper().unicode() - 'A');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
    QApplication::sendEvent(w, &release);
  }
}

// The underlined ranges of a text document, as the highlighter left them.
std::vector<TTextRange> Underlined(QTextDocument* doc) {
  std::vector<TTextRange> out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (const QTextLayout::FormatRange& f : b.layout()->formats())
      if (f.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
        out.push_back({b.position() + f.start, f.length});
  return out;
}

int RedPixels(QWidget* w) {
  const QImage image = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > c.green() + 50 && c.red() > c.blue() + 50) ++n;  // reddish, antialiased waves too
    }
  return n;
}

QAction* Action(QMenu* menu, const QString& name, const QString& text = {}) {
  for (QAction* a : menu->actions())
    if (a->objectName() == name && (text.isEmpty() || a->text() == text)) return a;
  return nullptr;
}

class SpellCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings("Tembra", "Orvex Report").remove("Spelling");
    fDataPath = TestSupport::NewTempDir("data") + "/";
  }
  void TearDown() override { QSettings("Tembra", "Orvex Report").remove("Spelling"); }

  std::unique_ptr<TSpellChecker> Loaded() {
    auto checker = std::make_unique<TSpellChecker>();
    checker->LoadSpellingDictionaries(fDataPath);
    return checker;
  }

  std::string fDataPath;
};

TEST_F(SpellCheckerTest, BritishSpellingIsRightAndAmericanWrong) {
  auto checker = Loaded();
  EXPECT_EQ(checker->DictionaryEncoding(), "UTF-8");
  for (const char* right : {"colour", "organise", "centre", "Colour", "COLOUR", "don't", "don\u2019t", "café"})
    EXPECT_TRUE(checker->IsCorrect(right)) << right;
  for (const char* wrong : {"color", "center", "recieve", "teh"}) EXPECT_FALSE(checker->IsCorrect(wrong)) << wrong;
}

TEST_F(SpellCheckerTest, SuggestionsHoldTheRightWord) {
  auto checker = Loaded();
  for (auto [wrong, right] : {std::pair{"recieve", "receive"}, {"color", "colour"}, {"seperate", "separate"}}) {
    const auto s = checker->Suggest(wrong);
    EXPECT_NE(std::find(s.begin(), s.end(), right), s.end()) << wrong;
  }
}

TEST_F(SpellCheckerTest, NothingIsFlaggedBeforeTheDictionaryIsLoaded) {
  TSpellChecker checker;
  EXPECT_FALSE(checker.Loaded());
  EXPECT_TRUE(checker.IsCorrect("color"));
  EXPECT_TRUE(checker.MisspeltWords("color").empty());
  EXPECT_TRUE(checker.Suggest("color").empty());
}

TEST_F(SpellCheckerTest, MissingFilesAreWrittenToTheDataFolderFromTheProgramsCopy) {
  auto checker = Loaded();
  EXPECT_EQ(checker->DictionaryPath(), fDataPath + "en_GB.dic");
  EXPECT_EQ(checker->AffixPath(), fDataPath + "en_GB.aff");
  EXPECT_EQ(checker->UserDictionaryPath(), fDataPath + "user.dic");
  const std::string dic = Embedded("en_GB.dic");
  ASSERT_GT(dic.size(), 100000u);
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.dic"), dic);
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.aff"), Embedded("en_GB.aff"));
}

TEST_F(SpellCheckerTest, TheCurrentDirectoryIsNeverRead) {
  // A planted dictionary that would accept "color" and not "colour".
  const std::string planted = TestSupport::NewTempDir("cwd");
  WriteAll(planted + "/en_GB.dic", "2\nthe\ncolor\n");
  WriteAll(planted + "/en_GB.aff", "SET UTF-8\n");
  const fs::path before = fs::current_path();
  fs::current_path(planted);
  std::unique_ptr<TSpellChecker> checker;
  EXPECT_NO_THROW(checker = Loaded());
  fs::current_path(before);
  ASSERT_TRUE(checker);
  EXPECT_FALSE(checker->IsCorrect("color"));
  EXPECT_TRUE(checker->IsCorrect("colour"));
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.dic"), Embedded("en_GB.dic"));
  EXPECT_EQ(ReadAll(planted + "/en_GB.dic"), "2\nthe\ncolor\n");
}

TEST_F(SpellCheckerTest, TheDataFoldersCopyComesFirstAndAMissingAffixFileIsWritten) {
  WriteAll(fDataPath + "en_GB.dic", "2\nthe\nzorple\n");
  auto checker = Loaded();
  EXPECT_TRUE(checker->IsCorrect("zorple"));
  EXPECT_FALSE(checker->IsCorrect("colour"));
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.dic"), "2\nthe\nzorple\n");
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.aff"), Embedded("en_GB.aff"));
}

TEST_F(SpellCheckerTest, ADamagedCopyInTheDataFolderIsReplaced) {
  WriteAll(fDataPath + "en_GB.dic", "\x01\x02 not a dictionary");
  auto checker = Loaded();
  EXPECT_TRUE(checker->IsCorrect("colour"));
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.dic"), Embedded("en_GB.dic"));
}

TEST_F(SpellCheckerTest, AFileThatCannotBeWrittenIsAClearError) {
  // The data folder lies under a plain file, so nothing can be written there, not even by root.
  const std::string blocker = TestSupport::NewTempDir("blocked") + "/file";
  WriteAll(blocker, "x");
  TSpellChecker checker;
  try {
    checker.LoadSpellingDictionaries(blocker + "/Orvex Report/");
    FAIL() << "no error";
  } catch (const ESpellingError& e) {
    EXPECT_NE(std::string(e.what()).find("en_GB.dic\" could not be written"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(checker.Loaded());
  EXPECT_THROW(checker.LoadSpellingDictionaries(""), ESpellingError);
}

TEST_F(SpellCheckerTest, TheDictionarysOwnEncodingIsConvertedBothWays) {
  WriteAll(fDataPath + "en_GB.aff", "SET ISO8859-1\nTRY eacfiln\n");
  WriteAll(fDataPath + "en_GB.dic", "3\nthe\ncaf\xE9\nna\xEFve\n");
  auto checker = Loaded();
  EXPECT_EQ(checker->DictionaryEncoding(), "ISO8859-1");
  EXPECT_TRUE(checker->IsCorrect("café"));
  EXPECT_TRUE(checker->IsCorrect("naïve"));
  EXPECT_FALSE(checker->IsCorrect("cafe"));
  EXPECT_FALSE(checker->IsCorrect("łódź"));  // has letters the encoding lacks
  const auto s = checker->Suggest("cafe");
  EXPECT_NE(std::find(s.begin(), s.end(), "café"), s.end());
  ASSERT_TRUE(checker->AddToUserDictionary("Zoë"));
  EXPECT_TRUE(checker->IsCorrect("Zoë"));
  EXPECT_EQ(ReadAll(fDataPath + "user.dic"), "Zoë\n");
}

TEST_F(SpellCheckerTest, UserDictionaryWordsAreRememberedAcrossRuns) {
  {
    auto first = Loaded();
    EXPECT_FALSE(first->IsCorrect("Brindorë"));
    ASSERT_TRUE(first->AddToUserDictionary("Brindorë"));
    ASSERT_TRUE(first->AddToUserDictionary("zorple"));
    ASSERT_TRUE(first->AddToUserDictionary("zorple"));
    EXPECT_TRUE(first->IsCorrect("Brindorë"));
  }
  EXPECT_EQ(ReadAll(fDataPath + "user.dic"), "Brindorë\nzorple\n");
  auto second = Loaded();
  EXPECT_TRUE(second->IsCorrect("Brindorë"));
  EXPECT_TRUE(second->IsCorrect("Zorple"));
  EXPECT_EQ(second->UserWords(), (std::vector<std::string>{"Brindorë", "zorple"}));

  ASSERT_TRUE(second->SetUserWords({"zorple"}));
  EXPECT_FALSE(second->IsCorrect("Brindorë"));
  EXPECT_EQ(ReadAll(fDataPath + "user.dic"), "zorple\n");
  EXPECT_FALSE(second->AddToUserDictionary("two words"));
}

TEST_F(SpellCheckerTest, UserDictionaryToleratesItsOwnFormatVariants) {
  WriteAll(fDataPath + "user.dic", "\xEF\xBB\xBFzorple\r\n\r\n  flimble \nzorple\n");
  auto checker = Loaded();
  EXPECT_EQ(checker->UserWords(), (std::vector<std::string>{"zorple", "flimble"}));
  EXPECT_TRUE(checker->IsCorrect("flimble"));
}

TEST_F(SpellCheckerTest, AnUnreadableUserDictionaryIsNeverOverwritten) {
  fs::create_directory(fDataPath + "user.dic");  // exists, but cannot be read as a file
  auto checker = Loaded();
  std::string error;
  EXPECT_FALSE(checker->AddToUserDictionary("zorple", &error));
  EXPECT_NE(error.find("could not be read"), std::string::npos) << error;
  EXPECT_TRUE(checker->IsCorrect("zorple"));  // still accepted for this run
  EXPECT_TRUE(fs::is_directory(fDataPath + "user.dic"));
}

TEST_F(SpellCheckerTest, IgnoreAllLastsForTheRunOnly) {
  {
    auto checker = Loaded();
    checker->IgnoreAll("zorple");
    EXPECT_TRUE(checker->IsCorrect("zorple"));
  }
  EXPECT_FALSE(Loaded()->IsCorrect("zorple"));
}

TEST_F(SpellCheckerTest, MisspeltWordsFollowTheIgnoreOptions) {
  auto checker = Loaded();
  struct Case {
    const char* text;
    std::vector<std::string> flagged;
  };
  const Case defaults[] = {
      {"The colour is the wrong color.", {"color"}},
      {"NATO and the PDF", {}},
      {"A4 paper, 2nd floor, abc123", {}},
      {"see www.exampel.com, http://exampel.org/teh or a.persn@exampel.com", {}},
      {"C:\\Pograms\\x and /usr/shaer/teh", {}},
      {"teh don't 'quoted' it's", {"teh"}},
      {"well-known inspection-redy", {"redy"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : defaults) EXPECT_EQ(Words(*checker, c.text), c.flagged) << c.text;

  TSpellingOptions o;
  o.IgnoreUpperCase = false;
  o.IgnoreWordsWithNumbers = false;
  o.IgnoreInternetAddresses = false;
  checker->SetSpellingOptions(o);
  EXPECT_EQ(Words(*checker, "COLOR abc123"), (std::vector<std::string>{"COLOR", "abc123"}));
  EXPECT_EQ(Words(*checker, "www.exampel.com"), (std::vector<std::string>{"exampel", "com"}));

  const QString text = "a color here";
  EXPECT_EQ(checker->MisspeltWordAt(text, 2), (TTextRange{2, 5}));
  EXPECT_EQ(checker->MisspeltWordAt(text, 7), (TTextRange{2, 5}));
  EXPECT_FALSE(checker->MisspeltWordAt(text, 9));
}

QString Corrected(const TSpellChecker& checker, const QString& before) {
  const auto fix = checker.AutoCorrection(before);
  if (!fix) return before;
  QString s = before;
  return s.replace(fix->Range.Start, fix->Range.Length, fix->Text);
}

TEST_F(SpellCheckerTest, AutoCorrectionOfTheWordBeforeTheCursor) {
  auto checker = Loaded();
  const std::pair<const char*, const char*> cases[] = {
      {"I saw teh", "I saw the"},
      {"I saw Teh", "I saw The"},
      {"I saw TEH", "I saw THE"},
      {"teh", "The"},  // replaced, then the sentence's first letter
      {"(teh", "(The"},
      {"I saw (teh", "I saw (the"},
      {"it was i", "it was I"},
      {"(c)", "\u00A9"},
      {"THis", "This"},
      {"It was TWo", "It was Two"},
      {"some IDs", "some IDs"},
      {"some CDs", "some CDs"},
      {"well tHIS", "well This"},
      {"on monday", "on Monday"},
      {"hello", "Hello"},
      {"\"hello", "\"Hello"},
      {"It ended. next", "It ended. Next"},
      {"Did it? yes", "Did it? Yes"},
      {"It ended.\" next", "It ended.\" Next"},
      {"Wait... what", "Wait... What"},
      {"for e.g. this", "for e.g. this"},
      {"see Mr. smith", "see Mr. smith"},
      {"J. smith", "J. smith"},
      {"the colour", "the colour"},
      {"the abc123", "the abc123"},
      {"ended.next", "ended.next"},
      {"word ", "word "},
      {"", ""},
  };
  for (auto [before, after] : cases) EXPECT_EQ(FromQ(Corrected(*checker, before)), after) << before;
}

TEST_F(SpellCheckerTest, AutoCorrectionFollowsItsOptions) {
  auto checker = Loaded();
  TAutoCorrectOptions o;
  o.ReplaceTextAsYouType = false;
  checker->SetAutoCorrectOptions(o);
  EXPECT_EQ(Corrected(*checker, "I saw teh"), "I saw teh");
  o = {};
  o.CapitalizeFirstLetter = false;
  o.CapitalizeDayNames = false;
  o.CorrectTwoInitialCapitals = false;
  o.CorrectCapsLock = false;
  checker->SetAutoCorrectOptions(o);
  for (const char* same : {"hello", "on monday", "THis", "well tHIS"}) EXPECT_EQ(Corrected(*checker, same), same);
  o = {};
  o.AutoCorrect = false;
  checker->SetAutoCorrectOptions(o);
  EXPECT_FALSE(checker->AutoCorrection("I saw teh"));
  o = {};
  o.Replacements = {{"wrok", "work"}};
  checker->SetAutoCorrectOptions(o);
  EXPECT_EQ(Corrected(*checker, "at wrok"), "at work");
  EXPECT_EQ(Corrected(*checker, "at teh"), "at teh");
}

TEST_F(SpellCheckerTest, OptionsRoundTripThroughTheSettings) {
  TSpellingOptions so;
  so.CheckAsYouType = false;
  so.IgnoreInternetAddresses = false;
  TAutoCorrectOptions ao;
  ao.CapitalizeFirstLetter = false;
  ao.CorrectCapsLock = false;
  ao.Replacements = {{"wrok", "work"}, {"(tm)", "\u2122"}, {"alot", "a lot"}};
  {
    TSpellChecker checker;
    EXPECT_EQ(checker.SpellingOptions(), TSpellingOptions{});
    EXPECT_EQ(checker.AutoCorrectOptions(), TAutoCorrectOptions{});
    checker.SetSpellingOptions(so);
    checker.SetAutoCorrectOptions(ao);
  }
  {
    TSpellChecker checker;
    EXPECT_EQ(checker.SpellingOptions(), so);
    EXPECT_EQ(checker.AutoCorrectOptions(), ao);
    ao.Replacements.clear();  // an emptied list stays empty
    checker.SetAutoCorrectOptions(ao);
  }
  TSpellChecker checker;
  EXPECT_TRUE(checker.AutoCorrectOptions().Replacements.empty());
}

// ---- Widgets ----

TEST_F(SpellCheckerTest, HighlighterUnderlinesTheMisspeltWordInATextEdit) {
  auto checker = Loaded();
  QTextEdit edit;
  edit.setPlainText("The colour and color here\nsecond lnie");
  checker->Attach(&edit);
  checker->Attach(&edit);  // once is enough
  EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{15, 5}, {33, 4}}));

  checker->IgnoreAll("color");
  EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{33, 4}}));

  TSpellingOptions off;
  off.CheckAsYouType = false;
  checker->SetSpellingOptions(off);
  EXPECT_TRUE(Underlined(edit.document()).empty());
}

TEST_F(SpellCheckerTest, TypingInATextEditCorrectsAndUnderlinesOnceTheWordIsLeft) {
  auto checker = Loaded();
  QTextEdit edit;
  checker->Attach(&edit);
  edit.show();
  Type(&edit, "I saw teh ");
  EXPECT_EQ(edit.toPlainText(), "I saw the ");
  Type(&edit, "colr");
  EXPECT_TRUE(Underlined(edit.document()).empty());  // still being typed
  Type(&edit, " ");
  EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{10, 4}}));
  Type(&edit, "end.\nteh end");
  EXPECT_EQ(edit.toPlainText(), "I saw the colr end.\nThe end");
}

TEST_F(SpellCheckerTest, PlainTextEditGetsTheSameHelp) {
  auto checker = Loaded();
  QPlainTextEdit edit;
  checker->Attach(&edit);
  edit.show();
  Type(&edit, "teh color ");
  EXPECT_EQ(edit.toPlainText(), "The color ");
  EXPECT_EQ(Underlined(edit.document()), (std::vector<TTextRange>{{4, 5}}));
  edit.setReadOnly(true);
  Type(&edit, "teh ");
  EXPECT_EQ(edit.toPlainText(), "The color ");
}

TEST_F(SpellCheckerTest, ContextMenuOffersSuggestionsIgnoreAndAdd) {
  auto checker = Loaded();
  QTextEdit edit;
  edit.resize(400, 200);
  edit.setPlainText("The color and zorple here");
  checker->Attach(&edit);
  edit.show();
  auto posOf = [&](int p) {
    QTextCursor c(edit.document());
    c.setPosition(p);
    return edit.cursorRect(c).center();
  };

  std::unique_ptr<QMenu> correct(checker->CreateContextMenu(&edit, posOf(1)));
  EXPECT_FALSE(Action(correct.get(), "SpellingIgnoreAll"));
  EXPECT_FALSE(correct->actions().isEmpty());  // the standard entries stay

  std::unique_ptr<QMenu> menu(checker->CreateContextMenu(&edit, posOf(6)));
  QAction* colour = Action(menu.get(), "SpellingSuggestion", "colour");
  ASSERT_TRUE(colour);
  EXPECT_EQ(menu->actions().front(), Action(menu.get(), "SpellingSuggestion"));
  colour->trigger();
  EXPECT_EQ(edit.toPlainText(), "The colour and zorple here");

  std::unique_ptr<QMenu> add(checker->CreateContextMenu(&edit, posOf(17)));
  ASSERT_TRUE(Action(add.get(), "SpellingAddToDictionary"));
  Action(add.get(), "SpellingAddToDictionary")->trigger();
  EXPECT_TRUE(Underlined(edit.document()).empty());
  EXPECT_EQ(ReadAll(fDataPath + "user.dic"), "zorple\n");
}

TEST_F(SpellCheckerTest, LineEditIsCorrectedAndUnderlined) {
  auto checker = Loaded();
  QLineEdit edit;
  edit.resize(300, 30);
  checker->Attach(&edit);
  edit.show();
  Type(&edit, "teh manual ");
  EXPECT_EQ(edit.text(), "The manual ");
  EXPECT_EQ(RedPixels(&edit), 0);
  Type(&edit, "colr ");
  EXPECT_GT(RedPixels(&edit), 0);

  // Underlining leaves the text, the cursor and the selection as they were.
  edit.setSelection(4, 6);
  checker->IgnoreAll("colr");
  EXPECT_EQ(RedPixels(&edit), 0);
  EXPECT_EQ(edit.text(), "The manual colr ");
  EXPECT_EQ(edit.selectedText(), "manual");

  std::unique_ptr<QMenu> menu(checker->CreateContextMenu(&edit, {2, 15}));
  EXPECT_FALSE(Action(menu.get(), "SpellingIgnoreAll"));
  edit.setText("a color");
  // The cursor stands at the end, just after "color".
  const int x = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
  std::unique_ptr<QMenu> suggest(checker->CreateContextMenu(&edit, {x - 3, edit.height() / 2}));
  QAction* colour = Action(suggest.get(), "SpellingSuggestion", "colour");
  ASSERT_TRUE(colour);
  colour->trigger();
  EXPECT_EQ(edit.text(), "a colour");

  QLineEdit password;
  password.setEchoMode(QLineEdit::Password);
  checker->Attach(&password);
  Type(&password, "teh ");
  EXPECT_EQ(password.text(), "teh ");
}

TEST_F(SpellCheckerTest, SpellingOptionsDialogAppliesOnOkOnly) {
  auto checker = Loaded();
  ASSERT_TRUE(checker->SetUserWords({"zorple", "flimble"}));
  {
    TSpellingOptionsDialog dialog(*checker);
    EXPECT_TRUE(dialog.chkCheckAsYouType->isChecked());
    EXPECT_EQ(dialog.lstUserWords->count(), 2);
    dialog.chkCheckAsYouType->setChecked(false);
    dialog.editWord->setText("wibble");
    dialog.btnAddWord->click();
    dialog.reject();
  }
  EXPECT_TRUE(checker->SpellingOptions().CheckAsYouType);
  EXPECT_EQ(checker->UserWords().size(), 2u);

  TSpellingOptionsDialog dialog(*checker);
  dialog.chkCheckAsYouType->setChecked(false);
  dialog.chkIgnoreUpperCase->setChecked(false);
  dialog.editWord->setText("two words");
  EXPECT_FALSE(dialog.btnAddWord->isEnabled());
  dialog.editWord->setText("wibble");
  dialog.btnAddWord->click();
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
  EXPECT_FALSE(TSpellChecker().SpellingOptions().CheckAsYouType);  // kept in the settings
}

TEST_F(SpellCheckerTest, AutoCorrectOptionsDialogEditsTheList) {
  auto checker = Loaded();
  TAutoCorrectOptionsDialog dialog(*checker);
  EXPECT_TRUE(dialog.chkAutoCorrect->isChecked());
  dialog.editReplace->setText("wrok");
  dialog.editWith->setText("work");
  EXPECT_EQ(dialog.btnAdd->text(), "&Add");
  dialog.btnAdd->click();
  dialog.editReplace->setText("teh");
  EXPECT_NE(dialog.btnAdd->text(), "&Add");  // already listed: replaces
  dialog.editWith->setText("tea");
  dialog.btnAdd->click();
  dialog.editReplace->setText("adn");
  dialog.btnDelete->click();
  dialog.chkCapitalizeFirstLetter->setChecked(false);
  dialog.chkAutoCorrect->setChecked(false);
  EXPECT_FALSE(dialog.chkCapitalizeDayNames->isEnabled());
  dialog.chkAutoCorrect->setChecked(true);
  dialog.btnOK->click();

  EXPECT_EQ(Corrected(*checker, "at wrok"), "at work");
  EXPECT_EQ(Corrected(*checker, "the teh"), "the tea");
  EXPECT_EQ(Corrected(*checker, "cats adn"), "cats adn");
  EXPECT_EQ(Corrected(*checker, "hello"), "hello");
  EXPECT_EQ(TSpellChecker().AutoCorrectOptions(), checker->AutoCorrectOptions());
}

}  // namespace
