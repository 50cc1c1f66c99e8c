#pragma once

#include "support/fake_authority.h"

#include <QObject>
#include <QSslServer>
#include <QString>

#include <memory>

namespace ravlo::test {

// An HTTP/2 server over TLS (ALPN "h2" only) on 127.0.0.1 that stands in for a fake authority:
// every request is recorded there and answered from its queues and routes, as the real authority
// answers over TLS, where clients prefer HTTP/2. A reply that drops the connection closes it with
// the streams open; `resetStream` resets the request's stream (INTERNAL_ERROR), after the part of
// the body a cut keeps when it has one; a cut body alone is broken off by closing the connection. The certificate is the fake authority's: a client must
// trust it on purpose.
class Http2Peer final : public QObject
{
public:
    explicit Http2Peer(FakeAuthority &authority);
    ~Http2Peer() override;

    // "https://127.0.0.1:port"
    QString url() const;
    int connectionsAccepted() const { return m_accepted; }

    class Connection; // internal

private:
    FakeAuthority &m_authority;
    QSslServer m_server;
    int m_accepted = 0;
};

} // namespace ravlo::test
