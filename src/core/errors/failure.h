#pragma once

#include "core/errors/validation_issue.h"
#include "core/utils/enum_names.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

namespace ravlo {

enum class NetworkProblem { offline, timeout, tls };
enum class AuthProblem { credentialsRejected, sessionRejected, configuration };
enum class SigningProblem {
    notConfigured,
    libraryNotFound,
    libraryUnusable,
    tokenNotPresent,
    pinRequired,
    pinIncorrect,
    pinLocked,
    certificateNotFound,
    privateKeyNotFound,
    certificateMismatch,
    certificateExpired,
    unsupportedMechanism,
    tokenError,
};
// The mapping of failures to user sentences relies on the order of the last three.
enum class CloudSigningProblem {
    notEnabled,
    noSigner,
    signerOffline,
    signerStopped,
    signerProblem,
    etaUnreachable,
    rejected,
    outcomeUnknown,
};
enum class BackupProblem { notABackup, newerVersion, wrongPassword, damaged, liveInUse };
// What a StorageFailure is about: the OS key store, a local file or database the user can act on
// (the folder could not be made, the file is not a database or is damaged, the disk is full, the
// file is read-only, another program holds it, the file is larger than the file system or the
// system lets a file be), or anything else.
enum class StorageProblem { keyring, other, folderNotCreated, damaged, diskFull, readOnly, inUse, tooLarge };

// Value names ("offline"), text forms ("NetworkProblem.offline") and lookups by value name come
// from enum_names.h.
template<>
struct EnumNames<NetworkProblem>
{
    static constexpr std::u16string_view typeName = u"NetworkProblem";
    static constexpr std::array<std::u16string_view, 3> values = {u"offline", u"timeout", u"tls"};
};
template<>
struct EnumNames<AuthProblem>
{
    static constexpr std::u16string_view typeName = u"AuthProblem";
    static constexpr std::array<std::u16string_view, 3> values = {u"credentialsRejected", u"sessionRejected",
                                                                  u"configuration"};
};
template<>
struct EnumNames<SigningProblem>
{
    static constexpr std::u16string_view typeName = u"SigningProblem";
    static constexpr std::array<std::u16string_view, 13> values = {
        u"notConfigured",       u"libraryNotFound",     u"libraryUnusable",      u"tokenNotPresent",
        u"pinRequired",         u"pinIncorrect",        u"pinLocked",            u"certificateNotFound",
        u"privateKeyNotFound",  u"certificateMismatch", u"certificateExpired",   u"unsupportedMechanism",
        u"tokenError",
    };
};
template<>
struct EnumNames<CloudSigningProblem>
{
    static constexpr std::u16string_view typeName = u"CloudSigningProblem";
    static constexpr std::array<std::u16string_view, 8> values = {
        u"notEnabled",    u"noSigner",       u"signerOffline", u"signerStopped",
        u"signerProblem", u"etaUnreachable", u"rejected",      u"outcomeUnknown",
    };
};
template<>
struct EnumNames<BackupProblem>
{
    static constexpr std::u16string_view typeName = u"BackupProblem";
    static constexpr std::array<std::u16string_view, 5> values = {u"notABackup", u"newerVersion", u"wrongPassword",
                                                                  u"damaged", u"liveInUse"};
};

inline std::optional<SigningProblem> signingProblemByName(QStringView name)
{
    return enumByName<SigningProblem>(name);
}

// The optional fields every failure may carry besides its message.
struct FailureFields
{
    std::optional<QString> code;          // error code of the authority or identity service
    std::optional<QString> detail;        // the authority's own message that came with the code
    std::optional<QString> correlationId; // the response header "correlationId"
    std::exception_ptr cause;             // the underlying transport or platform error
};

// The closed family of errors that cross module boundaries. Every kind below is final except
// InvalidInputFailure, whose only subclass is DraftInvalidFailure. Values never change once built.
class Failure : public std::exception
{
public:
    enum class Kind {
        network,
        notConfigured,
        auth,
        forbidden,
        notFound,
        requestRejected,
        throttled,
        duplicateSubmission,
        notReady,
        server,
        storage,
        signing,
        invalidInput,
        draftInvalid,
        unexpected,
        draftBusy,
        cloudSigning,
        backup,
    };

    Kind kind() const { return m_kind; }
    // The kind's type name, such as "NotReadyFailure".
    QString typeName() const;

    const QString &message() const { return m_message; }
    const std::optional<QString> &code() const { return m_fields.code; }
    const std::optional<QString> &detail() const { return m_fields.detail; }
    const std::optional<QString> &correlationId() const { return m_fields.correlationId; }
    const std::exception_ptr &cause() const { return m_fields.cause; }

    // TypeName(code: message)
    virtual QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    Failure(Kind kind, QString message, FailureFields fields);
    // Only a kind copies itself: a copy of the base alone would lose what the kind adds, while
    // kind() still names the kind, and readers of that kind would read past the copy.
    Failure(const Failure &) = default;
    Failure(Failure &&) = default;
    Failure &operator=(const Failure &) = default;
    Failure &operator=(Failure &&) = default;

private:
    Kind m_kind;
    QString m_message;
    FailureFields m_fields;
    QByteArray m_what;
};

class NetworkFailure final : public Failure
{
public:
    NetworkFailure(NetworkProblem problem, QString message, FailureFields fields = {})
        : Failure(Kind::network, std::move(message), std::move(fields)), m_problem(problem)
    {
    }
    NetworkProblem problem() const { return m_problem; }

private:
    NetworkProblem m_problem;
};

class NotConfiguredFailure final : public Failure
{
public:
    // The one shared value: "ETA credentials are not configured".
    static const NotConfiguredFailure &instance();

private:
    NotConfiguredFailure();
};

class AuthFailure final : public Failure
{
public:
    AuthFailure(AuthProblem problem, QString message, FailureFields fields = {})
        : Failure(Kind::auth, std::move(message), std::move(fields)), m_problem(problem)
    {
    }
    AuthProblem problem() const { return m_problem; }

private:
    AuthProblem m_problem;
};

#define RAVLO_PLAIN_FAILURE(Name, KindValue)                                                                 \
    class Name final : public Failure                                                                        \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Name(QString message, FailureFields fields = {})                                            \
            : Failure(Kind::KindValue, std::move(message), std::move(fields))                                \
        {                                                                                                    \
        }                                                                                                    \
    };

RAVLO_PLAIN_FAILURE(ForbiddenFailure, forbidden)
RAVLO_PLAIN_FAILURE(NotFoundFailure, notFound)
RAVLO_PLAIN_FAILURE(RequestRejectedFailure, requestRejected)
RAVLO_PLAIN_FAILURE(DuplicateSubmissionFailure, duplicateSubmission)
RAVLO_PLAIN_FAILURE(NotReadyFailure, notReady)
RAVLO_PLAIN_FAILURE(ServerFailure, server)
RAVLO_PLAIN_FAILURE(UnexpectedFailure, unexpected)
#undef RAVLO_PLAIN_FAILURE

class ThrottledFailure final : public Failure
{
public:
    explicit ThrottledFailure(QString message, std::optional<std::chrono::milliseconds> retryAfter = {},
                              FailureFields fields = {})
        : Failure(Kind::throttled, std::move(message), std::move(fields)), m_retryAfter(retryAfter)
    {
    }
    const std::optional<std::chrono::milliseconds> &retryAfter() const { return m_retryAfter; }

private:
    std::optional<std::chrono::milliseconds> m_retryAfter;
};

class StorageFailure final : public Failure
{
public:
    // A failure of no particular problem; one whose keyring reported itself locked is the key store's.
    explicit StorageFailure(QString message, bool keyringLocked = false, FailureFields fields = {})
        : Failure(Kind::storage, std::move(message), std::move(fields)),
          m_problem(keyringLocked ? StorageProblem::keyring : StorageProblem::other), m_keyringLocked(keyringLocked)
    {
    }
    // `path` names the folder or file the problem is about, where the user should see it.
    StorageFailure(StorageProblem problem, QString message, std::optional<QString> path = {},
                   bool keyringLocked = false, FailureFields fields = {})
        : Failure(Kind::storage, std::move(message), std::move(fields)), m_problem(problem),
          m_path(std::move(path)), m_keyringLocked(keyringLocked)
    {
    }
    StorageProblem problem() const { return m_problem; }
    const std::optional<QString> &path() const { return m_path; }
    bool keyringLocked() const { return m_keyringLocked; }
    // The store itself fails (full, read-only, held by another program, damaged, unreachable),
    // so the next write fails the same way whatever it writes.
    bool aboutTheStore() const
    {
        return m_problem != StorageProblem::keyring && m_problem != StorageProblem::other
            && m_problem != StorageProblem::tooLarge;
    }

private:
    StorageProblem m_problem;
    std::optional<QString> m_path;
    bool m_keyringLocked;
};

// The token's own error text (such as the name of a PKCS#11 return value) is the common
// `detail` field; tokenDetail() is the same value under the signing layer's name.
class SigningFailure final : public Failure
{
public:
    SigningFailure(SigningProblem problem, QString message, std::optional<QString> tokenDetail = {},
                   std::exception_ptr cause = {})
        : Failure(Kind::signing, std::move(message), FailureFields{{}, std::move(tokenDetail), {}, std::move(cause)}),
          m_problem(problem)
    {
    }
    SigningProblem problem() const { return m_problem; }
    const std::optional<QString> &tokenDetail() const { return detail(); }
    // SigningFailure(problem: message [tokenDetail])
    QString toString() const override;

private:
    SigningProblem m_problem;
};

class DraftInvalidFailure;

class InvalidInputFailure : public Failure
{
public:
    explicit InvalidInputFailure(QString message, FailureFields fields = {})
        : Failure(Kind::invalidInput, std::move(message), std::move(fields))
    {
    }
    InvalidInputFailure(const InvalidInputFailure &) = default;
    InvalidInputFailure(InvalidInputFailure &&) = default;
    InvalidInputFailure &operator=(const InvalidInputFailure &) = default;
    InvalidInputFailure &operator=(InvalidInputFailure &&) = default;
    // The one subclass is not cut down to this kind: the copy would keep its kind without its issues.
    InvalidInputFailure(const DraftInvalidFailure &) = delete;
    InvalidInputFailure(DraftInvalidFailure &&) = delete;
    InvalidInputFailure &operator=(const DraftInvalidFailure &) = delete;
    InvalidInputFailure &operator=(DraftInvalidFailure &&) = delete;

protected:
    InvalidInputFailure(Kind kind, QString message) : Failure(kind, std::move(message), {}) {}
};

class DraftInvalidFailure final : public InvalidInputFailure
{
public:
    // The message is "The document has N validation error(s)".
    explicit DraftInvalidFailure(QList<ValidationIssue> issues);
    const QList<ValidationIssue> &issues() const { return m_issues; }

private:
    QList<ValidationIssue> m_issues;
};

class DraftBusyFailure final : public Failure
{
public:
    DraftBusyFailure(QString message, QStringList draftIds, FailureFields fields = {})
        : Failure(Kind::draftBusy, std::move(message), std::move(fields)), m_draftIds(std::move(draftIds))
    {
    }
    const QStringList &draftIds() const { return m_draftIds; }

private:
    QStringList m_draftIds;
};

class CloudSigningFailure final : public Failure
{
public:
    CloudSigningFailure(CloudSigningProblem problem, QString message, std::optional<QString> signerName = {},
                        std::optional<QString> signerCode = {}, FailureFields fields = {})
        : Failure(Kind::cloudSigning, std::move(message), std::move(fields)), m_problem(problem),
          m_signerName(std::move(signerName)), m_signerCode(std::move(signerCode))
    {
    }
    CloudSigningProblem problem() const { return m_problem; }
    const std::optional<QString> &signerName() const { return m_signerName; }
    const std::optional<QString> &signerCode() const { return m_signerCode; }
    // CloudSigningFailure(problem/signerCode: message)
    QString toString() const override;

private:
    CloudSigningProblem m_problem;
    std::optional<QString> m_signerName;
    std::optional<QString> m_signerCode;
};

class BackupFailure final : public Failure
{
public:
    BackupFailure(BackupProblem problem, QString message, FailureFields fields = {})
        : Failure(Kind::backup, std::move(message), std::move(fields)), m_problem(problem)
    {
    }
    BackupProblem problem() const { return m_problem; }

private:
    BackupProblem m_problem;
};

} // namespace ravlo
