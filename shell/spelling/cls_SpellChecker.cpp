/*
 * Checks words against a Hunspell dictionary and the user's own word list, finds the wrong words
 * in a text, and works out the correction for the word just typed. LoadSpellingDictionaries has to
 * run first: it fills fHunspell and fCodec, then adds the user's words to that same Hunspell
 * object. Until then MisspeltWords and Suggest return nothing. Lookups go through HunspellSpell,
 * which straightens apostrophes, consults the ignored words and converts to the dictionary's
 * encoding. SpellingChanged tells listeners when the accepted words or the spelling options have
 * changed, so that they can check their text again.
 */
#include "cls_SpellChecker.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <hunspell/hunspell.hxx>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cls_DictionaryCodec.h"
#include "cls_QtText.h"

namespace {

// These names are joined to the data folder. The resource paths in LoadSpellingDictionaries spell
// the first two out again, so a rename has to touch both places.
const char* const kAffixFile = "en_GB.aff";
const char* const kDictionaryFile = "en_GB.dic";
const char* const kUserDictionaryFile = "user.dic";

// ---- Words in text ---------------------------------------------------------------------

bool IsApostrophe(QChar c) { return c == u'\'' || c == QChar(0x2019); }
// Marks count so that a letter written as a base plus a combining accent ("e" then U+0301) does
// not split its word.
bool IsLetterLike(QChar c) { return c.isLetterOrNumber() || c.isMark(); }
// Apostrophes and hyphens belong to a word only between two of its letters.
bool IsInnerJoiner(QChar c) { return IsApostrophe(c) || c == u'-'; }

// Makes "don’t" and "don't" the same word for lookups. One character replaces one, so offsets and
// lengths stay valid. fUserWords keeps the spelling as entered; only what goes to Hunspell or into
// fIgnoredWords is normalised.
QString Normalised(const QString& word) {
  QString w = word;
  w.replace(QChar(0x2019), u'\'');
  return w;
}

bool HasLetter(const QString& w) {
  return std::any_of(w.begin(), w.end(), [](QChar c) { return c.isLetter(); });
}
bool HasDigit(const QString& w) {
  return std::any_of(w.begin(), w.end(), [](QChar c) { return c.isDigit(); });
}
// Also true when there is no letter at all ("123"), so callers test HasLetter as well.
bool AllLettersUpper(const QString& w) {
  return std::none_of(w.begin(), w.end(), [](QChar c) { return c.isLetter() && c.isLower(); });
}

// Internet and file addresses: "http://x", "www.x", "a@b.c", "C:\x", "\\server\x", "/usr/x".
bool IsAddress(QString chunk) {
  while (!chunk.isEmpty() && QString("(\"'[<").contains(chunk.front())) chunk.remove(0, 1);
  if (chunk.contains(QLatin1String("://"))) return true;
  if (chunk.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) return true;
  const int at = chunk.indexOf(u'@');
  if (at > 0 && chunk.indexOf(u'.', at) > at + 1) return true;
  if (chunk.startsWith(QLatin1String("\\\\"))) return true;
  if (chunk.size() > 2 && chunk[0].isLetter() && chunk[1] == u':' && (chunk[2] == u'\\' || chunk[2] == u'/'))
    return true;
  // A lone "/" or a leading "//" is not taken for a path.
  if (chunk.size() > 1 && chunk[0] == u'/' && chunk[1] != u'/') return true;
  if (chunk.startsWith(QLatin1String("~/"))) return true;
  return false;
}

// The words of Text as ranges: runs of letters and digits, with apostrophes and hyphens that
// stand between two of their characters; addresses are left out when skipAddresses is set.
template <typename F>
void ForEachWord(const QString& text, bool skipAddresses, F&& f) {
  // The outer loop goes from one run of non-blanks to the next, because an address can only be
  // recognised whole; the inner loop then cuts words out of the run. "(well-known)" gives the
  // single range {1, 10}.
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n) {
    while (i < n && text[i].isSpace()) ++i;
    int chunkEnd = i;
    while (chunkEnd < n && !text[chunkEnd].isSpace()) ++chunkEnd;
    if (i == chunkEnd) break;
    if (!(skipAddresses && IsAddress(text.mid(i, chunkEnd - i)))) {
      int j = i;
      while (j < chunkEnd) {
        if (!IsLetterLike(text[j])) {
          ++j;
          continue;
        }
        const int start = j;
        // A joiner is taken only when a letter or digit follows it, so "dogs'" yields "dogs" and
        // "rock--roll" yields two words.
        while (j < chunkEnd &&
               (IsLetterLike(text[j]) ||
                (IsInnerJoiner(text[j]) && j + 1 < chunkEnd && IsLetterLike(text[j + 1]) && j > start)))
          ++j;
        f(TTextRange{start, j - start});
      }
    }
    i = chunkEnd;
  }
}

// Abbreviations after which a full stop does not end the sentence.
bool IsAbbreviation(const QString& token) {
  // Entries are in lower case and without their final stop, the form IsAbbreviation compares.
  // Since "no" is listed, a word after "He said no." is not treated as the start of a sentence.
  static const QStringList kList = {"approx", "cf", "dept", "dr", "est", "fig", "incl", "misc", "mr",
                                    "mrs", "ms", "no", "nos", "prof", "ref", "st", "tel", "vs"};
  if (token.size() == 1 && token[0].isLetter()) return true;  // an initial
  if (token.contains(u'.')) return true;                         // "e.g", "i.e"
  return kList.contains(token.toLower());
}

// Straight quotes appear both here and in IsClosing, as the character alone does not tell which
// side it is on.
bool IsOpening(QChar c) { return QString("(\"'[{").contains(c) || c == QChar(0x201C) || c == QChar(0x2018); }
bool IsClosing(QChar c) { return QString(")\"']}").contains(c) || c == QChar(0x201D) || c == QChar(0x2019); }

// Whether a word after Prefix (the text before it on its line) starts a sentence.
bool StartsSentence(QString prefix) {
  while (!prefix.isEmpty() && IsOpening(prefix.back())) prefix.chop(1);
  if (prefix.trimmed().isEmpty()) return true;
  if (!prefix.back().isSpace()) return false;
  while (!prefix.isEmpty() && prefix.back().isSpace()) prefix.chop(1);
  while (!prefix.isEmpty() && IsClosing(prefix.back())) prefix.chop(1);
  if (prefix.isEmpty()) return false;
  const QChar last = prefix.back();
  if (last == u'!' || last == u'?') return true;
  if (last != u'.') return false;
  prefix.chop(1);
  if (prefix.endsWith(u'.')) return true;  // an ellipsis
  // Takes the token in front of the full stop, without an opening bracket or quote: "(approx. "
  // gives "approx", an abbreviation, so the sentence goes on; "It works. " gives "works", so a new
  // one starts.
  int start = static_cast<int>(prefix.size());
  while (start > 0 && !prefix[start - 1].isSpace() && !IsOpening(prefix[start - 1])) --start;
  return !IsAbbreviation(prefix.mid(start));
}

// Carries the typed capitals over to the replacement: "ALOT" gives "A LOT" and "Alot" gives "A
// lot". A single capital letter is not read as all capitals, so only the first letter of its
// replacement is raised.
QString MatchCase(const QString& typed, const QString& replacement) {
  if (typed.size() > 1 && HasLetter(typed) && AllLettersUpper(typed)) return replacement.toUpper();
  if (!typed.isEmpty() && typed[0].isUpper() && !replacement.isEmpty())
    return replacement.left(1).toUpper() + replacement.mid(1);
  return replacement;
}

// Whether Path names (or links to) a regular file: never a FIFO, a device or a folder, which
// would block the start or feed the checker endless bytes.
bool IsRegularFile(const std::string& path) {
  // stat follows links, so a link to a regular file passes. A missing file gives false, just like
  // an unsuitable one.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads a regular file whole. The file is opened without blocking and checked again once open,
// so a FIFO put in its place between the two steps is refused, not waited on.
bool ReadRegularFile(const std::string& path, QByteArray& bytes, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = "it cannot be opened";
    return false;
  }
  struct stat st {};
  // fstat asks about the file already open, not about the path, so what is checked here is what
  // gets read below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = "it is not a regular file";
    return false;
  }
  QFile f;
  // If this open fails the descriptor still belongs to this function and is closed by hand. Once
  // it succeeds, AutoCloseHandle makes f close it on each way out.
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    why = "it cannot be read";
    return false;
  }
  bytes = f.readAll();
  // readAll returns whatever it got before an error, so its result alone does not show a failure.
  if (f.error() != QFileDevice::NoError) {
    why = "it cannot be read";
    return false;
  }
  return true;
}

// Writes the program's own copy of a dictionary file over Path, in one step so that an
// interrupted write never leaves a half file to be loaded next time.
void WriteFromResource(const QString& resource, const std::string& path) {
  QFile in(resource);
  if (!in.open(QIODevice::ReadOnly))
    throw ESpellingError("The program's copy of the spelling dictionary " + FromQ(resource) + " is missing");
  const QByteArray bytes = in.readAll();
  // Whatever stands in the file's place (a FIFO, a device node, a link) is removed, never
  // written through: the new file is ours alone.
  struct stat st {};
  // lstat looks at a link itself, not at its target. A regular file stays until QSaveFile replaces
  // it, and a folder is left alone, which makes the save below fail and throw.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
  QSaveFile out(ToQ(path));
  // commit runs only after a complete write. If an earlier step fails, QSaveFile discards its
  // temporary file and the old one stays as it was.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw ESpellingError("The spelling dictionary \"" + path + "\" could not be written: " + FromQ(out.errorString()));
}

// An empty path stays empty; adding a slash would turn it into the root folder.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// The caller's busy indicator, on while a dictionary file of a few megabytes is written.
class TBusy {
 public:
  explicit TBusy(const std::function<void(bool)>& hook) : fHook(hook) {
    if (fHook) fHook(true);
  }
  // Runs during an exception too, so a failed WriteFromResource cannot leave the indicator on.
  ~TBusy() {
    if (fHook) fHook(false);
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  // A reference, not a copy: the hook must outlive this object. The callers pass the checker's own
  // OnBusy member.
  const std::function<void(bool)>& fHook;
};

}  // namespace

// ---- The checker ---------------------------------------------------------------------------

std::vector<TAutoCorrectEntry> TAutoCorrectOptions::DefaultReplacements() {
  // Used until the settings hold a list of their own. AutoCorrection compares From without regard
  // to case, so one lower-case entry also serves "Teh" and "TEH".
  return {{"(c)", "\u00A9"},          {"(r)", "\u00AE"},          {"(tm)", "\u2122"},
          {"accomodate", "accommodate"}, {"acheive", "achieve"},  {"adn", "and"},
          {"alot", "a lot"},          {"beacuse", "because"},     {"becuase", "because"},
          {"beleive", "believe"},     {"definately", "definitely"}, {"doesnt", "doesn't"},
          {"dont", "don't"},          {"existance", "existence"}, {"freind", "friend"},
          {"goverment", "government"}, {"hte", "the"},             {"i", "I"},
          {"independant", "independent"}, {"isnt", "isn't"},      {"maintainance", "maintenance"},
          {"neccessary", "necessary"}, {"occured", "occurred"},   {"occurence", "occurrence"},
          {"recieve", "receive"},     {"recieved", "received"},   {"recomend", "recommend"},
          {"seperate", "separate"},   {"taht", "that"},           {"teh", "the"},
          {"thier", "their"},         {"tommorow", "tomorrow"},   {"untill", "until"},
          {"wasnt", "wasn't"},        {"wich", "which"},          {"wierd", "weird"},
          {"wont", "won't"},          {"yuor", "your"}};
}

TSpellChecker::TSpellChecker(QObject* Parent) : QObject(Parent) { LoadOptions(); }

// Defined here because the header only declares Hunspell, and destroying a unique_ptr needs the
// complete type.
TSpellChecker::~TSpellChecker() = default;

void TSpellChecker::LoadSpellingDictionaries(const std::string& DataPath) {
  // With an empty folder the file names would be relative and so resolve against the current
  // directory.
  if (DataPath.empty()) throw ESpellingError("The data folder for the spelling dictionaries is not known");
  const std::string folder = WithSlash(DataPath);
  const std::string dictionary = folder + kDictionaryFile;
  const std::string affix = folder + kAffixFile;
  // The data folder's copy, else the program's own written there; never the current directory,
  // where anyone able to drop a file would choose the words the checker accepts.
  // A file that is missing, or is no regular file, is replaced by the program's copy.
  const bool wroteDictionary = !IsRegularFile(dictionary);
  if (wroteDictionary) {
    TBusy busy(OnBusy);
    WriteFromResource(QStringLiteral(":/dictionaries/en_GB.dic"), dictionary);
  }
  const bool wroteAffix = !IsRegularFile(affix);
  if (wroteAffix) {
    TBusy busy(OnBusy);
    WriteFromResource(QStringLiteral(":/dictionaries/en_GB.aff"), affix);
  }
  bool loaded = false;
  try {
    LoadDictionary(affix, dictionary);
    // Hunspell's constructor reports no failure, so a word that any English dictionary holds
    // serves as the test of whether the files were usable.
    loaded = HunspellSpell(QStringLiteral("the"));
  } catch (const ESpellingError&) {
    // An encoding we cannot convert, a file that cannot be read: as damaged as one without words.
  }
  // Nothing is gained by rewriting two files that were both written a moment ago. Otherwise both
  // are replaced, because the flags in the .dic file refer to rules in the .aff file and the two
  // must match.
  if (!loaded && !(wroteDictionary && wroteAffix)) {
    // A damaged copy in the data folder: put ours back rather than check nothing.
    TBusy busy(OnBusy);
    WriteFromResource(QStringLiteral(":/dictionaries/en_GB.dic"), dictionary);
    WriteFromResource(QStringLiteral(":/dictionaries/en_GB.aff"), affix);
    LoadDictionary(affix, dictionary);
  }
  // A dictionary that still does not know the word is dropped, so Loaded() turns false and words
  // are accepted rather than all being marked wrong.
  if (!HunspellSpell(QStringLiteral("the"))) {
    fHunspell.reset();
    throw ESpellingError("The spelling dictionary \"" + dictionary + "\" could not be loaded");
  }
  // Until a first load gets this far the path is empty, and SaveUserDictionary refuses to write.
  fUserDictionaryPath = folder + kUserDictionaryFile;
  LoadUserDictionary();
  emit SpellingChanged();
}

void TSpellChecker::LoadDictionary(const std::string& AffixPath, const std::string& DictionaryPath) {
  // Both go before anything can throw, so a failed load does not leave the previous dictionary in
  // use. Whenever fHunspell is set, fCodec is set too; the other methods test only fHunspell and
  // rely on this.
  fHunspell.reset();
  fCodec.reset();
  // Hunspell opens the files itself, blocking: only regular files reach it.
  for (const std::string& path : {AffixPath, DictionaryPath}) {
    // The contents are not used; reading them proves that the file can be read before Hunspell
    // opens it.
    QByteArray ignored;
    std::string why;
    if (!IsRegularFile(path) || !ReadRegularFile(path, ignored, why))
      throw ESpellingError("The spelling dictionary \"" + path + "\" could not be read: " +
                           (why.empty() ? std::string("it is not a regular file") : why));
  }
  auto hunspell = std::make_unique<Hunspell>(AffixPath.c_str(), DictionaryPath.c_str());
  // Made while the new Hunspell object is still a local: if the codec throws, fHunspell stays
  // null.
  fCodec = std::make_unique<TDictionaryCodec>(hunspell->get_dict_encoding());
  fHunspell = std::move(hunspell);
  fAffixPath = AffixPath;
  fDictionaryPath = DictionaryPath;
}

std::string TSpellChecker::DictionaryEncoding() const { return fCodec ? fCodec->Encoding : std::string(); }

void TSpellChecker::LoadUserDictionary() {
  fUserWords.clear();
  fUserDictionaryReadable = true;
  fUserDictionaryProblem.clear();
  struct stat st {};
  // No file yet is the normal first start: the list is empty, the readable flag stays true, and
  // the first added word creates the file. Other errors go on to ReadRegularFile, which supplies
  // the reason.
  if (::lstat(fUserDictionaryPath.c_str(), &st) != 0 && errno == ENOENT) return;
  QByteArray bytes;
  std::string why;
  if (!ReadRegularFile(fUserDictionaryPath, bytes, why)) {
    // Left as it is: writing our (empty) list over it would lose the user's words, or write
    // into whatever stands there.
    fUserDictionaryReadable = false;
    fUserDictionaryProblem = "The user dictionary \"" + fUserDictionaryPath + "\" was not loaded because " + why +
                             ". Words added to the dictionary are kept for this session only.";
    return;
  }
  // The list keeps each word even when it cannot be converted to the dictionary's encoding; such a
  // word is just not given to Hunspell.
  fUserWords = UserDictionaryWords(bytes);
  for (const std::string& word : fUserWords)
    if (auto d = fCodec->ToDictionary(FromQ(Normalised(ToQ(word))))) fHunspell->add(*d);
}

std::vector<std::string> UserDictionaryWords(const QByteArray& Bytes) {
  QByteArray bytes = Bytes;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  const QString text = QString::fromUtf8(bytes);
  std::vector<std::string> words;
  // The set finds repeats while the vector keeps the file's order. Comparison is exact, so
  // "Polish" and "polish" are two words. trimmed() also removes the "\r" of Windows line ends.
  std::set<QString> seen;
  for (const QString& line : text.split(u'\n')) {
    QString word = line.trimmed();
    // A byte order mark left at the front of a word (a second one, or one pasted in) is
    // invisible and never part of it; kept, the word would lose it when the file is read again.
    while (word.startsWith(QChar(0xFEFF))) word = word.mid(1).trimmed();
    if (word.isEmpty() || !seen.insert(word).second) continue;
    words.push_back(FromQ(word));
  }
  return words;
}

// UserDictionaryWords reads this back, so a word must not contain a newline or it would return as
// two.
QByteArray UserDictionaryBytes(const std::vector<std::string>& Words) {
  QByteArray bytes;
  for (const std::string& w : Words) bytes.append(w.data(), static_cast<qsizetype>(w.size())).append('\n');
  return bytes;
}

bool TSpellChecker::SaveUserDictionary(std::string* ErrorText) const {
  auto fail = [&](const std::string& why) {
    if (ErrorText) *ErrorText = why;
    return false;
  };
  if (fUserDictionaryPath.empty()) return fail("No spelling dictionary is loaded");
  // Refuses when the last load could not read the file, or when something other than a regular
  // file stands there now. A file that is merely missing passes and is created.
  if (!fUserDictionaryReadable || (!IsRegularFile(fUserDictionaryPath) && QFileInfo::exists(ToQ(fUserDictionaryPath))))
    return fail("The user dictionary \"" + fUserDictionaryPath + "\" could not be read, so it is left unchanged");
  const QByteArray bytes = UserDictionaryBytes(fUserWords);
  QSaveFile out(ToQ(fUserDictionaryPath));
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    return fail("The user dictionary \"" + fUserDictionaryPath + "\" could not be written: " +
                FromQ(out.errorString()));
  return true;
}

bool TSpellChecker::HunspellSpell(const QString& Word) const {
  // With no dictionary there is nothing to judge by, so nothing gets reported as wrong.
  if (!fHunspell) return true;
  const QString w = Normalised(Word);
  // Matched with exact case: ignoring "foo" does not accept "Foo".
  if (fIgnoredWords.count(w)) return true;
  const auto d = fCodec->ToDictionary(FromQ(w));
  // A word that the dictionary's encoding cannot express counts as misspelt.
  return d && fHunspell->spell(*d);
}

bool TSpellChecker::IsCorrect(const std::string& Word) const { return HunspellSpell(ToQ(Word)); }

std::vector<std::string> TSpellChecker::Suggest(const std::string& Word) const {
  std::vector<std::string> out;
  if (!fHunspell) return out;
  const auto d = fCodec->ToDictionary(FromQ(Normalised(ToQ(Word))));
  if (!d) return out;
  for (const std::string& s : fHunspell->suggest(*d)) out.push_back(fCodec->FromDictionary(s));
  return out;
}

bool TSpellChecker::AddToUserDictionary(const std::string& Word, std::string* ErrorText) {
  const QString w = ToQ(Word).trimmed();
  if (w.isEmpty() || std::any_of(w.begin(), w.end(), [](QChar c) { return c.isSpace(); })) {
    if (ErrorText) *ErrorText = "\"" + Word + "\" is not a single word";
    return false;
  }
  const std::string word = FromQ(w);
  // A word already in the list is not added twice, but the file is still saved below, so adding it
  // again retries a write that failed earlier.
  if (std::find(fUserWords.begin(), fUserWords.end(), word) == fUserWords.end()) {
    fUserWords.push_back(word);
    if (fHunspell)
      if (auto d = fCodec->ToDictionary(FromQ(Normalised(w)))) fHunspell->add(*d);
  }
  const bool saved = SaveUserDictionary(ErrorText);
  emit SpellingChanged();
  return saved;
}

bool TSpellChecker::SetUserWords(const std::vector<std::string>& Words, std::string* ErrorText) {
  // In both of these states SaveUserDictionary is certain to refuse; it is called for its error
  // message, and nothing changes.
  if (!fUserDictionaryReadable || fUserDictionaryPath.empty()) return SaveUserDictionary(ErrorText);
  std::vector<std::string> words;
  for (const std::string& raw : Words) {
    const std::string w = FromQ(ToQ(raw).trimmed());
    if (!w.empty() && std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
  }
  // SaveUserDictionary writes fUserWords, so the list is swapped before saving and put back on
  // failure. Hunspell is touched only after the file is written, which keeps list, file and
  // checker in step.
  const std::vector<std::string> old = fUserWords;
  fUserWords = words;
  if (!SaveUserDictionary(ErrorText)) {
    fUserWords = old;
    return false;
  }
  if (fHunspell) {
    // All the old words are removed before the new ones are added. Going from "cat, dog" to "dog,
    // emu" in the other order would take "dog" out again.
    for (const std::string& w : old)
      if (auto d = fCodec->ToDictionary(FromQ(Normalised(ToQ(w))))) fHunspell->remove(*d);
    for (const std::string& w : fUserWords)
      if (auto d = fCodec->ToDictionary(FromQ(Normalised(ToQ(w))))) fHunspell->add(*d);
  }
  emit SpellingChanged();
  return true;
}

void TSpellChecker::IgnoreAll(const std::string& Word) {
  // Stored in the normalised form HunspellSpell looks up. These words are held apart from the
  // Hunspell object, so reloading the dictionaries does not lose them.
  fIgnoredWords.insert(Normalised(ToQ(Word)));
  emit SpellingChanged();
}

// ---- Options -------------------------------------------------------------------------------

void TSpellChecker::LoadOptions() {
  QSettings s("Tembra", "Orvex Report");
  s.beginGroup("Spelling");
  // A fresh object supplies the fallback for each key, so a setting that was never saved takes the
  // default given in the header.
  TSpellingOptions so;
  so.CheckAsYouType = s.value("CheckAsYouType", so.CheckAsYouType).toBool();
  so.IgnoreUpperCase = s.value("IgnoreUpperCase", so.IgnoreUpperCase).toBool();
  so.IgnoreWordsWithNumbers = s.value("IgnoreWordsWithNumbers", so.IgnoreWordsWithNumbers).toBool();
  so.IgnoreInternetAddresses = s.value("IgnoreInternetAddresses", so.IgnoreInternetAddresses).toBool();
  TAutoCorrectOptions ao;
  ao.AutoCorrect = s.value("AutoCorrect", ao.AutoCorrect).toBool();
  ao.CorrectTwoInitialCapitals = s.value("CorrectTwoInitialCapitals", ao.CorrectTwoInitialCapitals).toBool();
  ao.CapitalizeFirstLetter = s.value("CapitalizeFirstLetter", ao.CapitalizeFirstLetter).toBool();
  ao.CapitalizeDayNames = s.value("CapitalizeDayNames", ao.CapitalizeDayNames).toBool();
  ao.CorrectCapsLock = s.value("CorrectCapsLock", ao.CorrectCapsLock).toBool();
  ao.ReplaceTextAsYouType = s.value("ReplaceTextAsYouType", ao.ReplaceTextAsYouType).toBool();
  // The size key tells a saved list from one never saved. A table the user has emptied is stored
  // with size 0 and stays empty instead of bringing the defaults back.
  if (s.contains("Replacements/size")) {
    ao.Replacements.clear();
    const int n = s.beginReadArray("Replacements");
    for (int i = 0; i < n; ++i) {
      s.setArrayIndex(i);
      TAutoCorrectEntry e{FromQ(s.value("From").toString()), FromQ(s.value("To").toString())};
      if (!e.From.empty()) ao.Replacements.push_back(e);
    }
    s.endArray();
  }
  s.endGroup();
  fSpellingOptions = so;
  fAutoCorrectOptions = ao;
}

void TSpellChecker::SaveOptions() const {
  QSettings s("Tembra", "Orvex Report");
  s.beginGroup("Spelling");
  const TSpellingOptions& so = fSpellingOptions;
  s.setValue("CheckAsYouType", so.CheckAsYouType);
  s.setValue("IgnoreUpperCase", so.IgnoreUpperCase);
  s.setValue("IgnoreWordsWithNumbers", so.IgnoreWordsWithNumbers);
  s.setValue("IgnoreInternetAddresses", so.IgnoreInternetAddresses);
  const TAutoCorrectOptions& ao = fAutoCorrectOptions;
  s.setValue("AutoCorrect", ao.AutoCorrect);
  s.setValue("CorrectTwoInitialCapitals", ao.CorrectTwoInitialCapitals);
  s.setValue("CapitalizeFirstLetter", ao.CapitalizeFirstLetter);
  s.setValue("CapitalizeDayNames", ao.CapitalizeDayNames);
  s.setValue("CorrectCapsLock", ao.CorrectCapsLock);
  s.setValue("ReplaceTextAsYouType", ao.ReplaceTextAsYouType);
  // Without this, saving three entries over five would leave the last two behind in the settings.
  s.remove("Replacements");
  s.beginWriteArray("Replacements", static_cast<int>(ao.Replacements.size()));
  for (size_t i = 0; i < ao.Replacements.size(); ++i) {
    s.setArrayIndex(static_cast<int>(i));
    s.setValue("From", ToQ(ao.Replacements[i].From));
    s.setValue("To", ToQ(ao.Replacements[i].To));
  }
  s.endArray();
  s.endGroup();
  s.sync();
}

void TSpellChecker::SetSpellingOptions(const TSpellingOptions& Options) {
  fSpellingOptions = Options;
  SaveOptions();
  emit SpellingChanged();
}

void TSpellChecker::SetAutoCorrectOptions(const TAutoCorrectOptions& Options) {
  fAutoCorrectOptions = Options;
  // No SpellingChanged here: MisspeltWords does not read these options, so the underlining stays
  // valid.
  SaveOptions();
}

// ---- Text ----------------------------------------------------------------------------------

std::vector<TTextRange> TSpellChecker::MisspeltWords(const QString& Text) const {
  std::vector<TTextRange> out;
  if (!fHunspell) return out;
  const TSpellingOptions& o = fSpellingOptions;
  ForEachWord(Text, o.IgnoreInternetAddresses, [&](TTextRange r) {
    const QString word = Text.mid(r.Start, r.Length);
    if (!HasLetter(word)) return;
    if (o.IgnoreWordsWithNumbers && HasDigit(word)) return;
    if (o.IgnoreUpperCase && AllLettersUpper(word)) return;
    if (HunspellSpell(word)) return;
    if (!word.contains(u'-')) {
      out.push_back(r);
      return;
    }
    // A compound is right when each of its parts is; otherwise the wrong parts are marked.
    int partStart = 0;
    // Runs one step past the last character so that the final part is handled too. In "well-knwon"
    // the part "well" passes at i = 4, partStart becomes 5, and at i = 10 "knwon" is marked as
    // {r.Start + 5, 5}.
    for (int i = 0; i <= word.size(); ++i) {
      if (i < word.size() && word[i] != u'-') continue;
      const QString part = word.mid(partStart, i - partStart);
      // The capitals test is repeated for each part because "NATO-leed" as a whole is not in
      // capitals; only "leed" is marked.
      if (HasLetter(part) && !HunspellSpell(part) && !(o.IgnoreUpperCase && AllLettersUpper(part)))
        out.push_back({r.Start + partStart, i - partStart});
      partStart = i + 1;
    }
  });
  return out;
}

std::optional<TTextRange> TSpellChecker::MisspeltWordAt(const QString& Text, int Position) const {
  // At least one character separates two ranges, so a position fits at most one. For "teh cat",
  // positions 0 to 3 find "teh" and 4 finds nothing.
  for (const TTextRange& r : MisspeltWords(Text))
    if (Position >= r.Start && Position <= r.Start + r.Length) return r;
  return std::nullopt;
}

std::optional<TAutoCorrection> TSpellChecker::AutoCorrection(const QString& Before) const {
  const TAutoCorrectOptions& o = fAutoCorrectOptions;
  if (!o.AutoCorrect || Before.isEmpty() || Before.back().isSpace()) return std::nullopt;
  const int end = static_cast<int>(Before.size());
  int chunkStart = end;
  while (chunkStart > 0 && !Before[chunkStart - 1].isSpace()) --chunkStart;
  int wordStart = end;
  // Walks back over the last word, taking an apostrophe only between two letters or digits.
  // Hyphens stop it, unlike in ForEachWord, so "well-teh" leaves "teh" to correct. For "(\"teh"
  // chunkStart is 0 and wordStart is 2.
  while (wordStart > chunkStart &&
         (IsLetterLike(Before[wordStart - 1]) ||
          (IsApostrophe(Before[wordStart - 1]) && wordStart < end && wordStart - 1 > chunkStart &&
           IsLetterLike(Before[wordStart - 2]))))
    --wordStart;

  // The first matching entry wins. Text typed exactly as From gets To unchanged, so an entry can
  // set its own capitals; otherwise MatchCase adapts it.
  auto lookUp = [&](const QString& typed) -> std::optional<QString> {
    for (const TAutoCorrectEntry& e : o.Replacements)
      if (ToQ(e.From).compare(typed, Qt::CaseInsensitive) == 0)
        return ToQ(e.From) == typed ? ToQ(e.To) : MatchCase(typed, ToQ(e.To));
    return std::nullopt;
  };

  // Has to come before the check for an empty word: "(c)" ends in a bracket, so wordStart equals
  // end and it would never be looked up.
  if (o.ReplaceTextAsYouType && chunkStart < wordStart) {
    // Entries made of more than letters ("(c)") match the whole run of non-blanks.
    if (auto to = lookUp(Before.mid(chunkStart))) return TAutoCorrection{{chunkStart, end - chunkStart}, *to};
  }
  if (wordStart == end) return std::nullopt;
  const QString word = Before.mid(wordStart);
  QString result = word;
  // A replacement from the table skips the two capitals rules, but the day name and sentence rules
  // still apply: "teh" at the start of a line becomes "the" and then "The".
  bool replaced = false;
  if (o.ReplaceTextAsYouType)
    if (auto to = lookUp(word)) {
      result = *to;
      replaced = true;
    }
  if (!replaced && HasLetter(word) && !HasDigit(word)) {
    // fHunspell is tested separately because HunspellSpell says true when no dictionary is loaded,
    // which would switch both capitals rules off.
    const bool rightAsTyped = fHunspell && HunspellSpell(word);
    // Turns "THe" into "The". The test for a lone "s" keeps plurals such as "PCs", and a word the
    // dictionary accepts is left as typed.
    if (o.CorrectTwoInitialCapitals && word.size() >= 3 && word[0].isUpper() && word[1].isUpper() &&
        std::all_of(word.begin() + 2, word.end(), [](QChar c) { return c.isLower() || IsApostrophe(c); }) &&
        word.mid(2) != QLatin1String("s") && !rightAsTyped)
      result = word.left(1) + word.mid(1).toLower();
    else if (o.CorrectCapsLock && word.size() >= 3 && word[0].isLower() &&
             std::all_of(word.begin() + 1, word.end(), [](QChar c) { return c.isUpper() || IsApostrophe(c); }) &&
             !rightAsTyped)
      result = word.left(1).toUpper() + word.mid(1).toLower();
  }
  if (o.CapitalizeDayNames && !result.isEmpty() && result[0].isLower()) {
    static const QStringList kDays = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    if (kDays.contains(result)) result[0] = result[0].toUpper();
  }
  // Words with digits, such as "x86", keep their small letter.
  if (o.CapitalizeFirstLetter && !result.isEmpty() && result[0].isLower() && !HasDigit(result) &&
      StartsSentence(Before.left(wordStart)))
    result[0] = result[0].toUpper();
  // An unchanged word gives no correction, so the caller has no edit to make.
  if (result == word) return std::nullopt;
  return TAutoCorrection{{wordStart, end - wordStart}, result};
}

bool IsSingleWord(const QString& Text) {
  // Nothing is trimmed here, so " cat" is refused, whereas AddToUserDictionary would trim and
  // accept it.
  return !Text.isEmpty() && std::none_of(Text.begin(), Text.end(), [](QChar c) { return c.isSpace(); });
}
