/*
 * Makes RSA keys, certificates and signatures in memory with OpenSSL, so that signing code can be
 * tested without a token. A key is generated or read from PEM, makeTestCertificate() wraps its
 * public half in a certificate, and the provider signs with it on request. OpenSSL failures that
 * are checked become std::runtime_error. The provider's methods are coroutines that pass through
 * the event loop before they answer, so they need a running one.
 */
#include "support/software_signing_key_provider.h"

#include <QCoro/QCoroTimer>
#include <QFile>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace ravlo::test {

namespace {

// OpenSSL reports success as 1 and failure as 0 or a negative number. Calls with another
// convention are turned into a comparison first, such as a pointer against null.
void check(int ok, const char *what)
{
    if (ok != 1)
        throw std::runtime_error(what);
}

} // namespace

SoftwareRsaKey SoftwareRsaKey::generate(int bits)
{
    SoftwareRsaKey k;
    // The shared pointer carries EVP_PKEY_free as its deleter, so copies of a SoftwareRsaKey share
    // one key, freed with the last of them.
    k.m_key.reset(EVP_RSA_gen(static_cast<unsigned>(bits)), &EVP_PKEY_free);
    if (!k.m_key)
        throw std::runtime_error("RSA key generation failed");
    return k;
}

SoftwareRsaKey SoftwareRsaKey::fromPem(const QByteArray &pem)
{
    // The BIO reads straight from the bytes of `pem` without copying them, so it must not outlive
    // the array.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    SoftwareRsaKey k;
    k.m_key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!k.m_key)
        throw std::runtime_error("not a PEM private key");
    return k;
}

SoftwareRsaKey SoftwareRsaKey::fromPemFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return fromPem(file.readAll());
}

// Takes the data itself, not its digest: the SHA-256 hash is computed inside.
QByteArray SoftwareRsaKey::sign(QByteArrayView data) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(data.data());
    check(EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get()), "sign init");
    // With a null buffer the call only reports the largest possible signature size, 256 bytes for
    // a 2048-bit key. The second call signs and stores the actual length, to which the array is
    // then cut.
    check(EVP_DigestSign(ctx.get(), nullptr, &length, in, static_cast<size_t>(data.size())), "sign length");
    QByteArray signature(static_cast<qsizetype>(length), '\0');
    check(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, in,
                         static_cast<size_t>(data.size())),
          "sign");
    signature.truncate(static_cast<qsizetype>(length));
    return signature;
}

// The fields are filled in first and the signature comes last, because it covers all of them; a
// field changed after signing would invalidate it.
X509Certificate makeTestCertificate(const SoftwareRsaKey &subjectKey, const TestCertificateFields &wanted)
{
    std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), &X509_free);
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    check(X509_set_version(x.get(), 2), "version");
    check(ASN1_INTEGER_set_int64(X509_get_serialNumber(x.get()), wanted.serial), "serial");
    // Points into the certificate, so the entries added below change it directly, and it must not
    // be freed here.
    X509_NAME *subject = X509_get_subject_name(x.get());
    for (const auto &[field, value] : wanted.subject) {
        const QByteArray f = field.toUtf8();
        const QByteArray v = value.toUtf8();
        check(X509_NAME_add_entry_by_txt(subject, f.constData(), MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char *>(v.constData()), -1, -1, 0),
              "subject entry");
    }
    // `issuer` supplies only the name and `issuerKey` only the signature. A proper chain needs
    // both; setting one alone gives a certificate whose issuer name and signing key do not belong
    // together.
    if (wanted.issuer) {
        const QByteArray issuerDer = wanted.issuer->subjectDer();
        const auto *p = reinterpret_cast<const unsigned char *>(issuerDer.constData());
        std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> issuer(d2i_X509_NAME(nullptr, &p, issuerDer.size()),
                                                                     &X509_NAME_free);
        check(X509_set_issuer_name(x.get(), issuer.get()), "issuer");
    } else {
        check(X509_set_issuer_name(x.get(), subject), "issuer");
    }
    // ASN1_TIME_set takes seconds: 2024-01-01 UTC is 1704067200000000 microseconds, which becomes
    // 1704067200.
    check(ASN1_TIME_set(X509_getm_notBefore(x.get()), wanted.notBefore.microsSinceEpoch() / 1000000) != nullptr,
          "notBefore");
    check(ASN1_TIME_set(X509_getm_notAfter(x.get()), wanted.notAfter.microsSinceEpoch() / 1000000) != nullptr,
          "notAfter");
    check(X509_set_pubkey(x.get(), subjectKey.key()), "public key");
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
    const char *constraints = wanted.isCa ? "critical,CA:TRUE" : "critical,CA:FALSE";
    const char *usage = wanted.isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation";
    for (const auto &[nid, value] : {std::pair{NID_basic_constraints, constraints}, std::pair{NID_key_usage, usage}}) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        check(ext != nullptr, "extension");
        // The certificate takes a copy of the extension, so the local one is freed afterwards.
        X509_add_ext(x.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    const SoftwareRsaKey &signer = wanted.issuerKey ? *wanted.issuerKey : subjectKey;
    // X509_sign returns the signature's size rather than 1, hence the comparison.
    check(X509_sign(x.get(), signer.key(), EVP_sha256()) > 0, "certificate signature");
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself; it is copied into `bytes` and
    // then released with OPENSSL_free.
    const int length = i2d_X509(x.get(), &der);
    check(length > 0, "certificate encoding");
    QByteArray bytes(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return X509Certificate::parse(bytes);
}

// The preferred RIN is only recorded; the answer is the identity given to the constructor,
// whatever was asked.
QCoro::Task<SigningIdentity> SoftwareSigningKeyProvider::identity(std::optional<QString> preferredRin)
{
    identityRequests.append(preferredRin);
    // Even a zero timer suspends the coroutine until the event loop runs, so callers meet a real
    // wait. The error is looked at after it, while the request is already recorded before it.
    co_await QCoro::sleepFor(0ms);
    if (identityError)
        std::rethrow_exception(identityError);
    // A copy: QCoro's co_return moves out of a non-const lvalue.
    SigningIdentity identity = m_identity;
    co_return identity;
}

// The certificate is recorded but does not select the key. With `signWithKey` set, the signature
// will not match a certificate made for the provider's own key.
QCoro::Task<QByteArray> SoftwareSigningKeyProvider::sign(X509Certificate certificate, QByteArray octets)
{
    signedFor.append(certificate);
    co_await QCoro::sleepFor(0ms);
    if (signError)
        std::rethrow_exception(signError);
    co_return (signWithKey ? *signWithKey : m_key).sign(octets);
}

} // namespace ravlo::test
