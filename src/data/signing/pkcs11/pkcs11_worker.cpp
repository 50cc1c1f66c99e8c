/*
 * Runs token requests one at a time on a worker thread and posts the answers to the client's
 * thread. pkcs11WorkerMain takes each request from a Pkcs11RequestChannel, lets
 * Pkcs11Worker::handle run it, and sends a reply with the same id through the Pkcs11ReplyChannel.
 * The worker keeps one library, one session, the login flag and what it found in that session, so
 * calls need the order load, sessionFor, login, then the token operation. Cryptoki errors that
 * pass through guard or fail become SigningFailure, and the ones that mean a lost token also clear
 * the session state. The channels lock a mutex; the worker's own state has none and must stay on
 * its thread.
 */
#include "data/signing/pkcs11/pkcs11_worker.h"

#include "core/crypto/rsa.h"
#include "core/crypto/x509.h"
#include "core/errors/argument_error.h"
#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/utils/secret_text.h"
#include "data/signing/pkcs11/pkcs11_constants.h"
#include "data/signing/pkcs11/pkcs11_module.h"

#include <QFileInfo>
#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &pkcs11WorkerLog()
{
    return Logger::get(u"Pkcs11");
}

// The cache is per thread, so it needs no lock. The reference points into the hash, and a later
// insert may move its entries, so copy the bytes into a template at once rather than keep the
// reference.
const QByteArray &ulongBytes(CK_ULONG value)
{
    // Only a handful of constants are ever asked for; keep their octets.
    static thread_local QHash<CK_ULONG, QByteArray> cache;
    auto it = cache.find(value);
    if (it == cache.end())
        it = cache.insert(value, Pkcs11Module::ulongValue(value));
    return *it;
}

QString requireText(const QVariantMap &args, const QString &name)
{
    const QVariant value = args.value(name);
    // The type is checked instead of converted, because toString() would turn a number into text
    // silently. A missing key yields an invalid variant and fails the same test; an empty text
    // passes.
    if (value.typeId() != QMetaType::QString)
        throw ArgumentError(name, u"Missing or not a text"_s);
    return value.toString();
}

// Accepts the four integer types a slot number may arrive in. A signed value must not be negative:
// -1 leaves the switch and throws, where a plain conversion would give 18446744073709551615.
quint64 requireSlot(const QVariantMap &args, const QString &name)
{
    const QVariant value = args.value(name);
    switch (value.typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return value.toULongLong();
    case QMetaType::LongLong:
    case QMetaType::Int:
        if (value.toLongLong() >= 0)
            return value.toULongLong();
        break;
    default:
        break;
    }
    throw ArgumentError(name, u"Missing or not a slot number"_s, value.toString());
}

QByteArray requireBytes(const QVariantMap &args, const QString &name)
{
    const QVariant value = args.value(name);
    if (value.typeId() != QMetaType::QByteArray)
        throw ArgumentError(name, u"Missing or not bytes"_s);
    return value.toByteArray();
}

// An absent or null PIN means that none was given, which certificates() and signWith() treat
// differently from a wrong one. Another type is an error and is not converted.
std::optional<QString> optionalPin(const QVariantMap &args)
{
    const QVariant value = args.value(u"pin"_s);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw ArgumentError(u"pin"_s, u"Not a text"_s); // never the value: it is a secret
    return value.toString();
}

// Codes after which the session handle is of no more use. fail() clears the session state on them,
// and sign() may then retry, so adding a code here changes both.
bool isTokenGone(CK_RV code)
{
    switch (code) {
    case CKR_SLOT_ID_INVALID:
    case CKR_DEVICE_REMOVED:
    case CKR_SESSION_CLOSED:
    case CKR_SESSION_HANDLE_INVALID:
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED:
        return true;
    default:
        return false;
    }
}

// Picks the most telling text for an exception. For example, a slot of -1 gives "Invalid argument
// (slot): Missing or not a slot number: -1"; without a value the last part is left out.
QString workerErrorText(const std::exception &error)
{
    if (const auto *p11 = dynamic_cast<const Pkcs11Exception *>(&error))
        return p11->text();
    if (const auto *argument = dynamic_cast<const ArgumentError *>(&error))
        return u"Invalid argument ("_s + argument->name() + u"): "_s + argument->message() +
               (argument->value().isEmpty() ? QString() : u": "_s + argument->value());
    if (const auto *load = dynamic_cast<const Pkcs11LoadError *>(&error))
        return load->text();
    return QString::fromUtf8(error.what());
}

// Wipes the request's copy of the PIN; the copies of its sender are wiped by them.
void wipePin(Pkcs11Request &request)
{
    const auto it = request.args.find(u"pin"_s);
    if (it == request.args.end())
        return;
    // data() points at the string inside the variant, so the wipe reaches the stored text;
    // toString() would hand out another QString object. A value of another type is just erased.
    if (it->typeId() == QMetaType::QString)
        wipeSecret(*static_cast<QString *>(it->data()));
    request.args.erase(it);
}

// For failures that are not a SigningFailure: they carry no problem of their own, so they are
// reported as tokenError and without a "detail" entry.
QVariantMap errorMap(const QString &message)
{
    QVariantMap error;
    error.insert(u"problem"_s, u"tokenError"_s);
    error.insert(u"message"_s, message);
    return error;
}

} // namespace

// ---- messages and channels ----

QString Pkcs11Request::toString() const
{
    // Byte arrays are shown by size alone, so 300 bytes under "data" read as "data: 300 bytes".
    // The map is sorted by key, which keeps the order of the parts stable.
    QStringList parts;
    for (auto it = args.constBegin(); it != args.constEnd(); ++it) {
        QString value;
        if (it.key() == u"pin")
            value = it->isNull() ? u"none"_s : u"***"_s;
        else if (it->typeId() == QMetaType::QByteArray)
            value = QString::number(it->toByteArray().size()) + u" bytes"_s;
        else
            value = it->toString();
        parts << it.key() + u": "_s + value;
    }
    return u"Pkcs11Request("_s + QString::number(id) + u", "_s + op + u", {"_s + parts.join(u", "_s) + u"})"_s;
}

bool Pkcs11RequestChannel::send(Pkcs11Request request)
{
    {
        // The closed test and the push share one lock, so no request can enter the queue after
        // close() or abandon(). The lock ends before the notify, so the woken thread need not wait
        // for it.
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_queue.push_back(std::move(request));
    }
    m_wake.notify_one();
    return true;
}

std::optional<Pkcs11Request> Pkcs11RequestChannel::receive()
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping and after each wake-up, so a request or a close that
    // came earlier is not missed and a spurious wake-up does no harm.
    m_wake.wait(lock, [this] { return !m_queue.empty() || m_closed; });
    // The queue is tested, not m_closed: requests queued before close() are still handed out. With
    // two queued at the close, two calls return them and the third returns none.
    if (m_queue.empty())
        return std::nullopt;
    Pkcs11Request request = std::move(m_queue.front());
    m_queue.pop_front();
    return request;
}

void Pkcs11RequestChannel::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_all();
}

// Both flags and the emptying of the queue happen under one lock, so a worker whose receive() ends
// because of this call also sees isAbandoned(). A request the worker has already taken is not
// touched; the worker wipes that one itself.
void Pkcs11RequestChannel::abandon()
{
    std::deque<Pkcs11Request> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_abandoned = true;
        dropped.swap(m_queue);
    }
    // The dropped requests now belong to this call alone, so their PINs are wiped without holding
    // up the other thread at the mutex.
    for (Pkcs11Request &request : dropped)
        wipePin(request);
    m_wake.notify_all();
}

bool Pkcs11RequestChannel::isAbandoned() const
{
    std::lock_guard lock(m_mutex);
    return m_abandoned;
}

Pkcs11ReplyChannel::Pkcs11ReplyChannel(QObject *context, std::function<void(Message)> handler)
    : m_context(context), m_handler(std::move(handler))
{
}

void Pkcs11ReplyChannel::send(Message message)
{
    // Held until the call is posted, so a close() on the receiving thread waits for it. The
    // context therefore stays usable here as long as its owner calls close() before destroying it.
    std::lock_guard lock(m_mutex);
    if (m_closed || !m_context)
        return;
    // The queued call shares ownership of the channel, so the channel outlives its last outside
    // owner until the delivery has run. This needs the channel itself to be held by a shared_ptr.
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        m_context.data(),
        [self, message = std::move(message)]() mutable {
            std::function<void(Message)> handler;
            {
                // Checked again at delivery, because close() may have run while the message waited
                // in the event loop.
                std::lock_guard lock(self->m_mutex);
                if (self->m_closed)
                    return;
                handler = self->m_handler;
            }
            // Runs on a copy and outside the lock, so the handler may call close() or send() on
            // this channel; with the mutex held, either would deadlock.
            handler(std::move(message));
        },
        Qt::QueuedConnection);
}

// Clearing the handler also releases whatever it captured. A delivery that is running right now
// has its own copy, so closing from inside the handler is possible.
void Pkcs11ReplyChannel::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_handler = nullptr;
}

// ---- the worker ----

Pkcs11Worker::Pkcs11Worker() = default;

// Harmless after an earlier dispose() or abandon(): with no module left, only the already empty
// session state is cleared again.
Pkcs11Worker::~Pkcs11Worker()
{
    dispose();
}

// Arguments are checked before the operation starts, so a malformed request leaves library,
// session and login as they were. Operations without a result return an invalid variant.
QVariant Pkcs11Worker::handle(const QString &op, const QVariantMap &args)
{
    if (op == u"tokens")
        return tokens(requireText(args, u"path"_s));
    if (op == u"certificates")
        return certificates(requireText(args, u"path"_s), requireSlot(args, u"slot"_s), optionalPin(args));
    if (op == u"sign")
        return sign(requireText(args, u"path"_s), requireSlot(args, u"slot"_s), requireBytes(args, u"certificate"_s),
                    requireBytes(args, u"data"_s), optionalPin(args));
    if (op == u"isLoggedIn")
        return isLoggedIn(requireText(args, u"path"_s), requireSlot(args, u"slot"_s));
    if (op == u"logout") {
        logout();
        return {};
    }
    if (op == u"dispose") {
        dispose();
        return {};
    }
    throw ArgumentError(u"op"_s, u"Unknown operation"_s, op);
}

// Runs a Cryptoki call and returns its result. fail() never returns, so the catch branch needs no
// value; exceptions of other types pass through unchanged.
template<typename F>
auto Pkcs11Worker::guard(F &&operation) -> decltype(operation())
{
    try {
        return operation();
    } catch (const Pkcs11Exception &error) {
        fail(error);
    }
}

// Turns a Cryptoki code into a problem the client can act on, and corrects the worker's state
// where the code proves it outdated. The code's name goes along as the detail, which signWith()
// compares to recognise a key handle that is no longer valid.
void Pkcs11Worker::fail(const Pkcs11Exception &error)
{
    const QString name = error.name();
    const CK_RV code = error.code();
    if (isTokenGone(code)) {
        forgetSession();
        throw SigningFailure(SigningProblem::tokenNotPresent, u"No eSeal token is available ("_s + name + u')', name);
    }
    switch (code) {
    case CKR_FUNCTION_NOT_SUPPORTED:
    case CKR_KEY_FUNCTION_NOT_PERMITTED:
    case CKR_MECHANISM_INVALID:
        throw SigningFailure(SigningProblem::unsupportedMechanism,
                             u"The token does not support this signing mechanism ("_s + name + u')', name);
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE:
        throw SigningFailure(SigningProblem::pinIncorrect, u"The token refused the PIN ("_s + name + u')', name);
    case CKR_PIN_EXPIRED:
    case CKR_PIN_LOCKED:
        throw SigningFailure(SigningProblem::pinLocked, u"The token PIN is locked ("_s + name + u')', name);
    case CKR_USER_NOT_LOGGED_IN:
        // The session itself is still usable, so only the flag is cleared; the next signWith()
        // then logs in again if it has a PIN.
        m_loggedIn = false;
        throw SigningFailure(SigningProblem::pinRequired, u"The token session is not logged in ("_s + name + u')',
                             name);
    default:
        throw SigningFailure(SigningProblem::tokenError, error.function() + u" failed with "_s + name, name);
    }
}

// Makes no Cryptoki call, so it also works when the handles are dead. Everything tied to the
// session is cleared together: a key handle kept past its session could name another object in the
// next one.
void Pkcs11Worker::forgetSession()
{
    m_session.reset();
    m_slot.reset();
    m_loggedIn = false;
    m_key.reset();
    m_mechanisms.reset();
}

// Keeps one library at a time; another path first closes the current one along with its session.
// The returned reference is valid until dispose().
Pkcs11Module &Pkcs11Worker::load(const QString &path)
{
    if (m_module && m_module->path() == path)
        return *m_module;
    if (m_module)
        dispose();
    if (!QFileInfo::exists(path))
        throw SigningFailure(SigningProblem::libraryNotFound, u"The PKCS#11 library was not found: "_s + path, path);
    std::unique_ptr<Pkcs11Module> module;
    try {
        module = Pkcs11Module::load(path);
    } catch (const Pkcs11Exception &error) {
        throw SigningFailure(SigningProblem::libraryUnusable,
                             u"The library at "_s + path + u" is not a PKCS#11 module ("_s + error.name() + u')',
                             error.name());
    } catch (const std::exception &error) {
        const QString text = workerErrorText(error);
        throw SigningFailure(SigningProblem::libraryUnusable,
                             u"The library at "_s + path + u" could not be loaded: "_s + text, text,
                             std::current_exception());
    }
    // m_module is set only after this succeeds, so a failed start leaves no half-ready library
    // behind and the next request loads it afresh. Errors here go through fail() and are not
    // reported as libraryUnusable.
    guard([&] { module->initialize(); });
    pkcs11WorkerLog().info([&]() -> QString { return u"Loaded the PKCS#11 library "_s + module->loadedFile(); });
    m_module = std::move(module);
    return *m_module;
}

// Needs load() to have run. The open session is reused for the same slot; for another slot the old
// one is logged out and closed first. If opening fails, the state stays empty, since it is filled
// only afterwards.
quint64 Pkcs11Worker::sessionFor(quint64 slot)
{
    if (m_session && m_slot == slot)
        return *m_session;
    logout();
    const CK_SESSION_HANDLE session = guard([&] { return m_module->openSession(slot); });
    m_session = session;
    m_slot = slot;
    m_loggedIn = false;
    return session;
}

void Pkcs11Worker::login(quint64 session, const QString &pin)
{
    try {
        m_module->login(session, pin);
        m_loggedIn = true;
    } catch (const Pkcs11Exception &error) {
        fail(error);
    }
}

QVariantList Pkcs11Worker::tokens(const QString &path)
{
    Pkcs11Module &module = load(path);
    const QList<CK_SLOT_ID> slots = guard([&] { return module.slotIds(false); });
    QVariantList result;
    for (const CK_SLOT_ID slot : slots) {
        const Pkcs11SlotInfo info = guard([&] { return module.slotInfo(slot); });
        std::optional<Pkcs11TokenInfo> token;
        if (info.flags & CKF_TOKEN_PRESENT) {
            // Not run through guard: one unreadable token should neither fail the whole list nor
            // make fail() drop a session that is open on another slot.
            try {
                token = module.tokenInfo(slot);
            } catch (const Pkcs11Exception &error) {
                pkcs11WorkerLog().fine(u"C_GetTokenInfo("_s + QString::number(slot) + u"): "_s + error.name());
            }
        }
        QVariantMap map;
        // CK_SLOT_ID is an unsigned long, a variant type that requireSlot() does not accept.
        // Stored as qulonglong, the value can come back as a "slot" argument.
        map.insert(u"slotId"_s, QVariant::fromValue<qulonglong>(slot));
        // True only when the token's details were read. A slot that reports a token but fails
        // C_GetTokenInfo is listed as not present, with the slot's own manufacturer.
        map.insert(u"present"_s, token.has_value());
        map.insert(u"slotDescription"_s, info.slotDescription);
        map.insert(u"label"_s, token ? token->label : QString());
        map.insert(u"manufacturer"_s, token ? token->manufacturer : info.manufacturer);
        map.insert(u"model"_s, token ? token->model : QString());
        map.insert(u"serialNumber"_s, token ? token->serialNumber : QString());
        result.append(map);
    }
    return result;
}

QVariantList Pkcs11Worker::certificates(const QString &path, quint64 slot, const std::optional<QString> &pin)
{
    Pkcs11Module &module = load(path);
    const quint64 session = sessionFor(slot);
    // The PIN is optional and is ignored once logged in. Without a login, tokens usually hide
    // private keys, so hasPrivateKey may then be false for a certificate that has one.
    if (pin && !m_loggedIn)
        login(session, *pin);

    const Pkcs11Template keyTemplate = {{CKA_CLASS, ulongBytes(CKO_PRIVATE_KEY)}};
    const QList<CK_OBJECT_HANDLE> keys = guard([&] { return module.findObjects(session, keyTemplate); });
    // Keys without an id are left out, so an empty list beside one key means that this key has no
    // id.
    QList<QByteArray> keyIds;
    for (const CK_OBJECT_HANDLE key : keys) {
        const auto id = module.attribute(session, key, CKA_ID);
        if (id && !id->isEmpty())
            keyIds.append(*id);
    }
    const Pkcs11Template certificateTemplate = {{CKA_CLASS, ulongBytes(CKO_CERTIFICATE)},
                                                {CKA_CERTIFICATE_TYPE, ulongBytes(CKC_X_509)}};
    const QList<CK_OBJECT_HANDLE> objects = guard([&] { return module.findObjects(session, certificateTemplate); });
    QVariantList result;
    for (const CK_OBJECT_HANDLE object : objects) {
        const auto value = module.attribute(session, object, CKA_VALUE);
        // Without the encoded certificate there is nothing to select it by: privateKeyFor() later
        // finds it by comparing these bytes.
        if (!value || value->isEmpty())
            continue;
        // With key ids {01}, a certificate with id 01 gets true and one with id 02 gets false.
        // With one key that has no id, a lone certificate gets true, but two certificates both get
        // false, as nothing tells them apart.
        const auto id = module.attribute(session, object, CKA_ID);
        const auto label = module.attribute(session, object, CKA_LABEL);
        // A certificate whose id matches no key still has the token's one key when no key has an id.
        const bool hasKey = (id && !id->isEmpty() && keyIds.contains(*id)) ||
                            (keys.size() == 1 && keyIds.isEmpty() && objects.size() == 1);
        QVariantMap map;
        map.insert(u"der"_s, *value);
        map.insert(u"id"_s, id ? QVariant(*id) : QVariant());
        map.insert(u"label"_s, label ? QString::fromUtf8(*label).trimmed() : QString());
        map.insert(u"hasPrivateKey"_s, hasKey);
        result.append(map);
    }
    return result;
}

QByteArray Pkcs11Worker::sign(const QString &path, quint64 slot, const QByteArray &certificate,
                              const QByteArray &data, const std::optional<QString> &pin)
{
    load(path);
    quint64 session = sessionFor(slot);
    try {
        return signWith(session, certificate, data, pin);
    } catch (const SigningFailure &failure) {
        // Only a lost token is worth a second try. A refused PIN is rethrown at once and so is not
        // presented again, and without a PIN the new session could not log in, so the first
        // failure is the more useful one to report.
        if (failure.problem() != SigningProblem::tokenNotPresent || !pin)
            throw;
    }
    // The token was pulled out and may be back: one more try on a fresh session and login.
    forgetSession();
    session = sessionFor(slot);
    // Outside the try block, so a second failure reaches the caller and the retry cannot loop.
    return signWith(session, certificate, data, pin);
}

QByteArray Pkcs11Worker::signWith(quint64 session, const QByteArray &certificate, const QByteArray &data,
                                  const std::optional<QString> &pin)
{
    if (!m_loggedIn) {
        if (!pin)
            throw SigningFailure(SigningProblem::pinRequired, u"The token PIN is needed"_s);
        login(session, *pin);
    }
    // The found key is kept under the certificate's full bytes, so signing with another
    // certificate looks its key up anew.
    if (m_key && m_key->first == certificate) {
        try {
            return signWithKey(session, m_key->second, certificate, data);
        } catch (const SigningFailure &failure) {
            // The key found earlier in this session is gone: look it up again, once.
            if (failure.detail() != u"CKR_KEY_HANDLE_INVALID"_s && failure.detail() != u"CKR_OBJECT_HANDLE_INVALID"_s)
                throw;
        }
    }
    // Cleared before the lookup, so that a failure below leaves no outdated handle behind.
    m_key.reset();
    const KeyChoice key = privateKeyFor(session, certificate);
    QByteArray signature = signWithKey(session, key, certificate, data);
    // Stored only after a signature succeeded, so a guessed key that failed its check is never
    // kept. The guessed flag is stored too, and the check is repeated for each signature.
    m_key.emplace(certificate, key);
    return signature;
}

// Needs m_slot, which sessionFor() sets. If the query fails nothing is stored, and the next call
// asks again.
const QList<unsigned long> &Pkcs11Worker::mechanisms()
{
    if (!m_mechanisms)
        m_mechanisms = guard([&] { return m_module->mechanisms(*m_slot); });
    return *m_mechanisms;
}

// Makes an RSA PKCS#1 v1.5 signature with SHA-256 in one of two ways: the token hashes the data
// itself, or it gets a ready DigestInfo and only applies the RSA step.
QByteArray Pkcs11Worker::signWithKey(quint64 session, const KeyChoice &key, const QByteArray &certificate,
                                     const QByteArray &data)
{
    std::optional<QByteArray> signature;
    if (mechanisms().contains(CKM_SHA256_RSA_PKCS)) {
        try {
            signature = guard([&] { return m_module->sign(session, key.handle, CKM_SHA256_RSA_PKCS, data); });
        } catch (const SigningFailure &failure) {
            // A token may list the mechanism and still refuse it for this key. Just that kind of
            // refusal leads to the fallback; a lost token or a missing login must reach the
            // caller.
            if (failure.problem() != SigningProblem::unsupportedMechanism)
                throw;
            pkcs11WorkerLog().info(u"CKM_SHA256_RSA_PKCS refused; falling back to CKM_RSA_PKCS"_s);
        }
    }
    if (!signature) {
        // CKM_RSA_PKCS does not hash, so the hash and its algorithm identifier are prepared here.
        // A SHA-256 DigestInfo is 51 bytes, 19 of prefix and 32 of hash, whatever the size of the
        // data.
        const QByteArray digestInfo = RsaPkcs1v15::digestInfoOf(data);
        signature = guard([&] { return m_module->sign(session, key.handle, CKM_RSA_PKCS, digestInfo); });
    }
    if (key.guessed) {
        // A key taken only because it is the token's one key must prove that it belongs to the
        // certificate, or the authority would get a signature that its certificate does not verify.
        bool matches = false;
        try {
            const X509Certificate parsed = X509Certificate::parse(certificate);
            // A certificate that cannot be parsed or has no RSA key counts as a mismatch, since
            // the signature then cannot be proven to fit.
            matches = parsed.modulus() && parsed.publicExponent() &&
                      RsaPkcs1v15::verifySha256(data, *parsed.modulus(), *parsed.publicExponent(), *signature);
        } catch (const std::exception &) {
            matches = false;
        }
        if (!matches)
            throw SigningFailure(SigningProblem::privateKeyNotFound,
                                 u"No private key for the certificate was found on the token"_s);
    }
    return *signature;
}

// Finds the certificate on the token by its exact bytes, then its key by the shared CKA_ID. With
// id 05, one key with id 05 is taken as certain; if none has it but the token holds a single
// private key, that one is taken as guessed. Two keys with id 05 are an error, because choosing
// either could be wrong.
Pkcs11Worker::KeyChoice Pkcs11Worker::privateKeyFor(quint64 session, const QByteArray &certificate)
{
    Pkcs11Module &module = *m_module;
    const Pkcs11Template certificateTemplate = {{CKA_CLASS, ulongBytes(CKO_CERTIFICATE)}};
    const QList<CK_OBJECT_HANDLE> objects = guard([&] { return module.findObjects(session, certificateTemplate); });
    for (const CK_OBJECT_HANDLE object : objects) {
        const auto value = module.attribute(session, object, CKA_VALUE);
        if (!value || *value != certificate)
            continue;
        const auto id = module.attribute(session, object, CKA_ID);
        const bool hasId = id && !id->isEmpty();
        Pkcs11Template keyTemplate = {{CKA_CLASS, ulongBytes(CKO_PRIVATE_KEY)}};
        // Without an id the search covers all private keys, so a single hit is a guess and not a
        // match.
        if (hasId)
            keyTemplate.append({CKA_ID, *id});
        const QList<CK_OBJECT_HANDLE> keys = guard([&] { return module.findObjects(session, keyTemplate); });
        if (keys.size() == 1)
            return KeyChoice{keys.first(), !hasId};
        // Only after a search by id: without one, the first search already covered all private
        // keys and a second would find nothing new.
        if (keys.isEmpty() && hasId) {
            const Pkcs11Template allKeys = {{CKA_CLASS, ulongBytes(CKO_PRIVATE_KEY)}};
            const QList<CK_OBJECT_HANDLE> all = guard([&] { return module.findObjects(session, allKeys); });
            if (all.size() == 1)
                return KeyChoice{all.first(), true};
        }
        throw SigningFailure(SigningProblem::privateKeyNotFound,
                             keys.size() >= 2 ? u"Several private keys match the certificate"_s
                                              : u"No private key for the certificate was found on the token"_s);
    }
    throw SigningFailure(SigningProblem::certificateNotFound,
                         u"The selected certificate is not on the token that is plugged in"_s);
}

// Answers from the worker's own state, without loading a library or asking the token, so a removed
// token shows up here only after another call has failed on it.
bool Pkcs11Worker::isLoggedIn(const QString &path, quint64 slot) const
{
    return m_loggedIn && m_module && m_module->path() == path && m_session && m_slot == slot;
}

// Logs out before closing, because C_Logout needs the open session. Cryptoki errors are only
// logged: this is cleanup, also reached from the destructor, and the state must be cleared even
// when the token is gone.
void Pkcs11Worker::logout()
{
    if (m_module && m_session) {
        if (m_loggedIn) {
            try {
                m_module->logout(*m_session);
            } catch (const Pkcs11Exception &error) {
                pkcs11WorkerLog().fine(u"C_Logout: "_s + error.name());
            }
        }
        try {
            m_module->closeSession(*m_session);
        } catch (const Pkcs11Exception &error) {
            pkcs11WorkerLog().fine(u"C_CloseSession: "_s + error.name());
        }
    }
    forgetSession();
}

void Pkcs11Worker::abandon()
{
    if (m_module && m_session) {
        // The login belongs to the token, shared with whichever worker replaced this one: only
        // this worker's own session is closed, never logged out.
        try {
            m_module->closeSession(*m_session);
        } catch (const Pkcs11Exception &error) {
            pkcs11WorkerLog().fine(u"C_CloseSession: "_s + error.name());
        }
    }
    // Must come before dispose(): with the session forgotten, the logout() inside it finds nothing
    // to log out of.
    forgetSession();
    dispose();
}

// The session goes before the library that it belongs to. The module is released even if closing
// it fails, so the next load() starts anew.
void Pkcs11Worker::dispose()
{
    logout();
    if (m_module) {
        try {
            m_module->close();
        } catch (const std::exception &error) {
            pkcs11WorkerLog().fine(u"Closing the PKCS#11 library: "_s + workerErrorText(error));
        }
        m_module.reset();
    }
}

// ---- the worker thread ----

void pkcs11WorkerMain(std::shared_ptr<Pkcs11ReplyChannel> client)
{
    auto requests = std::make_shared<Pkcs11RequestChannel>();
    // Sent before any reply, since the client has no way to send requests until it holds this
    // channel.
    client->send(requests);
    Pkcs11Worker worker;
    while (std::optional<Pkcs11Request> request = requests->receive()) {
        Pkcs11Reply reply;
        reply.id = request->id;
        // Each failure is turned into a reply, because the client waits for an answer under this
        // id and an exception leaving the thread would end the program.
        try {
            reply.result = worker.handle(request->op, request->args);
        } catch (const SigningFailure &failure) {
            QVariantMap error;
            error.insert(u"problem"_s, valueName(failure.problem()));
            error.insert(u"message"_s, failure.message());
            if (failure.detail())
                error.insert(u"detail"_s, *failure.detail());
            reply.error = error;
        } catch (const std::exception &other) {
            reply.error = errorMap(workerErrorText(other));
        } catch (...) {
            reply.error = errorMap(u"Unknown error"_s);
        }
        // Read now, since the request is destroyed before the loop decides whether to end.
        const bool last = request->op == u"dispose";
        // The request held the PIN, if any; wipe it before waiting for the next one.
        wipePin(*request);
        request.reset();
        client->send(std::move(reply));
        if (last) {
            // Later sends now return false, instead of queuing requests that nobody would answer.
            requests->close();
            break;
        }
    }
    // After an abandon() a successor may be using the same token, so its login must survive. After
    // a handled "dispose" request, the second dispose() finds nothing left to do.
    if (requests->isAbandoned())
        worker.abandon();
    else
        worker.dispose();
}

} // namespace ravlo
