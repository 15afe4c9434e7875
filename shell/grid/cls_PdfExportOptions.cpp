#include "cls_PdfExportOptions.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// A PDF text string as hex UTF-16 with its byte order mark: any name, whatever characters it
// holds, stays one string and can never end the dictionary early.
QByteArray TextString(const QString& text) {
  QByteArray out = "<FEFF";
  for (const QChar c : text) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
  out += '>';
  return out;
}

}  // namespace

TPdfExportOptions CreatePdfExportOptions(const QString& author, const QString& title) {
  TPdfExportOptions options;
  options.Creator = QStringLiteral("Orvex Report");
  options.Author = author;
  options.Title = title;
  return options;
}

namespace {

// The update that gives a PDF of fileSize bytes, ending with pdf, new document information.
bool PdfInfoUpdate(const QByteArray& pdf, qint64 fileSize, const TPdfExportOptions& options, const QDateTime& created,
                   QByteArray& update) {
  // The last trailer says where the cross-reference table is, how many objects there are and
  // which is the catalogue; the update points back at that table.
  const qsizetype startXref = pdf.lastIndexOf("startxref");
  if (startXref < 0) return false;
  const qsizetype trailer = pdf.lastIndexOf("trailer", startXref);
  if (trailer < 0) return false;
  const QString dictionary = QString::fromLatin1(pdf.mid(trailer, startXref - trailer));
  if (dictionary.contains(QLatin1String("/Encrypt"))) return false;
  static const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
  static const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
  static const QRegularExpression xrefRe(QStringLiteral("^startxref\\s+(\\d+)"));
  const QRegularExpressionMatch size = sizeRe.match(dictionary);
  const QRegularExpressionMatch root = rootRe.match(dictionary);
  const QRegularExpressionMatch xref = xrefRe.match(QString::fromLatin1(pdf.mid(startXref, 40)));
  if (!size.hasMatch() || !root.hasMatch() || !xref.hasMatch()) return false;
  bool ok = false;
  const qlonglong objectNumber = size.captured(1).toLongLong(&ok);
  if (!ok || objectNumber <= 0) return false;

  update.clear();
  if (!pdf.endsWith('\n')) update += '\n';
  const qlonglong infoOffset = fileSize + update.size();
  update += QByteArray::number(objectNumber) + " 0 obj\n<<\n";
  if (!options.Title.isEmpty()) update += "/Title " + TextString(options.Title) + "\n";
  update += "/Author " + TextString(options.Author) + "\n";
  update += "/Creator " + TextString(options.Creator) + "\n";
  update += "/Producer " + TextString(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())) + "\n";
  update += "/CreationDate (D:" + created.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)\n";
  update += ">>\nendobj\n";
  const qlonglong xrefOffset = fileSize + update.size();
  update += "xref\n" + QByteArray::number(objectNumber) + " 1\n";
  update += QByteArray::number(infoOffset).rightJustified(10, '0') + " 00000 n \n";  // 20 bytes, as the table needs
  update += "trailer\n<<\n/Size " + QByteArray::number(objectNumber + 1) + "\n/Root " + root.captured(1).toLatin1() +
            "\n/Info " + QByteArray::number(objectNumber) + " 0 R\n/Prev " + xref.captured(1).toLatin1() + "\n>>\n";
  update += "startxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
  return true;
}

// Passes the PDF on to its file as it is painted, keeping only its last bytes (the trailer), so
// a long list's PDF never sits in memory.
class TTailKeepingDevice : public QIODevice {
 public:
  static constexpr qsizetype Keep = 64 * 1024;
  explicit TTailKeepingDevice(QIODevice& target) : fTarget(target) {}
  const QByteArray& Tail() const { return fTail; }
  qint64 Written() const { return fWritten; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override {
    if (fTarget.write(data, len) != len) return -1;
    fWritten += len;
    fTail.append(data, static_cast<qsizetype>(len));
    if (fTail.size() > 2 * Keep) fTail.remove(0, fTail.size() - Keep);
    return len;
  }

 private:
  QIODevice& fTarget;
  QByteArray fTail;
  qint64 fWritten = 0;
};

}  // namespace

bool SetPdfDocumentInfo(QByteArray& pdf, const TPdfExportOptions& options, const QDateTime& created) {
  QByteArray update;
  if (!PdfInfoUpdate(pdf, pdf.size(), options, created, update)) return false;
  pdf += update;
  return true;
}

bool WritePdfFile(const QString& fileName, const TPdfExportOptions& options, const std::function<bool(QPdfWriter&)>& paint) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  TTailKeepingDevice pdf(file);
  if (!pdf.open(QIODevice::WriteOnly)) return false;
  {
    QPdfWriter writer(&pdf);
    writer.setCreator(options.Creator);
    writer.setTitle(options.Title);
    if (!paint(writer)) {
      file.cancelWriting();
      return false;
    }
  }
  QByteArray update;
  if (!PdfInfoUpdate(pdf.Tail(), pdf.Written(), options, QDateTime::currentDateTimeUtc(), update) ||
      file.write(update) != update.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
