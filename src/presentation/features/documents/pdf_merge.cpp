/*
 * Copies the pages of several in-memory PDFs into one new document and returns its bytes, turning
 * the library's exceptions into UnexpectedFailure.
 */
#include "presentation/features/documents/pdf_merge.h"

#include "core/errors/failure.h"

#include <QString>

// Only the new smart pointers of the PDF library are used.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QByteArray mergePdfs(const QList<QByteArray> &pdfs)
{
    // A single PDF is returned without being parsed, so its bytes are not checked here.
    if (pdfs.size() == 1)
        return pdfs.first();
    try {
        // The sources stay alive until the output is written: its pages refer to their objects.
        std::vector<std::unique_ptr<QPDF>> sources;
        QPDF out;
        out.setSuppressWarnings(true);
        out.emptyPDF();
        QPDFPageDocumentHelper target(out);
        for (int i = 0; i < pdfs.size(); ++i) {
            auto source = std::make_unique<QPDF>();
            source->setSuppressWarnings(true);
            // The library puts this name in its error messages, so the failure text tells which
            // PDF broke, counted from 1.
            const std::string description = "document " + std::to_string(i + 1);
            source->processMemoryFile(description.c_str(), pdfs[i].constData(), size_t(pdfs[i].size()));
            // False appends the page at the end, which keeps the order of the list.
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*source).getAllPages())
                target.addPage(page, false);
            sources.push_back(std::move(source));
        }
        QPDFWriter writer(out);
        writer.setOutputMemory();
        writer.write();
        // getBuffer() hands over ownership; the QByteArray below makes its own copy before the
        // buffer is freed.
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception &e) {
        throw UnexpectedFailure(u"The PDFs could not be merged: "_s + QString::fromUtf8(e.what()));
    }
}

} // namespace ravlo
