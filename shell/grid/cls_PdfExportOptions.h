#pragma once
// What every PDF the client writes says about itself: the document information that PDF
// readers show as its properties (made by, author, title). Every PDF writer of the client
// goes through WritePdfFile, so none forgets it.
//
// QPdfWriter has no author, so the information is written after the pages, as an update
// appended to the file: nothing Qt wrote moves, and readers take the newest information.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class QPdfWriter;

struct TPdfExportOptions {
  QString Creator;
  QString Author;  // the signed-on user's name
  QString Title;   // empty: the document has none
};

// The options of a PDF the signed-on user makes: Creator "Orvex Report", Author the user.
TPdfExportOptions CreatePdfExportOptions(const QString& author, const QString& title = QString());

// Paints a PDF with paint (which sets the writer's resolution and layout as it needs) into a
// new file beside fileName, gives it the options' document information and puts it in place of
// fileName only once all of it is written; only the PDF's last bytes are held in memory. False, with no file written, when paint fails or the
// file cannot be written.
bool WritePdfFile(const QString& fileName, const TPdfExportOptions& options, const std::function<bool(QPdfWriter&)>& paint);

// Gives a PDF new document information (with the creation time), appended as an update. False,
// with pdf unchanged, when it has no readable trailer or is encrypted.
bool SetPdfDocumentInfo(QByteArray& pdf, const TPdfExportOptions& options, const QDateTime& created);
