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
// out, receive from then until the answer is complete, restarting whenever a part of it arrives;
// and the total, from the start until the answer is complete, which no trickle of bytes restarts.
class ExchangeWatch : public QObject
{
public:
    struct Timeouts
    {
        std::optional<std::chrono::milliseconds> connect;
        std::optional<std::chrono::milliseconds> send;
        std::optional<std::chrono::milliseconds> receive;
        std::optional<std::chrono::milliseconds> total = std::nullopt;
    };

    ExchangeWatch(Timeouts timeouts, qint64 bodySize);

    // The kind of the stage that ran out of time; the total counts as the stage it cut short.
    std::optional<TransportErrorKind> expired() const { return m_expired; }
    bool expiredInTotal() const { return m_expiredInTotal; }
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
    void expireInTotal();

    std::optional<std::chrono::milliseconds> m_sendTimeout;
    std::optional<std::chrono::milliseconds> m_receiveTimeout;
    qint64 m_bodySize;
    bool m_connected = false;
    bool m_written = false;
    bool m_cancelled = false;
    std::optional<TransportErrorKind> m_expired;
    bool m_expiredInTotal = false;
    QStringList m_tlsErrors;
    QTimer m_connectTimer;
    QTimer m_sendTimer;
    QTimer m_receiveTimer;
    QTimer m_totalTimer;
};

// What one exchange on the exact wire takes from a server before it gives up on the answer, so
// that a broken or hostile server can neither fill the memory nor hold a request open.
struct HttpWireLimits
{
    // A token answer is a few KB; this leaves room for an error page.
    static constexpr qint64 kMaxBodySize = 1024 * 1024;
    static constexpr qsizetype kMaxHeadSize = 64 * 1024;
    static constexpr int kMaxHeaderLines = 100;
    static constexpr int kMaxInterimAnswers = 8;
    // The identity service's connect and receive time-outs with room to spare.
    static constexpr std::chrono::milliseconds kDeadline{60'000};

    qint64 maxBodySize = kMaxBodySize; // the body as it arrives, before any decoding
    qsizetype maxHeadSize = kMaxHeadSize; // the status line and header lines of one head; the trailers
    int maxHeaderLines = kMaxHeaderLines; // of one head, and trailer lines
    int maxInterimAnswers = kMaxInterimAnswers; // 1xx answers before the final one
    std::optional<std::chrono::milliseconds> deadline = kDeadline; // the whole exchange, from its start
};

// One HTTP/1.1 exchange over a connection of its own, closed afterwards. It sends the request
// line, "Host", exactly the request's headers, "Content-Length" and "Connection: close", nothing
// else: the platform's stack adds headers of its own (a language among them) that some peers must
// not see. TLS errors are never ignored; the application proxy applies as to every socket. It takes
// no more of an answer, and no longer, than its limits allow.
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

    // The answer is read from the socket this many bytes at a time at most, and the socket holds
    // no more than this many unread.
    static constexpr qint64 kReadSize = 16 * 1024;

    // Starts from the event loop, so that `finished` always comes after the caller waits for it.
    // The limits' deadline is the exchange's total time-out.
    HttpWireExchange(const HttpRequest &request, Timeouts timeouts, HttpWireLimits limits = {});
    ~HttpWireExchange() override;

    bool isFinished() const { return m_finished; }
    // Present when a whole answer arrived.
    const std::optional<Answer> &answer() const { return m_answer; }
    // Otherwise why not, in the terms of the platform's network replies.
    QNetworkReply::NetworkError error() const { return m_error; }
    const QString &errorString() const { return m_errorString; }
    // The most bytes of the answer held at once: the part not yet read through, the head or
    // trailers read so far and the body.
    qint64 peakBuffered() const { return m_peakBuffered; }

Q_SIGNALS:
    void finished();

protected:
    bool isDone() const override { return m_finished; }
    void abortExchange() override;

private:
    enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailers, done };
    enum class Framing { none, length, chunked, untilClose };

    void start();
    void socketReady();
    void written();
    void received();
    void closedByPeer();
    // Reads what the socket holds, a piece at a time; false once the exchange has ended.
    bool readAvailable();
    // Reads what the buffer holds; false when the answer is malformed or passes a limit.
    bool parse();
    bool parseHead();
    // False, with the reason the answer is refused.
    bool refuse(QString reason);
    std::optional<QByteArray> takeLine();
    // A line of a head or of the trailers, counted in their size.
    std::optional<QByteArray> takeHeadLine();
    void succeed();
    void fail(QNetworkReply::NetworkError error, QString text);
    void finish();

    HttpRequest m_request;
    HttpWireLimits m_limits;
    QByteArray m_outgoing;
    QString m_problem; // a request that cannot go on the wire as it is
    QPointer<QAbstractSocket> m_socket;
    qint64 m_unwritten = 0;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes at the buffer's start searched for a line end in vain
    Stage m_stage = Stage::head;
    Framing m_framing = Framing::none;
    qint64 m_remaining = 0;
    QList<QByteArray> m_headLines; // of the head being read, status line first
    qsizetype m_headSize = 0;      // of the head or trailers being read
    int m_trailerLines = 0;
    int m_interimAnswers = 0;
    bool m_closeNotified = false; // the TLS session was ended by the server
    QString m_refusal;
    qint64 m_peakBuffered = 0;
    std::optional<Answer> m_answer;
    Answer m_partial;
    bool m_finished = false;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
};

} // namespace ravlo
