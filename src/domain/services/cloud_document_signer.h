#pragma once

#include "domain/services/document_signer.h"

#include <optional>

namespace ravlo {

// The signer of remote signing: it adds no signature, so that version 1.0 documents leave this
// computer unsigned; the company's signer station signs them when it sends the submission.
class CloudDocumentSigner final : public DocumentSigner
{
public:
    // `signerName`: the company's primary signer station, when one is known.
    explicit CloudDocumentSigner(std::optional<QString> signerName = std::nullopt);

    const std::optional<QString> &signerName() const { return m_signerName; }

    // "Cloud signer", or "Cloud signer: " and the station's name.
    QString description() const override;
    bool isAvailable() const override { return true; }
    QCoro::Task<QList<DocumentSignature>> sign(QByteArray canonicalUtf8, QString issuerRin) override;

private:
    std::optional<QString> m_signerName;
};

} // namespace ravlo
