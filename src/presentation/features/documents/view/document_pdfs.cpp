#include "presentation/features/documents/view/document_pdfs.h"

namespace ravlo {

QCoro::Task<> keepDocumentPdfs(QWidget *, AppServices &, QList<DocumentSummary>)
{
    co_return;
}

QCoro::Task<> printDocuments(QWidget *, AppServices &, QList<DocumentSummary>)
{
    co_return;
}

} // namespace ravlo
