#pragma once

#include "data/signing/token_service.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class QThread;

namespace ravlo {

class Pkcs11Module;

// A request to the token worker. "pin" in args is the only secret; the text form never shows it.
struct Pkcs11Request
{
    qint64 id = 0;
    QString op;
    QVariantMap args;

    QString toString() const;
};

// The worker's answer to one request: a result, or an error map {"problem", "message", "detail"}.
struct Pkcs11Reply
{
    qint64 id = 0;
    QVariant result;
    std::optional<QVariantMap> error;
};

// The worker's inbox: filled by the client, emptied by the worker thread in arrival order.
class Pkcs11RequestChannel
{
public:
    // False when the channel is closed.
    bool send(Pkcs11Request request);
    // Blocks until a request arrives; none once the channel is closed and empty.
    std::optional<Pkcs11Request> receive();
    void close();
    // Closes the channel, drops the requests not yet taken and tells the worker that a successor
    // may own the token by now: the client gave up waiting for it.
    void abandon();
    bool isAbandoned() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pkcs11Request> m_queue;
    bool m_closed = false;
    bool m_abandoned = false;
};

// The client's inbox: the worker sends from its thread, the client receives on its own thread
// through its event loop. Once closed, nothing more is delivered, also what was already on its way.
class Pkcs11ReplyChannel : public std::enable_shared_from_this<Pkcs11ReplyChannel>
{
public:
    using Message = std::variant<std::shared_ptr<Pkcs11RequestChannel>, Pkcs11Reply>;

    // Deliveries run on the thread of `context`.
    Pkcs11ReplyChannel(QObject *context, std::function<void(Message)> handler);
    void send(Message message);
    // Call on the receiving thread.
    void close();

private:
    std::mutex m_mutex;
    QPointer<QObject> m_context; // read under the mutex on the sending side
    std::function<void(Message)> m_handler;
    bool m_closed = false;
};

// Owns the loaded Cryptoki library, its one session and the login, on the worker thread. Every
// Cryptoki failure becomes a SigningFailure here.
class Pkcs11Worker
{
public:
    Pkcs11Worker();
    ~Pkcs11Worker();
    Pkcs11Worker(const Pkcs11Worker &) = delete;
    Pkcs11Worker &operator=(const Pkcs11Worker &) = delete;

    QVariant handle(const QString &op, const QVariantMap &args);

    QVariantList tokens(const QString &path);
    QVariantList certificates(const QString &path, quint64 slot, const std::optional<QString> &pin);
    QByteArray sign(const QString &path, quint64 slot, const QByteArray &certificate, const QByteArray &data,
                    const std::optional<QString> &pin);
    bool isLoggedIn(const QString &path, quint64 slot) const;
    void logout();
    void dispose();
    // As dispose, for a worker that was given up on: closes its session without logging out.
    void abandon();

private:
    struct KeyChoice
    {
        unsigned long handle = 0; // CK_OBJECT_HANDLE
        // The key was taken because it is the token's only one, not because its id matched.
        bool guessed = false;
    };

    Pkcs11Module &load(const QString &path);
    quint64 sessionFor(quint64 slot);
    void login(quint64 session, const QString &pin);
    template<typename F>
    auto guard(F &&operation) -> decltype(operation());
    [[noreturn]] void fail(const class Pkcs11Exception &error);
    void forgetSession();
    QByteArray signWith(quint64 session, const QByteArray &certificate, const QByteArray &data,
                        const std::optional<QString> &pin);
    QByteArray signWithKey(quint64 session, const KeyChoice &key, const QByteArray &certificate,
                           const QByteArray &data);
    KeyChoice privateKeyFor(quint64 session, const QByteArray &certificate);
    const QList<unsigned long> &mechanisms();

    std::unique_ptr<Pkcs11Module> m_module;
    std::optional<quint64> m_session;
    std::optional<quint64> m_slot;
    bool m_loggedIn = false;
    // What the session found before: a token searches its objects (often on disk or over USB) on
    // every lookup, and neither the key nor the mechanisms change while the session lasts.
    std::optional<std::pair<QByteArray, KeyChoice>> m_key;
    std::optional<QList<unsigned long>> m_mechanisms;
};

// The worker thread's body: sends its request channel to `client` first, then answers every request
// until "dispose" (or until the request channel is closed).
void pkcs11WorkerMain(std::shared_ptr<Pkcs11ReplyChannel> client);

// The TokenService over the token worker thread, started at the first request. Lives on the UI
// thread and never blocks it.
class Pkcs11Client final : public QObject, public TokenService
{
    Q_OBJECT
public:
    explicit Pkcs11Client(std::chrono::milliseconds disposeWait = std::chrono::seconds(5),
                          QObject *parent = nullptr);
    ~Pkcs11Client() override;

    QCoro::Task<QList<TokenInfo>> tokens(QString libraryPath) override;
    QCoro::Task<QList<TokenCertificate>> certificates(QString libraryPath, quint64 slotId,
                                                      std::optional<QString> pin = {}) override;
    QCoro::Task<QByteArray> sign(QByteArray certificate, QByteArray data, QString libraryPath,
                                 std::optional<QString> pin, quint64 slotId) override;
    QCoro::Task<bool> isLoggedIn(QString libraryPath, quint64 slotId) override;
    QCoro::Task<> logout() override;
    QCoro::Task<> dispose() override;

    // Whether a worker is running or starting.
    bool isRunning() const { return m_start.has_value(); }
    // The worker's thread while the client has one; a worker left behind at dispose deletes its
    // thread when it ends, so holding this lets an owner wait for that end.
    QPointer<QThread> workerThread() const { return m_thread; }

private:
    // A request waiting for its answer. An answer from the worker resumes the coroutine that waits
    // for it straight from its delivery; a failure made on this side resumes it from the event
    // loop, never inside the call that failed it (such as the destructor).
    struct Pending
    {
        std::optional<QVariant> result;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool done = false;
    };
    class PendingAnswer;

    QFuture<std::shared_ptr<Pkcs11RequestChannel>> start();
    QCoro::Task<QVariant> call(QString op, QVariantMap args);
    // Registers a pending call and sends its request; failed at once when the worker is gone.
    std::shared_ptr<Pending> send(const std::shared_ptr<Pkcs11RequestChannel> &channel, QString op,
                                  QVariantMap args, qint64 *id = nullptr);
    void failPending(qint64 id, std::exception_ptr error);
    static void fail(const std::shared_ptr<Pending> &pending, std::exception_ptr error);
    void receive(Pkcs11ReplyChannel::Message message);
    void shutDown();

    const std::chrono::milliseconds m_disposeWait;
    QPointer<QThread> m_thread;
    std::shared_ptr<Pkcs11ReplyChannel> m_replies;
    std::shared_ptr<Pkcs11RequestChannel> m_requests;
    std::optional<QFuture<std::shared_ptr<Pkcs11RequestChannel>>> m_start;
    std::shared_ptr<QPromise<std::shared_ptr<Pkcs11RequestChannel>>> m_startPromise;
    QHash<qint64, std::shared_ptr<Pending>> m_pending;
    qint64 m_nextId = 0;
};

} // namespace ravlo
