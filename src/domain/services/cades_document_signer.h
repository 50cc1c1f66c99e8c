#pragma once

#include "core/utils/clock.h"
#include "domain/services/document_signer.h"
#include "domain/entities/signing_certificate_style.h"
#include "domain/services/signing_key_provider.h"

#include <memory>

namespace ravlo {

// Signs with the key provider's certificate and wraps the result as a CAdES-BES signature of
// type "I". Keeps no state of its own.
class CadesBesDocumentSigner final : public DocumentSigner
{
public:
    CadesBesDocumentSigner(std::shared_ptr<SigningKeyProvider> keyProvider, SigningCertificateStyle style,
                           bool includeCaChain, bool checkRin, const Clock &clock = Clock::system());

    QString description() const override;
    bool isAvailable() const override;
    QCoro::Task<QList<DocumentSignature>> sign(QByteArray canonicalUtf8, QString issuerRin) override;

    SigningCertificateStyle style() const { return m_style; }
    bool includeCaChain() const { return m_includeCaChain; }
    bool checkRin() const { return m_checkRin; }
    static constexpr QStringView signatureType = u"I";

private:
    std::shared_ptr<SigningKeyProvider> m_keyProvider;
    SigningCertificateStyle m_style;
    bool m_includeCaChain;
    bool m_checkRin;
    const Clock &m_clock;
};

} // namespace ravlo
