/*
 * Turns the configured or detected PKCS#11 library into a signing identity and signatures made on
 * the token. identity() and sign() first take a turn through enterQueue(), which chains them on
 * m_tail. identity() then goes through resolve(): findToken() picks the slot, the certificates are
 * listed, chooseIdentity() selects one with its chain, and the outcome is kept in m_cache. sign()
 * takes only the token from that cache and passes the caller's certificate to the token service.
 * Work that may need a login runs inside withPin(), which tries the stored PIN before it prompts.
 */
#include "data/signing/pkcs11_signing_key_provider.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/logging/redactor.h"
#include "core/utils/secret_text.h"
#include "data/signing/known_pkcs11_libraries.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QScopeGuard>

#include <QCoro/QCoroFuture>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &keyProviderLog()
{
    return Logger::get(u"Pkcs11SigningKeyProvider");
}

// Compares the encoded names byte for byte. Such a certificate names itself as issuer, so the
// chain search in chooseIdentity() has nothing further to look for and stops there.
bool isSelfIssued(const X509Certificate &certificate)
{
    return certificate.issuerDer() == certificate.subjectDer();
}

// Counts the issuers added after the signing certificate, not the signing certificate itself, so a
// full chain means at most six certificates in all.
constexpr int maxChainLength = 5;

} // namespace

// The library is looked up once, here, so a driver installed later is not noticed by this object.
// m_settings is declared before m_libraryPath in the class and must stay so, because the lookup
// reads it. The clock is held by reference and has to outlive the provider. m_tail starts as a
// finished future, so the first operation does not wait.
Pkcs11SigningKeyProvider::Pkcs11SigningKeyProvider(PinPrompt pinPrompt, std::shared_ptr<PinStore> pinStore,
                                                   SigningSettings settings,
                                                   std::shared_ptr<TokenService> tokenService, const Clock &clock,
                                                   const QList<KnownPkcs11Library> &knownLibraries)
    : m_pinPrompt(std::move(pinPrompt)), m_pinStore(std::move(pinStore)), m_settings(std::move(settings)),
      m_tokenService(std::move(tokenService)), m_clock(clock),
      m_libraryPath(resolveLibraryPath(m_settings, knownLibraries)),
      m_tail(QtFuture::makeReadyFuture())
{
}

std::optional<QString> Pkcs11SigningKeyProvider::resolveLibraryPath(const SigningSettings &settings,
                                                                    const QList<KnownPkcs11Library> &knownLibraries)
{
    const QString configured = settings.libraryPath.trimmed();
    if (configured.isEmpty())
        return KnownPkcs11Libraries::firstInstalledPath(knownLibraries);
    // Only an absolute path names one file: anything else would be looked up in the working
    // directory or the loader's search path.
    if (QDir::isAbsolutePath(configured) && QFileInfo(configured).isFile())
        return configured;
    // A configured path that fails the test is not replaced by an installed driver. The empty
    // result makes requirePath() report libraryNotFound with the configured text.
    return std::nullopt;
}

QString Pkcs11SigningKeyProvider::pinKeyFor(const QString &libraryPath, const TokenInfo &token)
{
    // The slot id is left out, so a PIN remembered for a token is found again after the token
    // moves to another slot.
    return KnownPkcs11Libraries::fileNameOf(libraryPath) + u':' +
           (token.serialNumber.isEmpty() ? token.label : token.serialNumber);
}

QString Pkcs11SigningKeyProvider::description() const
{
    if (!m_libraryPath)
        return u"Not configured"_s;
    // Built from the path and the settings alone, so it needs no access to the token. With an
    // unknown vendor and the label "SEAL 1" in the settings, the text is the library's file name,
    // a middle dot and "SEAL 1".
    QString text = KnownPkcs11Libraries::vendorOf(*m_libraryPath)
                       .value_or(KnownPkcs11Libraries::fileNameOf(*m_libraryPath));
    if (m_settings.tokenLabel && !m_settings.tokenLabel->isEmpty())
        text += u" \u00B7 "_s + *m_settings.tokenLabel;
    return text;
}

QString Pkcs11SigningKeyProvider::requirePath() const
{
    if (m_libraryPath)
        return *m_libraryPath;
    // An empty m_libraryPath has two causes, told apart here: a path was configured but names no
    // file, or none was configured and no known driver is installed.
    if (!m_settings.libraryPath.trimmed().isEmpty())
        throw SigningFailure(SigningProblem::libraryNotFound,
                             u"The PKCS#11 library was not found: "_s + m_settings.libraryPath, m_settings.libraryPath);
    throw SigningFailure(SigningProblem::notConfigured, u"No PKCS#11 library of a known eSeal token is installed"_s,
                         m_settings.libraryPath);
}

QCoro::Task<std::shared_ptr<QPromise<void>>> Pkcs11SigningKeyProvider::enterQueue()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // The tail is replaced before the first suspension, so calls queue in the order they were
    // made. If A and B arrive back to back, A waits for the old tail and B waits for A's future.
    const QFuture<void> previous = std::exchange(m_tail, done->future());
    // Whatever became of the previous operation, this one goes next.
    co_await previous;
    co_return done;
}

QCoro::Task<SigningIdentity> Pkcs11SigningKeyProvider::identity(std::optional<QString> preferredRin)
{
    const auto done = co_await enterQueue();
    // Ends the turn on return and on an exception alike, so a failed operation still lets the next
    // one start.
    const auto finish = qScopeGuard([done] { done->finish(); });
    QCoro::Task<Resolution> resolving = resolve(std::move(preferredRin));
    const Resolution resolution = co_await std::move(resolving);
    co_return resolution.identity;
}

QCoro::Task<QByteArray> Pkcs11SigningKeyProvider::sign(X509Certificate certificate, QByteArray octets)
{
    const auto done = co_await enterQueue();
    const auto finish = qScopeGuard([done] { done->finish(); });
    // Checked after the guard is in place, so a missing library throws without holding up the
    // queue.
    const QString path = requirePath();
    // The key is the one of the certificate that the signature will name, whatever the cache
    // holds by now; only the token is taken from a recent resolution.
    // g++ 12 may destroy temporaries of a co_await expression twice: every awaited task is a
    // named local here.
    TokenInfo token;
    if (m_cache && isFresh(*m_cache))
        token = m_cache->token;
    else
    {
        QCoro::Task<TokenInfo> finding = findToken(path);
        token = co_await std::move(finding);
    }
    // withPin() may call the action several times, once without a PIN and again for each PIN it
    // tries. The action therefore owns copies of its inputs and a share of the service, and moves
    // only the PIN.
    const auto service = m_tokenService;
    const QByteArray der = certificate.der();
    const quint64 slot = token.slotId;
    std::function<QCoro::Task<QByteArray>(std::optional<QString>)> action =
        [service, der, octets, path, slot](std::optional<QString> pin) {
            return service->sign(der, octets, path, std::move(pin), slot);
        };
    // The first try goes without a PIN, since the session may already be logged in. The user is
    // asked only if the token answers pinRequired.
    QCoro::Task<QByteArray> signing = withPin<QByteArray>(token, false, std::move(action));
    co_return co_await std::move(signing);
}

bool Pkcs11SigningKeyProvider::isFresh(const Resolution &resolution) const
{
    // Strictly less than the lifetime: an entry 119 seconds old is used, one exactly 120 seconds
    // old is resolved again.
    return m_clock.now().since(resolution.storedAt) < cacheLifetime;
}

QCoro::Task<Pkcs11SigningKeyProvider::Resolution> Pkcs11SigningKeyProvider::resolve(
    std::optional<QString> preferredRin)
{
    // A fresh entry is reused when no number is preferred, when its certificate carries the
    // preferred one, or when the settings hold a certificate serial. Otherwise the token is
    // searched again, because another certificate on it may match better.
    if (m_cache && isFresh(*m_cache) &&
        (!preferredRin || m_cache->identity.certificate.subject().taxRegistrationNumber() == preferredRin ||
         m_settings.certificateSerial)) {
        // A copy: QCoro moves from an lvalue it returns, which would empty the cache.
        co_return Resolution(*m_cache);
    }
    const QString path = requirePath();
    QCoro::Task<TokenInfo> finding = findToken(path);
    const TokenInfo token = co_await std::move(finding);
    // The first listing passes no PIN, so a token that already shows a private key causes no
    // prompt.
    QCoro::Task<QList<TokenCertificate>> listing = m_tokenService->certificates(path, token.slotId, std::nullopt);
    QList<TokenCertificate> certificates = co_await std::move(listing);
    const bool anyKey = std::any_of(certificates.cbegin(), certificates.cend(),
                                    [](const TokenCertificate &c) { return c.hasPrivateKey; });
    bool loggedIn = false;
    // The login state matters only when no key is visible. If the session is logged in already, a
    // PIN would reveal nothing more, and chooseIdentity() reports the missing key from this list.
    if (!anyKey)
    {
        QCoro::Task<bool> asking = m_tokenService->isLoggedIn(path, token.slotId);
        loggedIn = co_await std::move(asking);
    }
    if (!anyKey && !loggedIn) {
        // Private keys show only after logging in.
        const auto service = m_tokenService;
        const quint64 slot = token.slotId;
        std::function<QCoro::Task<QList<TokenCertificate>>(std::optional<QString>)> action =
            [service, path, slot](std::optional<QString> pin) {
                return service->certificates(path, slot, std::move(pin));
            };
        // The try without a PIN is skipped because the listing above was just that. It succeeded
        // without showing a key, so it would never have raised the pinRequired that leads to the
        // prompt.
        QCoro::Task<QList<TokenCertificate>> relisting =
            withPin<QList<TokenCertificate>>(token, true, std::move(action));
        certificates = co_await std::move(relisting);
    }
    const SigningIdentity identity = chooseIdentity(certificates, preferredRin);
    keyProviderLog().fine([&]() -> QString {
        return u"Signing with "_s + identity.certificate.subject().display() + u" (serial "_s +
               identity.certificate.serialHex() + u") on \""_s + token.displayName() + u'"';
    });
    // Stored only once a certificate has been chosen, so a failure leaves the earlier entry as it
    // was. The time is taken now, so waiting at a PIN prompt does not use up the lifetime.
    m_cache = Resolution{token, identity, m_clock.now()};
    co_return Resolution(*m_cache);
}

QCoro::Task<TokenInfo> Pkcs11SigningKeyProvider::findToken(QString path)
{
    QCoro::Task<QList<TokenInfo>> listing = m_tokenService->tokens(path);
    const QList<TokenInfo> all = co_await std::move(listing);
    QList<TokenInfo> present;
    for (const TokenInfo &token : all) {
        if (token.present)
            present.append(token);
    }
    // The configured slot wins. If it holds no token, the configured serial finds a token that has
    // moved: with slot 3 configured and the same serial now in slot 5, slot 5 is returned. Failing
    // both, the first present token is used.
    if (m_settings.slotId) {
        for (const TokenInfo &token : present) {
            // A negative slot in the settings names no slot.
            if (std::cmp_equal(token.slotId, *m_settings.slotId))
                co_return token;
        }
        if (m_settings.tokenSerial && !m_settings.tokenSerial->isEmpty()) {
            for (const TokenInfo &token : present) {
                if (token.serialNumber == *m_settings.tokenSerial)
                    co_return token;
            }
        }
    }
    if (!present.isEmpty()) {
        const TokenInfo &chosen = present.first();
        if (m_settings.slotId) {
            keyProviderLog().info(u"Configured slot "_s + QString::number(*m_settings.slotId) + u" has no token; using slot "_s +
                       QString::number(chosen.slotId) + u" (\""_s + chosen.displayName() + u"\")"_s);
        }
        co_return chosen;
    }
    // No slots at all and slots that are all empty share one problem code, but get different
    // messages.
    if (all.isEmpty())
        throw SigningFailure(SigningProblem::tokenNotPresent,
                             u"The PKCS#11 library reports no slots: is the token plugged in?"_s);
    throw SigningFailure(SigningProblem::tokenNotPresent,
                         u"No token is plugged into any of the "_s + QString::number(all.size()) + u" slot(s)"_s);
}

SigningIdentity Pkcs11SigningKeyProvider::chooseIdentity(const QList<TokenCertificate> &certificates,
                                                         const std::optional<QString> &preferredRin) const
{
    if (certificates.isEmpty())
        throw SigningFailure(SigningProblem::certificateNotFound, u"The token holds no certificates"_s);

    std::optional<TokenCertificate> chosen;
    // Upper-cased before the comparison, so a serial entered as 0a1f is compared as 0A1F. A
    // non-empty serial decides alone: the preferred number and the scores below play no part.
    const QString serial = m_settings.certificateSerial.value_or(QString()).toUpper();
    if (!serial.isEmpty()) {
        for (const TokenCertificate &candidate : certificates) {
            if (candidate.certificate.serialHex() != serial)
                continue;
            // A match without a private key fails at once instead of falling back to another
            // certificate, which would sign with one the user did not choose.
            if (!candidate.hasPrivateKey)
                throw SigningFailure(SigningProblem::privateKeyNotFound,
                                     u"The chosen certificate has no private key on the token"_s,
                                     candidate.certificate.subject().display());
            chosen = candidate;
            break;
        }
        if (!chosen)
            throw SigningFailure(SigningProblem::certificateNotFound,
                                 u"The certificate chosen in settings (serial "_s + serial +
                                     u") is not on this token"_s,
                                 serial);
    } else {
        const DateTime now = m_clock.now();
        // Below the lowest possible score, so a usable certificate that scores 0 is still chosen.
        // An expired one is thus ranked lower but not excluded.
        int bestScore = -1;
        for (const TokenCertificate &candidate : certificates) {
            const X509Certificate &c = candidate.certificate;
            const auto usage = c.keyUsage();
            // A certificate without a key usage extension is not restricted by it, so it counts as
            // able to sign.
            const bool signs = !usage || usage->digitalSignature() || usage->nonRepudiation();
            // The modulus and exponent exist only for RSA keys, which the token service's
            // signature scheme needs.
            if (!candidate.hasPrivateKey || c.isCa() || !c.modulus() || !c.publicExponent() || !signs)
                continue;
            // The weights 4, 2 and 1 make each criterion outrank the later ones together. An
            // expired certificate with the preferred number scores 4 and beats a valid one without
            // it that has nonRepudiation, which scores 2 + 1 = 3.
            int score = 0;
            if (preferredRin && !preferredRin->isEmpty() && c.subject().taxRegistrationNumber() == *preferredRin)
                score += 4;
            if (c.isValidAt(now))
                score += 2;
            if (usage && usage->nonRepudiation())
                score += 1;
            // Strictly greater, so among equal scores the first certificate in the token's order
            // stays chosen.
            if (score > bestScore) {
                bestScore = score;
                chosen = candidate;
            }
        }
        if (!chosen) {
            const bool anyKey = std::any_of(certificates.cbegin(), certificates.cend(),
                                            [](const TokenCertificate &c) { return c.hasPrivateKey; });
            throw SigningFailure(SigningProblem::privateKeyNotFound,
                                 anyKey ? u"No certificate on the token allows signing documents"_s
                                        : u"No certificate on the token has a private key"_s);
        }
    }

    // Runs from the direct issuer upwards and leaves out the signing certificate. An issuer
    // missing from the token ends it early without an error.
    QList<X509Certificate> chain;
    X509Certificate current = chosen->certificate;
    for (int i = 0; i < maxChainLength && !isSelfIssued(current); ++i) {
        const TokenCertificate *issuer = nullptr;
        for (const TokenCertificate &candidate : certificates) {
            const X509Certificate &c = candidate.certificate;
            // Issuers are found by name. Certificates already used are passed over, so two that
            // name each other as issuer cannot make the chain repeat.
            if (c.der() != current.der() && c.der() != chosen->certificate.der() && !chain.contains(c) &&
                c.subjectDer() == current.issuerDer()) {
                issuer = &candidate;
                break;
            }
        }
        if (!issuer)
            break;
        chain.append(issuer->certificate);
        current = issuer->certificate;
    }
    return SigningIdentity{chosen->certificate, chain};
}

template<typename T>
QCoro::Task<T> Pkcs11SigningKeyProvider::withPin(TokenInfo token, bool skipFirstTry,
                                                 std::function<QCoro::Task<T>(std::optional<QString>)> action)
{
    if (!skipFirstTry) {
        try {
            QCoro::Task<T> first = action(std::nullopt);
            co_return co_await std::move(first);
        } catch (const SigningFailure &failure) {
            // Only a request for a PIN leads on to the loop below; other failures go to the caller
            // unchanged.
            if (failure.problem() != SigningProblem::pinRequired)
                throw;
        }
    }
    const QString key = pinKeyFor(m_libraryPath.value_or(QString()), token);
    bool retry = false;
    for (;;) {
        std::optional<QString> remembered;
        // The store is read on the first pass only. After a refusal the user is asked instead.
        if (!retry)
        {
            QCoro::Task<std::optional<QString>> reading = m_pinStore->read(key);
            remembered = co_await std::move(reading);
        }
        QString pin;
        bool remember = false;
        // Noted before the value is moved out and wiped, because the refusal handling below still
        // needs to know where the PIN came from.
        const bool fromStore = remembered.has_value();
        if (remembered) {
            pin = std::move(*remembered);
            wipeSecret(remembered);
        } else {
            QCoro::Task<std::optional<PinEntry>> asking =
                m_pinPrompt(PinRequest{token.displayName(), retry, true, m_settings.rememberPin});
            std::optional<PinEntry> entry = co_await std::move(asking);
            // A cancelled prompt and an empty PIN both end the loop, and the token is not tried
            // with either.
            if (!entry || entry->pin.isEmpty())
                break;
            pin = std::move(entry->pin);
            wipeSecret(entry->pin);
            remember = entry->remember;
        }
        // Masked in every log line while held; wiped when this attempt ends, however it ends.
        const HeldSecret held(pin);
        const auto wipePin = qScopeGuard([&pin] { wipeSecret(pin); });
        // Carries the failure out of the handler: C++ does not allow co_await inside a catch
        // block, and removing the stored PIN has to be awaited.
        std::optional<SigningFailure> refused;
        try {
            QCoro::Task<T> attempt = action(pin);
            T result = co_await std::move(attempt);
            // Written only after the action succeeded, so a mistyped PIN is not stored.
            if (remember) {
                QCoro::Task<> writing = m_pinStore->write(key, pin);
                co_await std::move(writing);
            }
            co_return result;
        } catch (const SigningFailure &failure) {
            if (failure.problem() != SigningProblem::pinIncorrect)
                throw;
            refused = failure;
        }
        keyProviderLog().warning(u"The token refused the PIN ("_s + refused->detail().value_or(QString()) + u')');
        // Forgotten at once, otherwise the next operation would present the same wrong PIN again,
        // and tokens commonly lock after a few wrong tries.
        if (fromStore)
        {
            QCoro::Task<> removing = m_pinStore->remove(key);
            co_await std::move(removing);
        }
        retry = true;
    }
    throw SigningFailure(SigningProblem::pinRequired, u"The PIN prompt was cancelled"_s);
}

} // namespace ravlo
