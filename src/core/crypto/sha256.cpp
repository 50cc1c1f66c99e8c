#include "core/crypto/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ravlo {

QByteArray sha256(QByteArrayView data)
{
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), reinterpret_cast<unsigned char *>(digest.data()),
                   &length, EVP_sha256(), nullptr)
            != 1
        || length != 32)
        throw std::runtime_error("SHA-256 is not available");
    return digest;
}

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(m_context);
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::add(QByteArrayView data)
{
    if (EVP_DigestUpdate(m_context, data.data(), static_cast<size_t>(data.size())) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

QByteArray Sha256::finish()
{
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char *>(digest.data()), &length) != 1 || length != 32)
        throw std::runtime_error("SHA-256 is not available");
    return digest;
}

} // namespace ravlo
