#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace ravlo {

// One entry of a document's "signatures" array.
struct DocumentSignature
{
    QString signatureType;
    QString value;

    friend bool operator==(const DocumentSignature &, const DocumentSignature &) = default;
};

// Signs the canonical text of a version 1.0 document for its issuer.
class DocumentSigner
{
public:
    virtual ~DocumentSigner() = default;

    virtual QString description() const = 0;
    virtual bool isAvailable() const = 0;
    // The signatures to add to the document; fails with SigningFailure. Takes the canonical text
    // as the serializer's UTF-8 bytes, which are signed as they are: re-encoding the text would
    // sign other bytes for a lone surrogate than those the document carries.
    virtual QCoro::Task<QList<DocumentSignature>> sign(QByteArray canonicalUtf8, QString issuerRin) = 0;
};

// The signer in use when no signing is configured: it refuses every document.
class UnavailableDocumentSigner final : public DocumentSigner
{
public:
    QString description() const override;
    bool isAvailable() const override { return false; }
    QCoro::Task<QList<DocumentSignature>> sign(QByteArray canonicalUtf8, QString issuerRin) override;
};

} // namespace ravlo
