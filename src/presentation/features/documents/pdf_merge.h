#pragma once

#include <QByteArray>
#include <QList>

namespace ravlo {

// Joins PDFs into one, pages document after document; one PDF comes back as it is. Fails with
// UnexpectedFailure on bytes that are not a readable PDF. Blocks for as long as the PDFs take:
// the window awaits it on a worker. (Also declared beside the PDF output it serves.)
QByteArray mergePdfs(const QList<QByteArray> &pdfs);

} // namespace ravlo
