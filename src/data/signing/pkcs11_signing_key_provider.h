#pragma once

#include "core/utils/clock.h"
#include "data/signing/known_pkcs11_libraries.h"
#include "data/signing/pin_access.h"
#include "data/signing/token_service.h"
#include "domain/entities/settings.h"
#include "domain/services/signing_key_provider.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

// The signing key of an eSeal on a USB token: finds the driver, the token and the certificate,
// asks for the PIN when the token needs it, and has the token sign. Identity and signing requests
// run one at a time, PIN prompts included.
class Pkcs11SigningKeyProvider final : public SigningKeyProvider
{
public:
    Pkcs11SigningKeyProvider(PinPrompt pinPrompt, std::shared_ptr<PinStore> pinStore, SigningSettings settings,
                             std::shared_ptr<TokenService> tokenService, const Clock &clock = Clock::system(),
                             const QList<KnownPkcs11Library> &knownLibraries = KnownPkcs11Libraries::all());

    // The configured library when a file exists at its absolute path; with none configured, the
    // first installed driver of the table.
    static std::optional<QString> resolveLibraryPath(const SigningSettings &settings,
                                                     const QList<KnownPkcs11Library> &knownLibraries =
                                                         KnownPkcs11Libraries::all());
    // "SignatureP11.dll:2048A1B2": the library's file name and the token's serial (else its label).
    static QString pinKeyFor(const QString &libraryPath, const TokenInfo &token);

    QString description() const override;
    bool isAvailable() const override { return m_libraryPath.has_value(); }
    QCoro::Task<SigningIdentity> identity(std::optional<QString> preferredRin) override;
    QCoro::Task<QByteArray> sign(X509Certificate certificate, QByteArray octets) override;

    const std::optional<QString> &libraryPath() const { return m_libraryPath; }

    static constexpr std::chrono::seconds cacheLifetime{120};

private:
    struct Resolution
    {
        TokenInfo token;
        SigningIdentity identity;
        DateTime storedAt;
    };

    QCoro::Task<SigningIdentity> identityQueued(std::optional<QString> preferredRin);
    QCoro::Task<QByteArray> signQueued(X509Certificate certificate, QByteArray octets);
    // Waits for the operation queued before this one; the returned promise ends this one.
    QCoro::Task<std::shared_ptr<QPromise<void>>> enterQueue();
    bool isFresh(const Resolution &resolution) const;
    QCoro::Task<Resolution> resolve(std::optional<QString> preferredRin);
    QString requirePath() const;
    QCoro::Task<TokenInfo> findToken(QString path);
    SigningIdentity chooseIdentity(const QList<TokenCertificate> &certificates,
                                   const std::optional<QString> &preferredRin) const;
    template<typename T>
    QCoro::Task<T> withPin(TokenInfo token, bool skipFirstTry,
                           std::function<QCoro::Task<T>(std::optional<QString>)> action);

    PinPrompt m_pinPrompt;
    std::shared_ptr<PinStore> m_pinStore;
    SigningSettings m_settings;
    std::shared_ptr<TokenService> m_tokenService;
    const Clock &m_clock;
    std::optional<QString> m_libraryPath;
    std::optional<Resolution> m_cache;
    QFuture<void> m_tail;
};

} // namespace ravlo
