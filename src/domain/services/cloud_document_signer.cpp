/*
 * A signer that succeeds with an empty list whatever text and RIN it gets, so a caller receives
 * nothing to add instead of an error.
 */
#include "domain/services/cloud_document_signer.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

CloudDocumentSigner::CloudDocumentSigner(std::optional<QString> signerName) : m_signerName(std::move(signerName)) {}

QString CloudDocumentSigner::description() const
{
    return m_signerName ? u"Cloud signer: "_s + *m_signerName : u"Cloud signer"_s;
}

QCoro::Task<QList<DocumentSignature>> CloudDocumentSigner::sign(QByteArray, QString)
{
    co_return QList<DocumentSignature>{};
}

} // namespace ravlo
