#pragma once
// British English spelling for every text the user types, without a widget: Hunspell with the
// en_GB dictionary and the user's own dictionary ("user.dic" in the data folder), the words
// check-as-you-type underlines, auto-correct's table and rule, and the spelling options. One
// instance, owned by the main window; TSpellingAttacher (cls_SpellingAttacher.h) brings it to
// the text widgets.
//
// Words go in and out as UTF-8; positions in text are QString (UTF-16) offsets, the unit of the
// text widgets the checker serves.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cls_DictionaryCodec.h"  // ESpellingError

class Hunspell;


struct TSpellingOptions {
  bool CheckAsYouType = true;
  bool IgnoreUpperCase = true;          // "NATO", "PDF"
  bool IgnoreWordsWithNumbers = true;   // "A4", "2nd"
  bool IgnoreInternetAddresses = true;  // "www.example.com", "a@b.com", "C:\x", "/usr/x"
  bool operator==(const TSpellingOptions&) const = default;
};

struct TAutoCorrectEntry {
  std::string From;
  std::string To;
  bool operator==(const TAutoCorrectEntry&) const = default;
};

struct TAutoCorrectOptions {
  bool AutoCorrect = true;  // the master switch of everything below
  bool CorrectTwoInitialCapitals = true;
  bool CapitalizeFirstLetter = true;  // of sentences
  bool CapitalizeDayNames = true;
  bool CorrectCapsLock = true;  // "tHIS" -> "This"
  bool ReplaceTextAsYouType = true;
  std::vector<TAutoCorrectEntry> Replacements = DefaultReplacements();
  bool operator==(const TAutoCorrectOptions&) const = default;

  static std::vector<TAutoCorrectEntry> DefaultReplacements();
};

// A word of the user dictionary, or the text an auto-correct entry replaces: non-empty and
// without blanks (auto-correct matches the run of non-blanks before the cursor).
bool IsSingleWord(const QString& Text);

// The words of a user dictionary file: one a line, the blanks around them dropped, empty lines
// and repeats skipped, a leading byte order mark ignored; bytes that are not UTF-8 read as U+FFFD.
std::vector<std::string> UserDictionaryWords(const QByteArray& Bytes);
// What the user dictionary file holds for Words: one a line.
QByteArray UserDictionaryBytes(const std::vector<std::string>& Words);

// A range of text, in QString offsets.
struct TTextRange {
  int Start = 0;
  int Length = 0;
  bool operator==(const TTextRange&) const = default;
};

// What auto-correct makes of the text before the cursor: Range replaced by Text.
struct TAutoCorrection {
  TTextRange Range;
  QString Text;
};

class TSpellChecker : public QObject {
  Q_OBJECT
 public:
  explicit TSpellChecker(QObject* Parent = nullptr);
  ~TSpellChecker() override;

  // Loads "en_GB.aff" and "en_GB.dic" from DataPath, first writing there whichever is missing
  // from the copy built into the program, then the user dictionary DataPath + "user.dic".
  // The current directory is never read. Throws ESpellingError when a dictionary file cannot
  // be written or loaded.
  void LoadSpellingDictionaries(const std::string& DataPath);
  bool Loaded() const { return fHunspell != nullptr; }
  const std::string& AffixPath() const { return fAffixPath; }
  const std::string& DictionaryPath() const { return fDictionaryPath; }
  const std::string& UserDictionaryPath() const { return fUserDictionaryPath; }
  // Why the user dictionary was skipped at the last load (not a regular file, unreadable);
  // empty when it was read or is not there. The main window shows it.
  const std::string& UserDictionaryProblem() const { return fUserDictionaryProblem; }
  // The dictionary's encoding as its affix file names it ("UTF-8", "ISO8859-1", ...).
  std::string DictionaryEncoding() const;

  // True for a word of the dictionary, the user dictionary or the words ignored this run; every
  // word is correct while no dictionary is loaded.
  bool IsCorrect(const std::string& Word) const;
  std::vector<std::string> Suggest(const std::string& Word) const;

  // Adds the word for good: to the checker and to "user.dic". False with ErrorText when the
  // file cannot be written; the word is then still accepted for this run.
  bool AddToUserDictionary(const std::string& Word, std::string* ErrorText = nullptr);
  // The user dictionary replaced as a whole (the options dialog's word list).
  bool SetUserWords(const std::vector<std::string>& Words, std::string* ErrorText = nullptr);
  const std::vector<std::string>& UserWords() const { return fUserWords; }
  // Accepts the word until the program ends.
  void IgnoreAll(const std::string& Word);

  // Options are kept in the settings, group "Spelling"; setting them saves them.
  const TSpellingOptions& SpellingOptions() const { return fSpellingOptions; }
  void SetSpellingOptions(const TSpellingOptions& Options);
  const TAutoCorrectOptions& AutoCorrectOptions() const { return fAutoCorrectOptions; }
  void SetAutoCorrectOptions(const TAutoCorrectOptions& Options);
  void LoadOptions();

  // The words of Text that check-as-you-type underlines, under the current options.
  std::vector<TTextRange> MisspeltWords(const QString& Text) const;
  // The misspelt word of Text at Position (inside it or just after its last letter).
  std::optional<TTextRange> MisspeltWordAt(const QString& Text, int Position) const;
  // Auto-correct of the word that ends Before (the text of the line up to the cursor), done
  // when the user types a blank, a punctuation mark or Enter after it. Before is taken to start
  // a paragraph, so its first word starts a sentence.
  std::optional<TAutoCorrection> AutoCorrection(const QString& Before) const;

  // Called with true before a dictionary file is written from the program's copy (it takes a
  // moment) and with false after; the main window shows the hourglass.
  std::function<void(bool Busy)> OnBusy;

 signals:
  // The words that count as correct, or the options, changed: underlining is redone.
  void SpellingChanged();

 private:
  void LoadDictionary(const std::string& AffixPath, const std::string& DictionaryPath);
  void LoadUserDictionary();
  bool SaveUserDictionary(std::string* ErrorText) const;
  bool HunspellSpell(const QString& Word) const;
  void SaveOptions() const;

  std::unique_ptr<Hunspell> fHunspell;
  std::unique_ptr<TDictionaryCodec> fCodec;
  std::string fAffixPath;
  std::string fDictionaryPath;
  std::string fUserDictionaryPath;
  bool fUserDictionaryReadable = true;
  std::string fUserDictionaryProblem;
  std::vector<std::string> fUserWords;
  std::set<QString> fIgnoredWords;
  TSpellingOptions fSpellingOptions;
  TAutoCorrectOptions fAutoCorrectOptions;
};
