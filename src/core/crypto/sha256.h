#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct evp_md_ctx_st; // OpenSSL's EVP_MD_CTX

namespace ravlo {

// SHA-256 of the octets (32 octets).
QByteArray sha256(QByteArrayView data);

// SHA-256 over octets given in pieces, for input that is produced piece by piece and need not be
// held whole.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(QByteArrayView data);
    // The digest of everything added (32 octets); nothing may be added afterwards.
    QByteArray finish();

private:
    ::evp_md_ctx_st *m_context;
};

} // namespace ravlo
