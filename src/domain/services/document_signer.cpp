/*
 * A signer that fails each signing request with a notConfigured SigningFailure.
 */
#include "domain/services/document_signer.h"

#include "core/errors/failure.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QString UnavailableDocumentSigner::description() const
{
    return u"Not configured"_s;
}

QCoro::Task<QList<DocumentSignature>> UnavailableDocumentSigner::sign(QByteArray, QString)
{
    throw SigningFailure(
        SigningProblem::notConfigured,
        u"Version 1.0 documents must be signed with an eSeal certificate, and no document signer is configured."_s);
    // Never reached, but it makes the function a coroutine, so the failure is carried by the task
    // and surfaces when that is awaited.
    co_return {};
}

} // namespace ravlo
