#pragma once
// Brings the spell checker to the text widgets: check-as-you-type underlining (a
// QSyntaxHighlighter on a text edit's document, the input-method formats of a line edit), the
// spelling context menu with suggestions, "Ignore All" and "Add to Dictionary", and auto-correct
// as the user types. The words and the rules are the checker's; this part only draws, reads keys
// and edits. A word that cannot be kept is told through the message service.

#include <QObject>
#include <QString>
#include <functional>

class IMessageService;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QTextEdit;
class TSpellChecker;

class TSpellingAttacher : public QObject {
  Q_OBJECT
 public:
  // The checker and the message service outlive the attacher; an editor may outlive it, and
  // is then left without spelling help.
  TSpellingAttacher(TSpellChecker& Checker, IMessageService& Messages, QObject* Parent = nullptr);

  TSpellChecker& Checker() const { return fChecker; }

  // Check-as-you-type, the spelling context menu and auto-correct for the editor, until it
  // is destroyed. Attaching twice does nothing more.
  void Attach(QTextEdit* Editor);
  void Attach(QPlainTextEdit* Editor);
  void Attach(QLineEdit* Editor);

  // The editor's context menu at Pos (viewport coordinates for the text edits, widget
  // coordinates for a line edit) with suggestions, "Ignore All" and "Add to Dictionary" above
  // the standard entries when a misspelt word is there. The caller owns the menu.
  QMenu* CreateContextMenu(QTextEdit* Editor, const QPoint& Pos);
  QMenu* CreateContextMenu(QPlainTextEdit* Editor, const QPoint& Pos);
  QMenu* CreateContextMenu(QLineEdit* Editor, const QPoint& Pos);

 private:
  template <typename TEdit>
  QMenu* TextEditMenu(TEdit* Editor, const QPoint& Pos);
  void AddMenuEntries(QMenu* Menu, const QString& Word, std::function<void(const QString&)> Replace);

  TSpellChecker& fChecker;
  IMessageService& fMessages;
};
