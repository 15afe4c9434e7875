/*
 * Hangs one helper object on each text widget as its child, so that the widget's destruction also
 * ends the help. The helper follows text and cursor signals to refresh the underlines, and filters
 * events so that it sees a key or a menu request before the widget does. A word that ends where a
 * character was just typed stays unmarked until the cursor moves off. The attacher lends the
 * helpers its checker and builds their menus; they hold it weakly, and without it they let events
 * through untouched.
 */
#include "cls_SpellingAttacher.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>
#include <memory>

#include "cls_QtText.h"
#include "cls_SpellChecker.h"
#include "iface_MessageService.h"

namespace {

// Both kinds of helper take this object name, and IsAttached looks for it to refuse a second
// helper.
const char* const kAttachmentName = "TSpellingAttachment";
constexpr size_t kMaxSuggestions = 8;

// True for a key that ends a word: "," or a space does, "a" does not. Shortcuts are ruled out
// first, so Ctrl+Enter corrects nothing; Shift is let through because "!" or ")" may need it.
bool IsAutoCorrectTrigger(const QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return true;
  const QString t = e->text();
  if (t.size() != 1) return false;
  return t[0].isSpace() || QString(".,;:!?)]}\"").contains(t[0]);
}

QTextCharFormat MisspeltFormat() {
  QTextCharFormat f;
  f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  f.setUnderlineColor(Qt::red);
  return f;
}

// Underlines the misspelt words of a text document, except the word being typed: that one is
// judged when the cursor leaves it.
class TSpellingHighlighter : public QSyntaxHighlighter {
 public:
  // The null parent leaves the highlighter without a document, so that the caller can connect
  // OnContentsChange before setDocument connects the base class's handler.
  explicit TSpellingHighlighter(TSpellingAttacher* attacher)
      : QSyntaxHighlighter(static_cast<QObject*>(nullptr)), fAttacher(attacher) {}

  // One character added and none removed counts as typing: a "t" inserted at 4 gives 5, the
  // position just after it. A paste or a deletion gives -1, so its words are judged at once.
  void OnContentsChange(int position, int removed, int added) {
    fTypingPos = (removed == 0 && added == 1) ? position + 1 : -1;
  }
  // The cursor move caused by the typing itself lands on fTypingPos and is ignored. A later move
  // clears the position before rehighlighting, since highlightBlock would otherwise skip the same
  // word again.
  void OnCursorMoved(int cursorPos) {
    if (fTypingPos < 0 || cursorPos == fTypingPos || !document()) return;
    const QTextBlock block = document()->findBlock(fTypingPos);
    fTypingPos = -1;
    if (block.isValid()) rehighlightBlock(block);
  }

 protected:
  // The base class starts each block with no formats, so an early return here also removes
  // underlines drawn before, as when the option is switched off.
  void highlightBlock(const QString& text) override {
    if (!fAttacher) return;
    const TSpellChecker& checker = fAttacher->Checker();
    if (!checker.SpellingOptions().CheckAsYouType) return;
    const int blockPos = currentBlock().position();
    const QTextCharFormat format = MisspeltFormat();
    for (const TTextRange& r : checker.MisspeltWords(text)) {
      // Ranges count from the start of the block and fTypingPos from the start of the document. In
      // a block at 20, a word with Start 4 and Length 3 ends at 27 and is skipped while fTypingPos
      // is 27; a space typed after it makes that 28, and the word is judged.
      if (fTypingPos >= 0 && blockPos + r.Start + r.Length == fTypingPos) continue;
      setFormat(r.Start, r.Length, format);
    }
  }

 private:
  // Weak, because the highlighter belongs to the document and can outlive the attacher.
  QPointer<TSpellingAttacher> fAttacher;
  // Document position just after the last typed character, or -1 when no word is being typed.
  int fTypingPos = -1;
};

// What a text edit needs of the checker: check-as-you-type, the context menu, auto-correct.
template <typename TEdit>
class TTextEditSpelling : public QObject {
 public:
  TTextEditSpelling(TSpellingAttacher* attacher, TEdit* editor)
      : QObject(editor), fAttacher(attacher), fEditor(editor) {
    setObjectName(kAttachmentName);
    QTextDocument* doc = editor->document();
    auto* highlighter = new TSpellingHighlighter(attacher);
    // Connected before the highlighter's own handler, so it knows a change is typing first.
    connect(doc, &QTextDocument::contentsChange, highlighter, &TSpellingHighlighter::OnContentsChange);
    // The document owns the highlighter, so fHighlighter is a weak pointer that turns null if the
    // document goes before the editor.
    highlighter->setParent(doc);
    highlighter->setDocument(doc);
    fHighlighter = highlighter;
    connect(editor, &TEdit::cursorPositionChanged, this, [this] {
      if (fHighlighter) fHighlighter->OnCursorMoved(fEditor->textCursor().position());
    });
    // A change in the checker can alter the verdict on words anywhere, so the whole document is
    // judged again.
    connect(&attacher->Checker(), &TSpellChecker::SpellingChanged, this, [this] {
      if (fHighlighter) fHighlighter->rehighlight();
    });
    // Key presses reach the editor itself, while mouse context menu requests arrive at its
    // viewport, so both are filtered.
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    highlighter->rehighlight();
  }

 protected:
  // A key press is passed on after the correction, so the editor still inserts the character. A
  // context menu request is consumed, or the editor would open its own menu as well.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!fAttacher) return false;
    if (event->type() == QEvent::KeyPress && watched == fEditor) {
      AutoCorrect(static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::ContextMenu) {
      auto* e = static_cast<QContextMenuEvent*>(event);
      // CreateContextMenu wants viewport coordinates. An event sent to the viewport has them
      // already; one sent to the editor is mapped, and a request from the keyboard uses the text
      // cursor's place, so it offers the word there.
      QPoint pos = e->pos();
      if (watched == fEditor)
        pos = e->reason() == QContextMenuEvent::Keyboard ? fEditor->cursorRect().center()
                                                         : fEditor->viewport()->mapFrom(fEditor, e->pos());
      std::unique_ptr<QMenu> menu(fAttacher->CreateContextMenu(fEditor, pos));
      if (menu) menu->exec(e->globalPos());
      return true;
    }
    return false;
  }

 private:
  // Runs before the key reaches the editor, so the text left of the cursor still ends with the
  // word just finished.
  void AutoCorrect(QKeyEvent* e) {
    if (fEditor->isReadOnly() || !IsAutoCorrectTrigger(e)) return;
    QTextCursor cursor = fEditor->textCursor();
    if (cursor.hasSelection()) return;
    const QTextBlock block = cursor.block();
    const auto fix = fAttacher->Checker().AutoCorrection(block.text().left(cursor.positionInBlock()));
    if (!fix) return;
    QTextCursor edit(fEditor->document());
    // The fix counts from the start of the block: in a block at 100, a range of 5 with length 3
    // selects 105 to 108. A cursor of its own does the edit, so the user's cursor is never given a
    // selection.
    edit.setPosition(block.position() + fix->Range.Start);
    edit.setPosition(block.position() + fix->Range.Start + fix->Range.Length, QTextCursor::KeepAnchor);
    edit.insertText(fix->Text);
  }

  QPointer<TSpellingAttacher> fAttacher;
  // A plain pointer is enough, as this object is the editor's child.
  TEdit* fEditor;
  QPointer<TSpellingHighlighter> fHighlighter;
};

// A line edit has no document to highlight; its misspelt words are underlined through the
// formats of its input-method area, which it draws over its text.
class TLineEditSpelling : public QObject {
 public:
  TLineEditSpelling(TSpellingAttacher* attacher, QLineEdit* editor)
      : QObject(editor), fAttacher(attacher), fEditor(editor) {
    setObjectName(kAttachmentName);
    // Taken before the signals are connected, so that the first typed character is seen as growth
    // by one.
    fLastLength = static_cast<int>(editor->text().size());
    connect(editor, &QLineEdit::textChanged, this, [this](const QString& text) {
      const int length = static_cast<int>(text.size());
      // The signal does not say what changed, so growth by exactly one character stands for
      // typing. Going from 4 to 5 characters at the end of the text gives 5, the cursor's place
      // after the new one.
      fTypingPos = (length == fLastLength + 1) ? fEditor->cursorPosition() : -1;
      fLastLength = length;
      Underline();
    });
    // As in the highlighter, the typing position is cleared before Underline runs, because
    // Underline skips the word that ends there.
    connect(editor, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
      if (fTypingPos >= 0 && now != fTypingPos) {
        fTypingPos = -1;
        Underline();
      }
    });
    connect(&attacher->Checker(), &TSpellChecker::SpellingChanged, this, [this] { Underline(); });
    editor->installEventFilter(this);
    Underline();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!fAttacher || watched != fEditor) return false;
    if (event->type() == QEvent::KeyPress) {
      AutoCorrect(static_cast<QKeyEvent*>(event));
    } else if (event->type() == QEvent::ContextMenu) {
      auto* e = static_cast<QContextMenuEvent*>(event);
      std::unique_ptr<QMenu> menu(fAttacher->CreateContextMenu(fEditor, e->pos()));
      if (menu) menu->exec(e->globalPos());
      return true;
    }
    return false;
  }

 private:
  // Gates both underlining and auto-correct. The echo mode test keeps the text of password fields
  // away from the checker.
  bool Checked() const {
    return fAttacher && fAttacher->Checker().Loaded() && !fEditor->isReadOnly() &&
           fEditor->echoMode() == QLineEdit::Normal;
  }

  // Sends the complete set of underlines each time, since the new formats replace the old ones.
  // fApplying stops a signal raised during the send from starting another round.
  void Underline() {
    if (fApplying || fEditor->isReadOnly()) return;  // a read-only line edit takes no formats
    std::vector<TTextRange> ranges;
    if (Checked() && fAttacher->Checker().SpellingOptions().CheckAsYouType)
      for (const TTextRange& r : fAttacher->Checker().MisspeltWords(fEditor->text()))
        if (!(fTypingPos >= 0 && r.Start + r.Length == fTypingPos)) ranges.push_back(r);
    // With no ranges now but some shown before, the event must still go out: its empty attribute
    // list is what clears the old underlines.
    if (ranges.empty() && fShown.empty()) return;
    QList<QInputMethodEvent::Attribute> attributes;
    const int cursor = fEditor->cursorPosition();
    const QTextCharFormat format = MisspeltFormat();
    // Input-method formats count from the cursor, so a word at 2 with the cursor at 9 starts at
    // -7.
    for (const TTextRange& r : ranges)
      attributes.append({QInputMethodEvent::TextFormat, r.Start - cursor, r.Length, QVariant(QTextFormat(format))});
    QInputMethodEvent event(QString(), attributes);
    fApplying = true;
    QCoreApplication::sendEvent(fEditor, &event);
    fApplying = false;
    fShown = ranges;
  }

  // A line edit is one run of text, so the range is used without an offset. Inserting over the
  // selection replaces the word and leaves the cursor behind the new text, ready for the key that
  // follows.
  void AutoCorrect(QKeyEvent* e) {
    if (!Checked() || !IsAutoCorrectTrigger(e) || fEditor->hasSelectedText()) return;
    const int cursor = fEditor->cursorPosition();
    const auto fix = fAttacher->Checker().AutoCorrection(fEditor->text().left(cursor));
    if (!fix) return;
    fEditor->setSelection(fix->Range.Start, fix->Range.Length);
    fEditor->insert(fix->Text);
  }

  QPointer<TSpellingAttacher> fAttacher;
  QLineEdit* fEditor;
  int fTypingPos = -1;
  int fLastLength = 0;
  bool fApplying = false;
  // Ranges sent last; Underline only asks whether there were some.
  std::vector<TTextRange> fShown;
};

// Looks at direct children only, so a helper on an editor nested inside this one does not count.
bool IsAttached(QObject* Editor) {
  return Editor->findChild<QObject*>(kAttachmentName, Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace

TSpellingAttacher::TSpellingAttacher(TSpellChecker& Checker, IMessageService& Messages, QObject* Parent)
    : QObject(Parent), fChecker(Checker), fMessages(Messages) {}

// Inserts everything before the action that was first at the start, so entries appear in the order
// they are added, above the standard ones. In an empty menu that action is null and Qt appends
// instead.
void TSpellingAttacher::AddMenuEntries(QMenu* Menu, const QString& Word, std::function<void(const QString&)> Replace) {
  QAction* first = Menu->actions().isEmpty() ? nullptr : Menu->actions().front();
  auto insert = [&](QAction* a) { Menu->insertAction(first, a); };
  const std::vector<std::string> suggestions = fChecker.Suggest(FromQ(Word));
  if (suggestions.empty()) {
    auto* none = new QAction(tr("(no spelling suggestions)"), Menu);
    none->setEnabled(false);
    insert(none);
  }
  // With 12 suggestions the first 8 are offered, in the checker's order.
  for (size_t i = 0; i < suggestions.size() && i < kMaxSuggestions; ++i) {
    auto* a = new QAction(ToQ(suggestions[i]), Menu);
    QFont bold = a->font();
    bold.setBold(true);
    a->setFont(bold);
    a->setObjectName("SpellingSuggestion");
    const QString text = a->text();
    connect(a, &QAction::triggered, Menu, [Replace, text] { Replace(text); });
    insert(a);
  }
  Menu->insertSeparator(first);
  // The caller owns the menu and may keep it longer than the attacher lives, so the actions check
  // this pointer before use.
  QPointer<TSpellingAttacher> self(this);
  const std::string word = FromQ(Word);
  auto* ignore = new QAction(tr("Ignore All"), Menu);
  ignore->setObjectName("SpellingIgnoreAll");
  connect(ignore, &QAction::triggered, Menu, [self, word] {
    if (self) self->fChecker.IgnoreAll(word);
  });
  insert(ignore);
  auto* add = new QAction(tr("Add to Dictionary"), Menu);
  add->setObjectName("SpellingAddToDictionary");
  connect(add, &QAction::triggered, Menu, [self, word] {
    if (!self) return;
    std::string error;
    if (!self->fChecker.AddToUserDictionary(word, &error))
      self->fMessages.ShowMessage(
          "The word is accepted until the program ends, but it could not be kept in the user dictionary:\n" + error,
          "Spelling", MB_OK | MB_ICONWARNING);
  });
  insert(add);
  if (first) Menu->insertSeparator(first);
}

// Returns the plain standard menu for a read-only editor, with checking switched off, or when no
// misspelt word is at Pos.
template <typename TEdit>
QMenu* TSpellingAttacher::TextEditMenu(TEdit* Editor, const QPoint& Pos) {
  // The standard menu takes document coordinates, but cursorForPosition below takes Pos as it is.
  // With the scroll bars at 0 and 300, (10, 20) becomes (10, 320).
  const QPoint contents = Pos + QPoint(Editor->horizontalScrollBar()->value(), Editor->verticalScrollBar()->value());
  QMenu* menu = Editor->createStandardContextMenu(contents);
  if (Editor->isReadOnly() || !fChecker.SpellingOptions().CheckAsYouType) return menu;
  const QTextCursor at = Editor->cursorForPosition(Pos);
  const QTextBlock block = at.block();
  const auto range = fChecker.MisspeltWordAt(block.text(), at.positionInBlock());
  if (!range) return menu;
  // The replacement keeps these numbers, not a cursor, so they describe the text as it stands when
  // the menu is built.
  const int start = block.position() + range->Start;
  const int length = range->Length;
  QPointer<TEdit> target(Editor);
  AddMenuEntries(menu, block.text().mid(range->Start, range->Length), [target, start, length](const QString& s) {
    if (!target) return;
    QTextCursor c(target->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    c.insertText(s);
  });
  return menu;
}

QMenu* TSpellingAttacher::CreateContextMenu(QTextEdit* Editor, const QPoint& Pos) { return TextEditMenu(Editor, Pos); }

QMenu* TSpellingAttacher::CreateContextMenu(QPlainTextEdit* Editor, const QPoint& Pos) {
  return TextEditMenu(Editor, Pos);
}

// Works like TextEditMenu, but in widget coordinates and without a block offset. A field that
// hides its text gets the standard menu only.
QMenu* TSpellingAttacher::CreateContextMenu(QLineEdit* Editor, const QPoint& Pos) {
  QMenu* menu = Editor->createStandardContextMenu();
  if (Editor->isReadOnly() || Editor->echoMode() != QLineEdit::Normal || !fChecker.SpellingOptions().CheckAsYouType)
    return menu;
  const QString text = Editor->text();
  const auto range = fChecker.MisspeltWordAt(text, Editor->cursorPositionAt(Pos));
  if (!range) return menu;
  QPointer<QLineEdit> target(Editor);
  const TTextRange r = *range;
  AddMenuEntries(menu, text.mid(r.Start, r.Length), [target, r](const QString& s) {
    if (!target) return;
    target->setSelection(r.Start, r.Length);
    target->insert(s);
  });
  return menu;
}

// The helper is not stored here because its constructor makes the editor its parent, which deletes
// it.
void TSpellingAttacher::Attach(QTextEdit* Editor) {
  if (!Editor || IsAttached(Editor)) return;
  new TTextEditSpelling<QTextEdit>(this, Editor);
}

void TSpellingAttacher::Attach(QPlainTextEdit* Editor) {
  if (!Editor || IsAttached(Editor)) return;
  new TTextEditSpelling<QPlainTextEdit>(this, Editor);
}

void TSpellingAttacher::Attach(QLineEdit* Editor) {
  if (!Editor || IsAttached(Editor)) return;
  new TLineEditSpelling(this, Editor);
}
