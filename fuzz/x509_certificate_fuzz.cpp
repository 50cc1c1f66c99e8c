// The certificate reader on arbitrary octets: it either reads a certificate or throws
// DerFormatError, and every fact of a certificate it read can be asked for.
#include "core/crypto/x509.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ravlo;

namespace {

void readName(const DistinguishedName &name)
{
    (void)name.display();
    (void)name.commonName();
    (void)name.organizationIdentifier();
    (void)name.taxRegistrationNumber();
    for (const auto &[oid, value] : name.attributes())
        (void)name[oid];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::optional<X509Certificate> certificate;
    try {
        certificate = X509Certificate::parse(bytes);
    } catch (const DerFormatError &) {
        return 0;
    }
    readName(certificate->subject());
    readName(certificate->issuer());
    (void)certificate->serialHex();
    (void)certificate->serialNumber().toString();
    (void)certificate->toString();
    if (certificate->modulus())
        (void)certificate->modulus()->toString();
    if (certificate->publicExponent())
        (void)certificate->publicExponent()->toString();
    if (certificate->keyUsage())
        (void)certificate->keyUsage()->digitalSignature();
    (void)certificate->isCa();
    (void)qHash(*certificate);
    // Both bounds are inclusive, so a certificate whose period is not reversed is valid at its
    // start; and the same octets read again give the same certificate.
    if (!certificate->notAfter().isBefore(certificate->notBefore()) && !certificate->isValidAt(certificate->notBefore()))
        std::abort();
    if (!(X509Certificate::parse(certificate->der()) == *certificate) || certificate->sha256Fingerprint().size() != 32)
        std::abort();
    return 0;
}
