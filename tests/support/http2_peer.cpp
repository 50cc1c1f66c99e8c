/*
 * Speaks HTTP/2 to clients by passing bytes between a TLS socket and an nghttp2 session, and takes
 * the answers from the fake authority. receive() feeds the session, whose callbacks gather each
 * request in a Stream under its id; once the request ends, requestReceived() asks the authority,
 * and act() submits the reply after its delay. nghttp2 only queues what is submitted, so flush()
 * must follow before send() and readBody() put it on the socket. The authority is held by
 * reference and must outlive the peer and its connections.
 */
#include "support/http2_peer.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <nghttp2/nghttp2.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {

// One client connection: an nghttp2 server session over the TLS socket.
class Http2Peer::Connection final : public QObject
{
public:
    Connection(FakeAuthority &authority, QSslSocket *socket, QObject *parent)
        : QObject(parent), m_authority(authority), m_socket(socket)
    {
        // The socket came as a child of the server; from here it lives and dies with this
        // connection.
        socket->setParent(this);
        nghttp2_session_callbacks *callbacks = nullptr;
        nghttp2_session_callbacks_new(&callbacks);
        nghttp2_session_callbacks_set_send_callback(callbacks, &Connection::send);
        nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &Connection::beginHeaders);
        nghttp2_session_callbacks_set_on_header_callback(callbacks, &Connection::header);
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Connection::dataChunk);
        nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Connection::frameReceived);
        nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Connection::streamClosed);
        nghttp2_session_server_new(&m_session, callbacks, this);
        // The session has its own copy of the callbacks, so this object can go at once.
        nghttp2_session_callbacks_del(callbacks);

        // A server has to open with a SETTINGS frame; the flush() below sends it.
        const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
        nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, settings, 1);

        connect(socket, &QSslSocket::readyRead, this, [this] { receive(); });
        connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
        flush();
        // Bytes that came before readyRead was connected raise no new signal, so they are read
        // now; otherwise the first request could wait forever.
        if (socket->bytesAvailable() > 0)
            receive();
    }

    ~Connection() override { nghttp2_session_del(m_session); }

private:
    struct Stream
    {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray out;        // the answer's body still to send
        bool endsOut = true;   // false: the body is broken off after `out`
    };

    static Connection &self(void *user) { return *static_cast<Connection *>(user); }

    // The socket buffers whatever it is given, so the full length is reported as taken. Without a
    // socket the error makes nghttp2_session_send() fail in flush().
    static ssize_t send(nghttp2_session *, const uint8_t *data, size_t length, int, void *user)
    {
        Connection &c = self(user);
        if (!c.m_socket)
            return NGHTTP2_ERR_CALLBACK_FAILURE;
        c.m_socket->write(reinterpret_cast<const char *>(data), qint64(length));
        return ssize_t(length);
    }

    static int beginHeaders(nghttp2_session *, const nghttp2_frame *frame, void *user)
    {
        // Only the headers that open a request make a new entry. Trailers have another category,
        // so they leave the gathered body alone and their fields join the existing headers.
        if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
            self(user).m_streams[frame->hd.stream_id] = Stream{};
        return 0;
    }

    static int header(nghttp2_session *, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength,
                      const uint8_t *value, size_t valueLength, uint8_t, void *user)
    {
        const auto it = self(user).m_streams.find(frame->hd.stream_id);
        if (it == self(user).m_streams.end())
            return 0;
        const QByteArray key(reinterpret_cast<const char *>(name), qsizetype(nameLength));
        const QByteArray text(reinterpret_cast<const char *>(value), qsizetype(valueLength));
        // Names starting with ":" are HTTP/2 pseudo-headers; the method and path get fields of
        // their own, the others are dropped.
        if (key == ":method")
            it->second.method = text;
        else if (key == ":path")
            it->second.path = text;
        else if (!key.startsWith(':'))
            it->second.headers.append({key, text});
        return 0;
    }

    static int dataChunk(nghttp2_session *, uint8_t, int32_t streamId, const uint8_t *data, size_t length, void *user)
    {
        const auto it = self(user).m_streams.find(streamId);
        if (it != self(user).m_streams.end())
            it->second.body.append(reinterpret_cast<const char *>(data), qsizetype(length));
        return 0;
    }

    static int frameReceived(nghttp2_session *, const nghttp2_frame *frame, void *user)
    {
        // A request without a body ends with its HEADERS frame, one with a body with its last DATA
        // frame, so the flag is looked for on both.
        const bool requestEnds = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA)
            && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
        if (requestEnds && self(user).m_streams.count(frame->hd.stream_id))
            self(user).requestReceived(frame->hd.stream_id);
        return 0;
    }

    // The client may close a stream while its reply is still delayed; act() then finds no entry
    // and sends nothing.
    static int streamClosed(nghttp2_session *, int32_t streamId, uint32_t, void *user)
    {
        self(user).m_streams.erase(streamId);
        return 0;
    }

    // Called by nghttp2 whenever it can send more of a body. With 40000 bytes in `out` and a
    // length of 16384, three calls give 16384, 16384 and 7232 bytes, the last with the EOF flag.
    static ssize_t readBody(nghttp2_session *, int32_t streamId, uint8_t *buffer, size_t length, uint32_t *flags,
                            nghttp2_data_source *, void *user)
    {
        const auto it = self(user).m_streams.find(streamId);
        if (it == self(user).m_streams.end())
            return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
        Stream &stream = it->second;
        const size_t count = std::min(length, size_t(stream.out.size()));
        std::memcpy(buffer, stream.out.constData(), count);
        stream.out.remove(0, qsizetype(count));
        if (stream.out.isEmpty()) {
            // A broken-off body never gets the EOF flag: the kept bytes go out first, and the next
            // call defers, which leaves the stream open until act() resets it or closes the
            // connection.
            if (!stream.endsOut)
                return count > 0 ? ssize_t(count) : ssize_t(NGHTTP2_ERR_DEFERRED);
            *flags |= NGHTTP2_DATA_FLAG_EOF;
        }
        return ssize_t(count);
    }

    void requestReceived(int32_t streamId)
    {
        const Stream &stream = m_streams[streamId];
        // The host only makes the path a full URL that QUrl can split. "/a%20b?x=1%2B2" gives the
        // path "/a b", the raw path "/a%20b" and the query item x = "1+2".
        const QUrl address(u"https://127.0.0.1"_s + QString::fromLatin1(stream.path));
        RecordedRequest request;
        request.method = QString::fromLatin1(stream.method);
        request.path = address.path();
        request.rawPath = address.path(QUrl::FullyEncoded);
        for (const auto &[name, value] : QUrlQuery(address).queryItems(QUrl::FullyDecoded))
            request.query.append({name, value});
        request.headers = stream.headers;
        request.body = stream.body;
        request.overTls = true;

        const FakeReply reply = m_authority.answer(request);
        // The authority has already recorded the request, so a delay holds back only the reply.
        // Even a delay of 0 goes through the event loop, which matters because nghttp2 must not be
        // made to send from inside its own callbacks. With `this` as context, the timer does
        // nothing once the connection is gone.
        QTimer::singleShot(reply.delay, this, [this, streamId, reply] { act(streamId, reply); });
    }

    void act(int32_t streamId, const FakeReply &reply)
    {
        if (!m_socket)
            return;
        // Dropping wins over every other setting of the reply. A reset without a cut comes next
        // and sends no response headers at all.
        if (reply.dropConnection) {
            m_socket->abort();
            return;
        }
        if (reply.resetStream && !reply.bodyCutAfter) {
            reset(streamId);
            return;
        }
        const auto it = m_streams.find(streamId);
        if (it == m_streams.end())
            return;
        it->second.out = reply.bodyCutAfter ? reply.body.left(*reply.bodyCutAfter) : reply.body;
        it->second.endsOut = !reply.bodyCutAfter;

        // The fields below only point into these texts, so the list is completed first and kept
        // until the response is submitted, when nghttp2 copies them. ":status" must come before
        // ordinary headers, and HTTP/2 wants names in lower case.
        std::vector<QByteArray> texts{":status", QByteArray::number(reply.status)};
        for (const auto &[name, value] : reply.headers)
            texts.insert(texts.end(), {name.toLower(), value});
        // The length is that of the whole body even when it is cut: 100 bytes cut after 30 still
        // announce 100, so the client can tell that some are missing.
        texts.insert(texts.end(), {"content-length", QByteArray::number(reply.body.size())});
        std::vector<nghttp2_nv> fields;
        for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
            fields.push_back({reinterpret_cast<uint8_t *>(texts[i].data()), reinterpret_cast<uint8_t *>(texts[i + 1].data()),
                              size_t(texts[i].size()), size_t(texts[i + 1].size()), NGHTTP2_NV_FLAG_NONE});
        }
        nghttp2_data_provider body{};
        body.read_callback = &Connection::readBody;
        // A cut after 0 bytes still counts as a body; without the provider the headers would end
        // the stream and the answer would look complete.
        const bool hasBody = !reply.body.isEmpty() || reply.bodyCutAfter;
        nghttp2_submit_response(m_session, streamId, fields.data(), fields.size(), hasBody ? &body : nullptr);
        flush();
        // The kept part was flushed above, ahead of the reset. disconnectFromHost() still writes
        // out what the socket has buffered, which abort() would throw away.
        if (reply.bodyCutAfter && reply.resetStream)
            reset(streamId);
        else if (reply.bodyCutAfter)
            m_socket->disconnectFromHost();
    }

    void reset(int32_t streamId)
    {
        nghttp2_submit_rst_stream(m_session, NGHTTP2_FLAG_NONE, streamId, NGHTTP2_INTERNAL_ERROR);
        flush();
    }

    void receive()
    {
        const QByteArray data = m_socket->readAll();
        if (nghttp2_session_mem_recv(m_session, reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())) < 0) {
            m_socket->abort();
            return;
        }
        // Reading can queue frames of the session's own, such as acknowledgements of settings and
        // pings, so it flushes even when no reply is due.
        flush();
    }

    void flush()
    {
        if (m_socket && nghttp2_session_send(m_session) != 0)
            m_socket->abort();
    }

    FakeAuthority &m_authority;
    QPointer<QSslSocket> m_socket;
    nghttp2_session *m_session = nullptr;
    std::map<int32_t, Stream> m_streams;
};

Http2Peer::Http2Peer(FakeAuthority &authority) : m_authority(authority)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(authority.tlsCertificate());
    configuration.setPrivateKey(authority.tlsKey());
    configuration.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2});
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied. Each
        // Connection has the peer as parent and deletes itself when its socket disconnects.
        while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
            ++m_accepted;
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            new Connection(m_authority, socket, this);
        }
    });
    // Port 0 lets the system choose a free one, which url() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the HTTP/2 peer cannot listen on 127.0.0.1");
}

Http2Peer::~Http2Peer() = default;

QString Http2Peer::url() const
{
    return u"https://127.0.0.1:"_s + QString::number(m_server.serverPort());
}

} // namespace ravlo::test
