#pragma once

#include <QCoro/QCoroTask>
#include <QPageLayout>

class QPdfDocument;
class QPrinter;

namespace ravlo {

// Waits until PDFium has read the document; fails when it could not, or when it has no page.
QCoro::Task<> untilPdfRead(QPdfDocument &document);

// The paper a PDF prints on: the size of its first page, under the name of a standard paper
// when it is one (A4), without margins.
QPageLayout pdfPaper(QPdfDocument &document);

// Draws each page of the read document on a sheet of its own, over the whole sheet, as the
// picture of the page rendered at the printer's resolution (brought down to 600 dpi where it is
// higher): at the page's own size, smaller only where the sheet is, across the middle of the
// sheet's width and from its top. Fails with the printer's problem.
void printPdfPages(QPdfDocument &document, QPrinter &printer);

} // namespace ravlo
