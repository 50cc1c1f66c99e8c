#pragma once

#include "domain/entities/document_summary.h"
#include "presentation/features/documents/document_detail_controller.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class QWidget;

namespace ravlo {

class AppServices;

// Saves the documents' PDFs from the authority: one through the save dialog, several into a
// picked folder; says how many were saved.
QCoro::Task<> keepDocumentPdfs(QWidget *context, AppServices &services, QList<DocumentSummary> documents);
// Prints the documents' PDFs as one job ("documents.pdf" for several, else the file's name).
QCoro::Task<> printDocuments(QWidget *context, AppServices &services, QList<DocumentSummary> documents);

// The PDFs in the documents' order, fetched one after another under the progress dialog (Stop
// from two documents up); none when stopped or failed (the failure shown).
QCoro::Task<std::optional<QList<FetchedPdf>>> fetchDocumentPdfs(QWidget *context, AppServices &services,
                                                               QList<DocumentSummary> documents);

// The platform's PDF output: the save dialog, the folder picker, the print dialog, libqpdf.
class PlatformPdfOutput final : public PdfOutput
{
public:
    QCoro::Task<int> keep(QList<FetchedPdf> files) override;
    QCoro::Task<> print(QByteArray bytes, QString name) override;
    QCoro::Task<QByteArray> merge(QList<QByteArray> pdfs) override;

    // Test seam: runs after a free path was found and before the file is created.
    static void setBeforeCreate(std::function<void(const QString &path)> hook);
};

} // namespace ravlo
