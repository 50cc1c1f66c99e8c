#include "domain/services/cades_document_signer.h"

#include "core/crypto/rsa.h"
#include "core/errors/argument_error.h"
#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/utils/base64_text.h"
#include "domain/services/cades_bes.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &cadesSignerLog()
{
    return Logger::get(u"CadesBesDocumentSigner");
}

// 2025-03-01 00:00:00.000Z
QString validityText(const DateTime &t)
{
    const auto f = t.toUtc().fields();
    const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    return QString::number(f.year).rightJustified(4, u'0') + u'-' + two(f.month) + u'-' + two(f.day) + u' '
        + two(f.hour) + u':' + two(f.minute) + u':' + two(f.second) + u'.'
        + QString::number(f.microsecond / 1000).rightJustified(3, u'0') + u'Z';
}

QString identityErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure &f) {
        return f.toString();
    } catch (const ArgumentError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// The token signs; the signature is then checked against the certificate the CMS will name,
// so that a signature by any other key is never reported as made.
QCoro::Task<QByteArray> signWithCertificate(std::shared_ptr<SigningKeyProvider> provider, X509Certificate certificate,
                                            QByteArray toBeSigned)
{
    const BigInt modulus = *certificate.modulus();
    const BigInt exponent = *certificate.publicExponent();
    QCoro::Task<QByteArray> signing = provider->sign(certificate, toBeSigned);
    const QByteArray signature = co_await std::move(signing);
    bool matches = false;
    try {
        matches = RsaPkcs1v15::verifySha256(toBeSigned, modulus, exponent, signature);
    } catch (const ArgumentError &) {
        matches = false;
    }
    // The token signed with a key that is not the certificate's: as far as the certificate is
    // concerned, its key is missing.
    if (!matches)
        throw SigningFailure(SigningProblem::privateKeyNotFound,
                             u"No private key for the certificate was found on the token"_s,
                             certificate.subject().display());
    co_return signature;
}

RawSigner signerFor(std::shared_ptr<SigningKeyProvider> provider, X509Certificate certificate)
{
    return [provider = std::move(provider), certificate = std::move(certificate)](QByteArray toBeSigned) {
        return signWithCertificate(provider, certificate, std::move(toBeSigned));
    };
}

} // namespace

CadesBesDocumentSigner::CadesBesDocumentSigner(std::shared_ptr<SigningKeyProvider> keyProvider,
                                               SigningCertificateStyle style, bool includeCaChain, bool checkRin,
                                               const Clock &clock)
    : m_keyProvider(std::move(keyProvider)), m_style(style), m_includeCaChain(includeCaChain), m_checkRin(checkRin),
      m_clock(clock)
{
}

QString CadesBesDocumentSigner::description() const
{
    return m_keyProvider->description();
}

bool CadesBesDocumentSigner::isAvailable() const
{
    return m_keyProvider->isAvailable();
}

QCoro::Task<QList<DocumentSignature>> CadesBesDocumentSigner::sign(QByteArray canonicalUtf8, QString issuerRin)
{
    const std::shared_ptr<SigningKeyProvider> provider = m_keyProvider;

    std::optional<SigningIdentity> identity;
    std::exception_ptr identityError;
    try {
        // A named task: g++ 12 destroys the temporaries of a co_await operand twice when the awaited
        // coroutine suspends (here the conditional's optional), which frees the RIN's text early.
        std::optional<QString> preferredRin;
        if (!issuerRin.isEmpty())
            preferredRin = issuerRin;
        QCoro::Task<SigningIdentity> resolving = provider->identity(std::move(preferredRin));
        identity = co_await std::move(resolving);
    } catch (const SigningFailure &) {
        throw;
    } catch (...) {
        identityError = std::current_exception();
    }
    if (identityError)
        throw SigningFailure(SigningProblem::tokenError,
                             u"Could not read the eSeal certificate: "_s + identityErrorText(identityError), std::nullopt,
                             identityError);

    // One reading of the clock for the validity check and the signing time.
    const DateTime now = m_clock.nowUtc();
    const X509Certificate certificate = identity->certificate;
    // The subject's display text names the certificate in failures and the log line only.
    const auto display = [&certificate] { return certificate.subject().display(); };
    if (!certificate.isValidAt(now))
        throw SigningFailure(SigningProblem::certificateExpired,
                             u"The eSeal certificate is not valid now ("_s + validityText(certificate.notBefore())
                                 + u" \u2013 "_s + validityText(certificate.notAfter()) + u')',
                             display());

    if (m_checkRin && !issuerRin.isEmpty()) {
        const auto rin = certificate.subject().taxRegistrationNumber();
        if (rin && *rin != issuerRin)
            throw SigningFailure(SigningProblem::certificateMismatch,
                                 u"The eSeal certificate was issued to RIN "_s + *rin
                                     + u", but the document issuer is "_s + issuerRin,
                                 display());
    }

    // Without an RSA key no signature could be checked against the certificate, nor made valid.
    if (!certificate.modulus() || !certificate.publicExponent())
        throw SigningFailure(SigningProblem::unsupportedMechanism,
                             u"The eSeal certificate does not hold an RSA key"_s, display());

    const QList<X509Certificate> chain = m_includeCaChain ? identity->chain : QList<X509Certificate>{};
    QCoro::Task<QByteArray> signing =
        CadesBes::sign(chain, canonicalUtf8, signerFor(provider, certificate), certificate, now, m_style);
    const QByteArray cms = co_await std::move(signing);

    cadesSignerLog().fine([&]() -> QString {
        // Characters as UTF-16 code units; decoded only to count them.
        return u"Signed "_s + QString::number(QString::fromUtf8(canonicalUtf8).size()) + u" chars with "_s + display()
            + u" ("_s + QString::number(cms.size()) + u" bytes)"_s;
    });
    co_return QList<DocumentSignature>{
        DocumentSignature{signatureType.toString(), base64Text(cms)}};
}

} // namespace ravlo
