/*
 * Lays a report out as text lines on A4 pages and returns the finished PDF as bytes. Render opens
 * the document, and a TWriter places each line and starts pages as they fill up. Library errors do
 * not interrupt the drawing: they collect in one status, which Render checks around the save
 * before it reads the bytes out.
 */
#include "cls_SvcReportPdf.h"

#include <hpdf.h>

#include <memory>
#include <stdexcept>

#include "cls_TextCodec.h"

namespace SvcReportPdf {

namespace {

// Keeps the first error only, since later ones are often just its consequences. It returns
// normally, so the drawing calls carry on.
void OnError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
  auto* status = static_cast<HPDF_STATUS*>(data);
  if (*status == HPDF_OK) *status = error ? error : detail;
}

// Writes lines down the pages, starting a new page when one is full.
class TWriter {
 public:
  TWriter(HPDF_Doc pdf, bool landscape) : fPdf(pdf), fLandscape(landscape) {
    fFont = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    fBold = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
    NewPage();
  }
  void Line(const std::string& utf8, float size = 10, bool bold = false, float indent = 0) {
    // Long texts wrap at the right margin.
    std::string text = TextCodec::Utf8ToCp1252(utf8);
    // The body runs at least once, so an empty text still takes up a line.
    do {
      // fY is the top of the free space and the baseline lies size below it. At size 10, fY 60
      // still fits, with its baseline on the margin at 50; 59 starts a new page.
      if (fY < kMargin + size) NewPage();
      HPDF_Page_SetFontAndSize(fPage, bold ? fBold : fFont, size);
      const float width = HPDF_Page_GetWidth(fPage) - 2 * kMargin - indent;
      // Breaks between words first. A word wider than the line is cut between characters, and if
      // not even one fits, the rest goes out whole; otherwise nothing would be erased and the loop
      // would not end.
      HPDF_UINT fits = HPDF_Page_MeasureText(fPage, text.c_str(), width, HPDF_TRUE, nullptr);
      if (fits == 0) fits = HPDF_Page_MeasureText(fPage, text.c_str(), width, HPDF_FALSE, nullptr);
      if (fits == 0) fits = static_cast<HPDF_UINT>(text.size());
      const std::string part = text.substr(0, fits);
      HPDF_Page_BeginText(fPage);
      HPDF_Page_TextOut(fPage, kMargin + indent, fY - size, part.c_str());
      HPDF_Page_EndText(fPage);
      fY -= size + 4;
      text.erase(0, fits);
    } while (!text.empty());
  }
  // May move past the bottom margin; the next Line notices and starts a page.
  void Gap(float points) { fY -= points; }

 private:
  static constexpr float kMargin = 50;
  void NewPage() {
    fPage = HPDF_AddPage(fPdf);
    // The size has to be set before the height is read, as fY starts from it.
    HPDF_Page_SetSize(fPage, HPDF_PAGE_SIZE_A4, fLandscape ? HPDF_PAGE_LANDSCAPE : HPDF_PAGE_PORTRAIT);
    fY = HPDF_Page_GetHeight(fPage) - kMargin;
  }
  HPDF_Doc fPdf;
  bool fLandscape;
  HPDF_Font fFont = nullptr;
  HPDF_Font fBold = nullptr;
  HPDF_Page fPage = nullptr;
  float fY = 0;
};

const char* SeverityText(int severity) {
  switch (severity) {
    case 4: return "Immediate repair";
    case 3: return "Repair within a time";
    case 2: return "Observation";
    default: return "Defect";
  }
}

}  // namespace

std::string Render(const TReportContent& content) {
  HPDF_STATUS status = HPDF_OK;
  // status is declared before the document, so it outlives it: the error handler holds its address
  // until HPDF_Free is done.
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, void (*)(HPDF_Doc)> pdf(HPDF_New(OnError, &status), HPDF_Free);
  if (!pdf) throw std::runtime_error("The PDF library could not start");
  HPDF_SetCompressionMode(pdf.get(), HPDF_COMP_ALL);
  HPDF_SetInfoAttr(pdf.get(), HPDF_INFO_TITLE, ("Report " + std::to_string(content.ReportId)).c_str());

  TWriter w(pdf.get(), content.Landscape);
  w.Line(content.Title, 16, true);
  w.Line("Report No " + std::to_string(content.ReportId), 12, true);
  w.Gap(8);
  for (const auto& [caption, value] : content.Facts) w.Line(caption + ": " + value);
  w.Gap(10);
  w.Line("Defects", 12, true);
  if (content.Defects.empty()) w.Line("No defects were found.", 10, false, 10);
  int n = 0;
  for (const auto& d : content.Defects) {
    w.Line(std::to_string(++n) + ". " + SeverityText(d.Severity) + (d.Completed ? " (completed)" : "") + ": " + d.Defect,
           10, false, 10);
    w.Line("Action: " + d.Action + (d.RepairBy.empty() ? "" : " - by " + d.RepairBy), 10, false, 24);
  }
  w.Gap(10);
  w.Line("Comments", 12, true);
  if (content.Comments.empty()) w.Line("None.", 10, false, 10);
  for (const auto& c : content.Comments) w.Line(c.Date + "  " + c.By + ": " + c.Text, 10, false, 10);

  // Read from left to right: a document with an earlier error is not saved, and the last test
  // catches an error raised while saving.
  if (status != HPDF_OK || HPDF_SaveToStream(pdf.get()) != HPDF_OK || status != HPDF_OK)
    throw std::runtime_error("The report could not be rendered as a PDF");
  std::string bytes(HPDF_GetStreamSize(pdf.get()), '\0');
  HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
  // size goes in as the room in the buffer and comes back as the bytes read. A status other than
  // OK is accepted when the buffer was filled, since the library also reports the end of the
  // stream that way.
  if (HPDF_ReadFromStream(pdf.get(), reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size) != HPDF_OK &&
      size != bytes.size())
    throw std::runtime_error("The report could not be rendered as a PDF");
  bytes.resize(size);
  return bytes;
}

}  // namespace SvcReportPdf
