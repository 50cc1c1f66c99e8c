#include "core/crypto/sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace ravlo {

namespace {

[[noreturn]] void unavailable()
{
    throw std::runtime_error("SHA-256 is not available");
}

// The implementation is looked up once, and each thread keeps one digest context: looking both up
// again cost as much as hashing a few kilobytes, which most documents and signatures are.
const EVP_MD *digest()
{
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                                                    &EVP_MD_free);
    if (!md)
        unavailable();
    return md.get();
}

EVP_MD_CTX *digestContext()
{
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx)
        unavailable();
    return ctx.get();
}

} // namespace

QByteArray sha256(QByteArrayView data)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_MD_CTX *ctx = digestContext();
    if (EVP_DigestInit_ex2(ctx, digest(), nullptr) != 1
        || EVP_DigestUpdate(ctx, data.data(), static_cast<size_t>(data.size())) != 1
        || EVP_DigestFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()), &length) != 1 || length != 32)
        unavailable();
    return out;
}

} // namespace ravlo
