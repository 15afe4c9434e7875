#pragma once
// Prints a PDF without any dialog: each page rendered and painted onto the printer, centred and
// scaled to fit, in the orientation of the document's first page. The report display screen's
// SilentPrint and the batch print use it.

#include <QString>
#include <string>

class QPrinter;

// True when every page went to the printer; otherwise false with the reason in Error. The
// printer keeps the settings the caller chose (printer, copies, output file).
bool PrintPdfSilently(const std::string& PdfBytes, QPrinter& Printer, QString* Error = nullptr);
