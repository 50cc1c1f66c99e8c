#pragma once

#include "data/remote/http_request.h"
#include "data/remote/transport_error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

class QAbstractSocket;

namespace ravlo {

// Follows one attempt on the wire and cuts it off when one of its time-outs runs out: connect
// from the start until the connection (with its TLS handshake) is up, send until the whole body is
// out, receive from then until the answer is complete, restarting whenever a part of it arrives.
class ExchangeWatch : public QObject
{
public:
    struct Timeouts
    {
        std::optional<std::chrono::milliseconds> connect;
        std::optional<std::chrono::milliseconds> send;
        std::optional<std::chrono::milliseconds> receive;
    };

    ExchangeWatch(Timeouts timeouts, qint64 bodySize);

    std::optional<TransportErrorKind> expired() const { return m_expired; }
    std::optional<std::chrono::milliseconds> expiredAfter() const;
    bool isCancelled() const { return m_cancelled; }
    bool isConnected() const { return m_connected; }
    bool isRequestWritten() const { return m_written; }
    const QStringList &tlsErrors() const { return m_tlsErrors; }

    // Queued, so that the caller (a destructor, say) is not re-entered by the resumed request.
    void cancel();

protected:
    virtual bool isDone() const = 0;
    virtual void abortExchange() = 0;

    void connected();
    void requestWritten();
    void answerProgress();
    void addTlsError(QString text) { m_tlsErrors.append(std::move(text)); }
    void stopTimers();

private:
    void startReceiving();
    void expire(TransportErrorKind kind);

    std::optional<std::chrono::milliseconds> m_sendTimeout;
    std::optional<std::chrono::milliseconds> m_receiveTimeout;
    qint64 m_bodySize;
    bool m_connected = false;
    bool m_written = false;
    bool m_cancelled = false;
    std::optional<TransportErrorKind> m_expired;
    QStringList m_tlsErrors;
    QTimer m_connectTimer;
    QTimer m_sendTimer;
    QTimer m_receiveTimer;
};

// One HTTP/1.1 exchange over a connection of its own, closed afterwards. It sends the request
// line, "Host", exactly the request's headers, "Content-Length" and "Connection: close", nothing
// else: the platform's stack adds headers of its own (a language among them) that some peers must
// not see. TLS errors are never ignored; the application proxy applies as to every socket.
class HttpWireExchange final : public ExchangeWatch
{
    Q_OBJECT

public:
    struct Answer
    {
        int statusCode = 0;
        QByteArray reasonPhrase;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };

    // Starts from the event loop, so that `finished` always comes after the caller waits for it.
    HttpWireExchange(const HttpRequest &request, Timeouts timeouts);
    ~HttpWireExchange() override;

    bool isFinished() const { return m_finished; }
    // Present when a whole answer arrived.
    const std::optional<Answer> &answer() const { return m_answer; }
    // Otherwise why not, in the terms of the platform's network replies.
    QNetworkReply::NetworkError error() const { return m_error; }
    const QString &errorString() const { return m_errorString; }

Q_SIGNALS:
    void finished();

protected:
    bool isDone() const override { return m_finished; }
    void abortExchange() override;

private:
    enum class Stage { head, body, chunkSize, chunkData, trailers, done };
    enum class Framing { none, length, chunked, untilClose };

    void start();
    void socketReady();
    void written();
    void received();
    void closedByPeer();
    // Reads what the buffer holds; false when the answer is malformed.
    bool parse();
    bool parseHead(QByteArrayView head);
    std::optional<QByteArray> takeLine();
    void succeed();
    void fail(QNetworkReply::NetworkError error, QString text);
    void finish();

    HttpRequest m_request;
    QByteArray m_outgoing;
    QByteArray m_problem; // a request that cannot go on the wire as it is
    QPointer<QAbstractSocket> m_socket;
    qint64 m_unwritten = 0;
    QByteArray m_buffer;
    Stage m_stage = Stage::head;
    Framing m_framing = Framing::none;
    qint64 m_remaining = 0;
    std::optional<Answer> m_answer;
    Answer m_partial;
    bool m_finished = false;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
};

} // namespace ravlo
