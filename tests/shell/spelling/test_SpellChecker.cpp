// The spell checker without a widget: the dictionaries and where they come from, the user
// dictionary, the words check-as-you-type flags, auto-correct and the options.
#include <QFile>
#include <QSettings>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "SpellingTestSupport.h"
#include "TestFolders.h"
#include "cls_QtText.h"
#include "cls_SpellChecker.h"

namespace fs = std::filesystem;
using namespace SpellingTest;

namespace {

// Turns the flagged ranges back into words, so that expectations can be written as text. Start and
// Length count QString characters, not UTF-8 bytes, hence the cut is made before the conversion.
std::vector<std::string> Words(const TSpellChecker& checker, const QString& text) {
  std::vector<std::string> out;
  for (const TTextRange& r : checker.MisspeltWords(text)) out.push_back(FromQ(text.mid(r.Start, r.Length)));
  return out;
}

// Capitalised and all-capital forms of a listed word are accepted, and so are both the straight
// and the curly apostrophe.
TEST_F(SpellCheckerTest, BritishSpellingIsRightAndAmericanWrong) {
  auto checker = Loaded();
  EXPECT_EQ(checker->DictionaryEncoding(), "UTF-8");
  for (const char* right : {"colour", "organise", "centre", "Colour", "COLOUR", "don't", "don\u2019t", "café"})
    EXPECT_TRUE(checker->IsCorrect(right)) << right;
  for (const char* wrong : {"color", "center", "recieve", "teh"}) EXPECT_FALSE(checker->IsCorrect(wrong)) << wrong;
}

// Only the presence of the right word is checked, not its place among the suggestions, which
// depends on the dictionary.
TEST_F(SpellCheckerTest, SuggestionsHoldTheRightWord) {
  auto checker = Loaded();
  // The first pair is spelt out because the list's element type is deduced from it; the bare
  // braces after it then convert.
  for (auto [wrong, right] : {std::pair{"recieve", "receive"}, {"color", "colour"}, {"seperate", "separate"}}) {
    const auto s = checker->Suggest(wrong);
    EXPECT_NE(std::find(s.begin(), s.end(), right), s.end()) << wrong;
  }
}

// Without a dictionary every word passes, so an editor shows no underlining at all instead of
// underlining everything.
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
  // Embedded and ReadAll both return an empty text for a file they cannot open. Without this check
  // two missing files would compare as equal below.
  ASSERT_GT(dic.size(), 100000u);
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.dic"), dic);
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.aff"), Embedded("en_GB.aff"));
}

TEST_F(SpellCheckerTest, TheCurrentDirectoryIsNeverRead) {
  // A planted dictionary that would accept "color" and not "colour".
  const std::string planted = TestSupport::NewTempDir("cwd");
  // The first line of a .dic file is its word count, here 2.
  WriteAll(planted + "/en_GB.dic", "2\nthe\ncolor\n");
  WriteAll(planted + "/en_GB.aff", "SET UTF-8\n");
  const fs::path before = fs::current_path();
  fs::current_path(planted);
  std::unique_ptr<TSpellChecker> checker;
  // EXPECT and not ASSERT: a failed ASSERT would leave the test at once, with the whole process
  // still in the planted folder. The pointer is checked only after the directory is restored.
  EXPECT_NO_THROW(checker = Loaded());
  fs::current_path(before);
  ASSERT_TRUE(checker);
  EXPECT_FALSE(checker->IsCorrect("color"));
  EXPECT_TRUE(checker->IsCorrect("colour"));
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.dic"), Embedded("en_GB.dic"));
  // The planted file must be neither read nor repaired.
  EXPECT_EQ(ReadAll(planted + "/en_GB.dic"), "2\nthe\ncolor\n");
}

// A usable word list in the data folder wins over the program's copy, even though it lacks
// "colour". Only the file that is missing is written, so the two may come from different sources.
TEST_F(SpellCheckerTest, TheDataFoldersCopyComesFirstAndAMissingAffixFileIsWritten) {
  WriteAll(fDataPath + "en_GB.dic", "2\nthe\nzorple\n");
  auto checker = Loaded();
  EXPECT_TRUE(checker->IsCorrect("zorple"));
  EXPECT_FALSE(checker->IsCorrect("colour"));
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.dic"), "2\nthe\nzorple\n");
  EXPECT_EQ(ReadAll(fDataPath + "en_GB.aff"), Embedded("en_GB.aff"));
}

// The text has no word count on its first line. Such a file is overwritten with the program's copy
// and the load goes on, unlike the usable list in the test before, which is kept.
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
    // The folder path runs through a plain file, so creating the dictionary there fails and the
    // load must throw, naming the file.
    checker.LoadSpellingDictionaries(blocker + "/Orvex Report/");
    FAIL() << "no error";
  } catch (const ESpellingError& e) {
    EXPECT_NE(std::string(e.what()).find("en_GB.dic\" could not be written"), std::string::npos) << e.what();
  }
  // A failed load leaves the checker unloaded, so it goes on accepting every word. An empty folder
  // name is refused with the same exception type.
  EXPECT_FALSE(checker.Loaded());
  EXPECT_THROW(checker.LoadSpellingDictionaries(""), ESpellingError);
}

TEST_F(SpellCheckerTest, TheDictionarysOwnEncodingIsConvertedBothWays) {
  // In this encoding \xE9 is é and \xEF is ï, one byte each. Words must be converted to it before
  // a lookup, and suggestions converted back, or "café" would neither be found nor be suggested
  // readably.
  WriteAll(fDataPath + "en_GB.aff", "SET ISO8859-1\nTRY eacfiln\n");
  WriteAll(fDataPath + "en_GB.dic", "3\nthe\ncaf\xE9\nna\xEFve\n");
  auto checker = Loaded();
  EXPECT_EQ(checker->DictionaryEncoding(), "ISO8859-1");
  EXPECT_TRUE(checker->IsCorrect("café"));
  EXPECT_TRUE(checker->IsCorrect("naïve"));
  EXPECT_FALSE(checker->IsCorrect("cafe"));
  // A word that cannot be expressed in the dictionary's encoding counts as misspelt; it is not
  // passed as unknown.
  EXPECT_FALSE(checker->IsCorrect("łódź"));  // has letters the encoding lacks
  const auto s = checker->Suggest("cafe");
  EXPECT_NE(std::find(s.begin(), s.end(), "café"), s.end());
  ASSERT_TRUE(checker->AddToUserDictionary("Zoë"));
  EXPECT_TRUE(checker->IsCorrect("Zoë"));
  // The user dictionary is kept in UTF-8 whatever the main dictionary uses, so its words stay
  // readable when that changes.
  EXPECT_EQ(ReadAll(fDataPath + "user.dic"), "Zoë\n");
}

// The user dictionary keeps words in the order they were added. Adding "zorple" twice succeeds
// both times but stores it once.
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
  // A new checker on the same folder has only the file to go by, so what it accepts must have been
  // saved.
  auto second = Loaded();
  EXPECT_TRUE(second->IsCorrect("Brindorë"));
  // The word was stored in lower case; a capital at its start is accepted as with any dictionary
  // word.
  EXPECT_TRUE(second->IsCorrect("Zorple"));
  EXPECT_EQ(second->UserWords(), (std::vector<std::string>{"Brindorë", "zorple"}));

  // Replaces the whole list: "Brindorë" is dropped from the running checker at once, not only from
  // the file.
  ASSERT_TRUE(second->SetUserWords({"zorple"}));
  EXPECT_FALSE(second->IsCorrect("Brindorë"));
  EXPECT_EQ(ReadAll(fDataPath + "user.dic"), "zorple\n");
  // An entry is a single word, so text with a blank in it is refused.
  EXPECT_FALSE(second->AddToUserDictionary("two words"));
}

TEST_F(SpellCheckerTest, UserDictionaryToleratesItsOwnFormatVariants) {
  // Holds a byte order mark, CRLF line ends, a blank line, padding and a repeated word. If the
  // mark were not removed it would become part of the first word, and "zorple" would not be found.
  WriteAll(fDataPath + "user.dic", "\xEF\xBB\xBFzorple\r\n\r\n  flimble \nzorple\n");
  auto checker = Loaded();
  EXPECT_EQ(checker->UserWords(), (std::vector<std::string>{"zorple", "flimble"}));
  EXPECT_TRUE(checker->IsCorrect("flimble"));
}

// Saving writes the whole list, so a save after a failed read would lose the words that could not
// be read. The add therefore returns false with the reason.
TEST_F(SpellCheckerTest, AnUnreadableUserDictionaryIsNeverOverwritten) {
  fs::create_directory(fDataPath + "user.dic");  // exists, but cannot be read as a file
  auto checker = Loaded();
  std::string error;
  EXPECT_FALSE(checker->AddToUserDictionary("zorple", &error));
  EXPECT_NE(error.find("could not be read"), std::string::npos) << error;
  EXPECT_TRUE(checker->IsCorrect("zorple"));  // still accepted for this run
  EXPECT_TRUE(fs::is_directory(fDataPath + "user.dic"));
}

// Files in the data folder that are no dictionary: the start neither hangs nor stops. The
// dictionary files are put back from the program's copy; the user dictionary is skipped with a
// reason and left where it is.
TEST_F(SpellCheckerTest, BrokenDictionaryFilesAreReplacedAndAStrangeUserDictionaryIsSkipped) {
  // One way of spoiling a data folder. Break runs on an empty folder before the load, and
  // UserDictionarySkipped tells which outcome to expect: a replaced dictionary file or a user
  // dictionary left alone.
  struct TCase {
    const char* Name;
    std::function<void(const std::string& folder)> Break;
    bool UserDictionarySkipped;
  };
  // Opening a FIFO for reading waits for a writer, and none comes here; /dev/zero never ends. A
  // plain read would hang on either, so these cases pass only if the kind of file is looked at
  // first.
  const std::vector<TCase> cases = {
      {"affix file in an unknown encoding",
       [](const std::string& f) { WriteAll(f + "en_GB.aff", "SET X-NO-SUCH-CHARSET\nTRY abc\n"); }, false},
      {"affix file is a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "en_GB.aff").c_str(), 0600), 0); },
       false},
      {"word list is a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "en_GB.dic").c_str(), 0600), 0); },
       false},
      {"word list links to a FIFO",
       [](const std::string& f) {
         // The FIFO lies in another folder, so that only the link to it stands in the data folder.
         const std::string fifo = TestSupport::NewTempDir("elsewhere") + "/fifo";
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         fs::create_symlink(fifo, f + "en_GB.dic");
       },
       false},
      {"user dictionary is a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "user.dic").c_str(), 0600), 0); },
       true},
      {"user dictionary links to a device", [](const std::string& f) { fs::create_symlink("/dev/zero", f + "user.dic"); },
       true},
  };
  for (const TCase& c : cases) {
    // Each case gets a folder of its own, so that files repaired in one case cannot hide a failure
    // in the next.
    const std::string folder = TestSupport::NewTempDir("broken") + "/";
    c.Break(folder);
    TSpellChecker checker;
    ASSERT_NO_THROW(checker.LoadSpellingDictionaries(folder)) << c.Name;
    EXPECT_TRUE(checker.IsCorrect("colour")) << c.Name;
    EXPECT_FALSE(checker.IsCorrect("color")) << c.Name;
    // symlink_status looks at the link itself. A link that was kept, even one to a regular file,
    // would fail here, so the link must have been replaced and not written through.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "en_GB.aff"))) << c.Name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "en_GB.dic"))) << c.Name;
    // Holds for every case: the affix file is either missing or unusable at the start, so it
    // always comes from the program's copy.
    EXPECT_EQ(ReadAll(folder + "en_GB.aff"), Embedded("en_GB.aff")) << c.Name;
    if (c.UserDictionarySkipped) {
      EXPECT_NE(checker.UserDictionaryProblem().find("was not loaded because it is not a regular file"),
                std::string::npos)
          << c.Name << ": " << checker.UserDictionaryProblem();
      std::string error;
      // The add reports failure because nothing can be saved, but the word still counts for this
      // run.
      EXPECT_FALSE(checker.AddToUserDictionary("zorple", &error)) << c.Name;
      EXPECT_TRUE(checker.IsCorrect("zorple")) << c.Name;  // for this run
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(folder + "user.dic"))) << c.Name;  // never replaced
    } else {
      EXPECT_EQ(checker.UserDictionaryProblem(), "") << c.Name;
    }
  }
}

// The second checker uses the same data folder and the same settings, so an ignored word saved in
// either place would show up here.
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
  // With the default options, words in capitals, words with digits, addresses and file paths are
  // passed over. Hyphenated words are checked part by part, so only "redy" is flagged in
  // "inspection-redy". Quotes around a word are not part of it.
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

  // "color" covers positions 2 to 6. Position 7, just behind it, still finds it, as when the
  // cursor stands at the end of a word; 9 lies in "here", which is right.
  const QString text = "a color here";
  EXPECT_EQ(checker->MisspeltWordAt(text, 2), (TTextRange{2, 5}));
  EXPECT_EQ(checker->MisspeltWordAt(text, 7), (TTextRange{2, 5}));
  EXPECT_FALSE(checker->MisspeltWordAt(text, 9));
}

TEST_F(SpellCheckerTest, AutoCorrectionOfTheWordBeforeTheCursor) {
  auto checker = Loaded();
  // A replacement takes over the case of the typed word. Two capitals at the start are corrected
  // in "TWo" but not in "IDs", where only a plural s follows. An abbreviation or an initial does
  // not end a sentence, whereas an ellipsis does, and so does a full stop followed by a quote,
  // provided a blank comes after.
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
  // Corrected returns its input when there is nothing to correct, so the rows with equal sides
  // check that no change is offered or that it alters nothing.
  for (auto [before, after] : cases) EXPECT_EQ(FromQ(Corrected(*checker, before)), after) << before;
}

// Each o = {} goes back to the defaults, so every step tests its own switches alone. AutoCorrect
// governs all the others.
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
  // The given list stands in place of the built-in one and is not merged with it, which is why
  // "teh" is no longer corrected.
  o.Replacements = {{"wrok", "work"}};
  checker->SetAutoCorrectOptions(o);
  EXPECT_EQ(Corrected(*checker, "at wrok"), "at work");
  EXPECT_EQ(Corrected(*checker, "at teh"), "at teh");
}

// The setters save at once, and a new checker reads the settings when constructed, without any
// dictionary being loaded. The first two checks rely on SetUp having cleared the stored options.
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
    // An empty list has to be stored as such. If it were taken for a missing setting, the default
    // replacements would come back in the next run.
    checker.SetAutoCorrectOptions(ao);
  }
  TSpellChecker checker;
  EXPECT_TRUE(checker.AutoCorrectOptions().Replacements.empty());
}

TEST_F(SpellCheckerTest, TheBusyIndicatorIsOnOnlyWhileFilesAreWritten) {
  std::vector<bool> calls;
  auto record = [&](bool on) { calls.push_back(on); };
  // True when the calls alternate on, off, on, off and finish with off. No calls at all also gives
  // false, so it proves that the indicator was used.
  auto onOffPairs = [&] {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] != (i % 2 == 0)) return false;
    return !calls.empty() && calls.size() % 2 == 0;
  };
  {
    // The data folder is empty here, so this load has to write files.
    TSpellChecker checker;
    checker.OnBusy = record;
    checker.LoadSpellingDictionaries(fDataPath);
  }
  EXPECT_TRUE(onOffPairs()) << calls.size();

  calls.clear();
  TSpellChecker again;
  again.OnBusy = record;
  again.LoadSpellingDictionaries(fDataPath);
  EXPECT_TRUE(calls.empty());  // nothing to write: no hourglass
  EXPECT_TRUE(again.IsCorrect("colour"));

  // A write that fails still turns it off.
  const std::string blocker = TestSupport::NewTempDir("blocked") + "/file";
  WriteAll(blocker, "x");
  // calls is still empty from the load before, so what is recorded now comes from the failing load
  // alone.
  TSpellChecker failing;
  failing.OnBusy = record;
  EXPECT_THROW(failing.LoadSpellingDictionaries(blocker + "/Orvex Report/"), ESpellingError);
  EXPECT_TRUE(onOffPairs()) << calls.size();
}

}  // namespace
