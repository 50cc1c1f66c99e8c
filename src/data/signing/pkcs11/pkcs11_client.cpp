/*
 * Runs token operations on a worker thread and offers them as coroutines. The first operation
 * starts the worker, whose first message is the channel for requests; call() waits for that
 * channel, sends the request under a fresh id and suspends until receive() matches a reply to the
 * id. m_pending holds the requests still unanswered, and an entry leaves it exactly once, by a
 * reply, a failure or shutDown(). Each public operation packs its arguments into a map and checks
 * the type or shape of what comes back. After dispose() the client is back in its unstarted state,
 * and a further call starts a new worker.
 */
#include "data/signing/pkcs11/pkcs11_worker.h"

#include "core/crypto/der.h"
#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/utils/secret_text.h"

#include <QThread>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &pkcs11ClientLog()
{
    return Logger::get(u"Pkcs11");
}

// Wrapped as a pointer rather than thrown, because it is mostly stored in a promise or a pending
// request and rethrown later in the coroutine that waits there.
std::exception_ptr shutDownError()
{
    return std::make_exception_ptr(SigningFailure(SigningProblem::tokenError, u"The signer was shut down"_s));
}

SigningFailure unreadableAnswer(const QString &what)
{
    return SigningFailure(SigningProblem::tokenError, u"The token worker gave an unreadable answer: "_s + what);
}

QVariantMap pathAndSlot(const QString &path, quint64 slot)
{
    QVariantMap args;
    args.insert(u"path"_s, path);
    args.insert(u"slot"_s, QVariant::fromValue<qulonglong>(slot));
    return args;
}

} // namespace

Pkcs11Client::Pkcs11Client(std::chrono::milliseconds disposeWait, QObject *parent)
    : QObject(parent), m_disposeWait(disposeWait)
{
}

// The farewell request is not entered in m_pending, since no coroutine waits for it. It must go
// out before shutDown(), which closes the request channel. Calls still waiting are failed there
// and resume later from the event loop, when this object is already gone; they hold their own
// share of the pending state and do not need the client for it.
Pkcs11Client::~Pkcs11Client()
{
    if (m_requests) {
        // Let the worker finalize the library on its own; nobody waits for the answer.
        m_requests->send(Pkcs11Request{m_nextId++, u"dispose"_s, {}});
    }
    shutDown();
}

// Callers that arrive while the worker is starting all get the same future, so only one thread is
// created. The future is fulfilled in receive(), or failed by shutDown() if the client ends first.
QFuture<std::shared_ptr<Pkcs11RequestChannel>> Pkcs11Client::start()
{
    if (m_start)
        return *m_start;
    m_startPromise = std::make_shared<QPromise<std::shared_ptr<Pkcs11RequestChannel>>>();
    m_startPromise->start();
    m_start = m_startPromise->future();
    m_replies = std::make_shared<Pkcs11ReplyChannel>(this, [this](Pkcs11ReplyChannel::Message message) {
        receive(std::move(message));
    });
    auto replies = m_replies;
    // The thread captures its own share of the reply channel and not the client, so a worker that
    // outlives the client still has a valid channel object. The thread also has no parent that
    // would delete it while it runs.
    m_thread = QThread::create([replies] { pkcs11WorkerMain(replies); });
    m_thread->setObjectName(u"pkcs11"_s);
    // A worker stuck in a library call is left behind at dispose; it deletes itself when it ends.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
    return *m_start;
}

void Pkcs11Client::receive(Pkcs11ReplyChannel::Message message)
{
    if (auto *channel = std::get_if<std::shared_ptr<Pkcs11RequestChannel>>(&message)) {
        // Without an open promise nobody is waiting for a start, and the channel is dropped.
        if (m_startPromise) {
            m_requests = *channel;
            m_startPromise->addResult(*channel);
            m_startPromise->finish();
            m_startPromise.reset();
        }
        return;
    }
    Pkcs11Reply reply = std::get<Pkcs11Reply>(std::move(message));
    // Taking the entry out makes a late answer harmless: once dispose() has given up on an id, a
    // reply to it finds nothing here and is ignored.
    const auto pending = m_pending.take(reply.id);
    if (!pending)
        return;
    if (reply.error) {
        const QVariantMap &error = *reply.error;
        // A problem name this side does not know still becomes a failure, with tokenError as its
        // kind.
        const SigningProblem problem =
            signingProblemByName(error.value(u"problem"_s).toString()).value_or(SigningProblem::tokenError);
        const QVariant detail = error.value(u"detail"_s);
        pending->error = std::make_exception_ptr(
            SigningFailure(problem, error.value(u"message"_s).toString(),
                           detail.isValid() && !detail.isNull() ? std::optional(detail.toString()) : std::nullopt));
    } else {
        pending->result = std::move(reply.result);
    }
    pending->done = true;
    // Resumed here, from the answer's own delivery: a second event per signature showed in its
    // time. The caller may end this client while it runs, so nothing of it is touched after.
    if (const std::coroutine_handle<> waiter = std::exchange(pending->waiter, nullptr))
        waiter.resume();
}

// Awaits a pending request; an answer that came already is taken without suspending.
class Pkcs11Client::PendingAnswer
{
public:
    explicit PendingAnswer(std::shared_ptr<Pending> pending) : m_pending(std::move(pending)) {}
    bool await_ready() const noexcept { return m_pending->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_pending->waiter = waiter; }
    QVariant await_resume()
    {
        if (m_pending->error)
            std::rethrow_exception(m_pending->error);
        // The result is moved out, so a pending request can be awaited once only; it also has room
        // for a single waiter.
        return std::move(*m_pending->result);
    }

private:
    std::shared_ptr<Pending> m_pending;
};

std::shared_ptr<Pkcs11Client::Pending> Pkcs11Client::send(const std::shared_ptr<Pkcs11RequestChannel> &channel,
                                                          QString op, QVariantMap args, qint64 *idOut)
{
    const qint64 id = m_nextId++;
    auto pending = std::make_shared<Pending>();
    // Entered before sending, because failPending() finds the request by its id when the channel
    // is missing or refuses it. The caller then gets a request that is already done, and its
    // co_await throws at once.
    m_pending.insert(id, pending);
    if (idOut)
        *idOut = id;
    if (!channel || !channel->send(Pkcs11Request{id, std::move(op), std::move(args)}))
        failPending(id, shutDownError());
    return pending;
}

void Pkcs11Client::failPending(qint64 id, std::exception_ptr error)
{
    if (const auto pending = m_pending.take(id))
        fail(pending, std::move(error));
}

// Resuming is deferred to the event loop because fail() is called from the middle of shutDown()
// and the destructor; a caller resumed on the spot could re-enter or delete the client while they
// are still working.
void Pkcs11Client::fail(const std::shared_ptr<Pending> &pending, std::exception_ptr error)
{
    pending->error = std::move(error);
    pending->done = true;
    const std::coroutine_handle<> waiter = std::exchange(pending->waiter, nullptr);
    if (!waiter)
        return; // not waiting yet: the awaiter finds the failure and does not suspend
    // On this thread's event loop, as a future's waiter was.
    QTimer::singleShot(0, [waiter] { waiter.resume(); });
}

QCoro::Task<QVariant> Pkcs11Client::call(QString op, QVariantMap args)
{
    // The client may be deleted while the worker is starting. The future is a local copy and stays
    // valid, but send() needs the members, hence the check after the wait.
    QPointer<Pkcs11Client> self(this);
    const QFuture<std::shared_ptr<Pkcs11RequestChannel>> starting = start();
    const std::shared_ptr<Pkcs11RequestChannel> channel = co_await starting;
    if (!self)
        std::rethrow_exception(shutDownError());
    PendingAnswer answer(send(channel, std::move(op), std::move(args)));
    co_return co_await answer;
}

QCoro::Task<QList<TokenInfo>> Pkcs11Client::tokens(QString libraryPath)
{
    QVariantMap args;
    args.insert(u"path"_s, libraryPath);
    QCoro::Task<QVariant> calling = call(u"tokens"_s, std::move(args));
    const QVariant result = co_await std::move(calling);
    QList<TokenInfo> tokens;
    // A malformed map is reported as a SigningFailure like the other token errors, so callers need
    // not know about std::invalid_argument.
    try {
        for (const QVariant &entry : result.toList())
            tokens.append(TokenInfo::fromMap(entry.toMap()));
    } catch (const std::invalid_argument &error) {
        throw unreadableAnswer(QString::fromUtf8(error.what()));
    }
    co_return tokens;
}

QCoro::Task<QList<TokenCertificate>> Pkcs11Client::certificates(QString libraryPath, quint64 slotId,
                                                                std::optional<QString> pin)
{
    QVariantMap args = pathAndSlot(libraryPath, slotId);
    if (pin)
        args.insert(u"pin"_s, *pin);
    wipeSecret(pin);
    QCoro::Task<QVariant> calling = call(u"certificates"_s, std::move(args));
    const QVariant result = co_await std::move(calling);
    QList<TokenCertificate> certificates;
    for (const QVariant &entry : result.toList()) {
        const QVariantMap map = entry.toMap();
        const QVariant der = map.value(u"der"_s);
        const QVariant id = map.value(u"id"_s);
        const QVariant label = map.value(u"label"_s);
        const QVariant hasKey = map.value(u"hasPrivateKey"_s);
        // The types are compared strictly because QVariant converts silently: the text "no" would
        // pass through toBool() as true. Only the id may be null. A wrong type fails the whole
        // call, whereas bytes that do not parse as a certificate cost just that entry: of three
        // objects with one unparsable, two are returned.
        if (der.typeId() != QMetaType::QByteArray || label.typeId() != QMetaType::QString ||
            hasKey.typeId() != QMetaType::Bool || (!id.isNull() && id.typeId() != QMetaType::QByteArray))
            throw unreadableAnswer(u"a certificate object"_s);
        try {
            certificates.append(TokenCertificate{X509Certificate::parse(der.toByteArray()),
                                                 id.isNull() ? std::nullopt : std::optional(id.toByteArray()),
                                                 label.toString(), hasKey.toBool()});
        } catch (const DerFormatError &error) {
            pkcs11ClientLog().warning(u"Skipping an unreadable certificate object: "_s + error.message());
        }
    }
    co_return certificates;
}

QCoro::Task<QByteArray> Pkcs11Client::sign(QByteArray certificate, QByteArray data, QString libraryPath,
                                           std::optional<QString> pin, quint64 slotId)
{
    QVariantMap args = pathAndSlot(libraryPath, slotId);
    args.insert(u"certificate"_s, certificate);
    args.insert(u"data"_s, data);
    if (pin)
        args.insert(u"pin"_s, *pin);
    wipeSecret(pin);
    QCoro::Task<QVariant> calling = call(u"sign"_s, std::move(args));
    const QVariant result = co_await std::move(calling);
    // toByteArray() would also turn a string or a number into bytes, and these would then pass for
    // a signature.
    if (result.typeId() != QMetaType::QByteArray)
        throw unreadableAnswer(u"the signature"_s);
    co_return result.toByteArray();
}

QCoro::Task<bool> Pkcs11Client::isLoggedIn(QString libraryPath, quint64 slotId)
{
    QCoro::Task<QVariant> calling = call(u"isLoggedIn"_s, pathAndSlot(libraryPath, slotId));
    const QVariant result = co_await std::move(calling);
    if (result.typeId() != QMetaType::Bool)
        throw unreadableAnswer(u"the login state"_s);
    co_return result.toBool();
}

QCoro::Task<> Pkcs11Client::logout()
{
    // With no worker there is no login to end, and call() would start one just for this.
    if (!m_start)
        co_return;
    QCoro::Task<QVariant> calling = call(u"logout"_s, QVariantMap());
    co_await std::move(calling);
}

QCoro::Task<> Pkcs11Client::dispose()
{
    if (!m_start)
        co_return;
    QPointer<Pkcs11Client> self(this);
    const QFuture<std::shared_ptr<Pkcs11RequestChannel>> started = *m_start;
    try {
        const std::shared_ptr<Pkcs11RequestChannel> channel = co_await started;
        if (!self)
            co_return;
        qint64 id = -1;
        PendingAnswer answer(send(channel, u"dispose"_s, QVariantMap(), &id));
        // A worker stuck inside the library never answers: stop waiting after a while, and tell it
        // so, for a successor may use the token before it returns.
        QTimer::singleShot(m_disposeWait, Qt::PreciseTimer, this, [this, id, channel] {
            if (!m_pending.contains(id))
                return;
            channel->abandon();
            failPending(id, std::make_exception_ptr(std::runtime_error("no answer in time")));
        });
        co_await answer;
    } catch (const std::exception &error) {
        pkcs11ClientLog().fine(u"Worker did not finalize cleanly: "_s + QString::fromUtf8(error.what()));
    }
    // Reached after a clean answer, a timeout or a refused request alike, so the client is reset
    // in each case. If it was deleted during the wait, its destructor has done this already.
    if (self)
        shutDown();
}

// Drops the worker without waiting for its thread to end. Safe to repeat: each member is tested or
// simply emptied, so a second run finds nothing to do.
void Pkcs11Client::shutDown()
{
    if (m_replies)
        m_replies->close();
    if (m_requests)
        m_requests->close();
    m_replies.reset();
    m_requests.reset();
    m_thread.clear();
    m_start.reset();
    if (m_startPromise) {
        m_startPromise->setException(shutDownError());
        m_startPromise->finish();
        m_startPromise.reset();
    }
    // The map is emptied before the requests are failed, so none of them can be matched by a reply
    // any more.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &call : pending)
        fail(call, shutDownError());
}

} // namespace ravlo
