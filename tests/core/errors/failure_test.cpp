/*
 * Checks the failure classes: the kind, text and fields they report, which of them may be copied,
 * and how a failed file operation becomes a storage failure. The static assertions hold the copy
 * rules at build time, before any test runs. At run time many checks read a failure through a base
 * type, by shared pointer or caught reference, and kind() tells which concrete type is behind it.
 * The last test uses the real file system and skips itself where the device it needs does not
 * exist.
 */
#include "core/errors/failure.h"
#include "core/errors/file_failure.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// The braces fill the fields by position: code, detail, correlation id, cause. The three strings
// look alike to the compiler, so swapping two of them in the struct would still build but put
// values in the wrong place.
FailureFields fieldsWithCode(const QString &code)
{
    return FailureFields{code, {}, {}, {}};
}

ValidationIssue issue(const QString &path)
{
    return ValidationIssue{path, IssueCode::required, IssueSeverity::error, {}};
}

// A failure copied into a less derived type would keep its kind without what the kind adds, and
// the readers of that kind would read past the copy: only whole kinds copy.
static_assert(!std::is_copy_constructible_v<Failure> && !std::is_move_constructible_v<Failure>);
// Assignment through a base reference would replace the common fields and leave the derived part
// as it was, mixing two failures in one object.
static_assert(!std::is_copy_assignable_v<Failure> && !std::is_move_assignable_v<Failure>);
// A derived object binds to a reference to its base, so an ordinary copy constructor would accept
// this call. The result would lack the issues that the draft kind promises.
static_assert(!std::is_constructible_v<InvalidInputFailure, const DraftInvalidFailure &>);
// The rvalue form is checked separately because it could pick a move constructor where the copy is
// already barred.
static_assert(!std::is_constructible_v<InvalidInputFailure, DraftInvalidFailure &&>);
static_assert(std::is_copy_constructible_v<InvalidInputFailure> && std::is_copy_constructible_v<DraftInvalidFailure>);
// A move that cannot throw lets a failure be handed on without a second error arising on the way.
static_assert(std::is_copy_constructible_v<NetworkFailure> && std::is_nothrow_move_constructible_v<ThrottledFailure>);

} // namespace

TEST(Failure, EveryKindHasItsTextForm)
{
    struct Case
    {
        // The base cannot be copied, so the table holds its mixed kinds by pointer.
        std::shared_ptr<const Failure> failure;
        Failure::Kind kind;
        QString text;
    };
    // The expected text is the type name with the message in parentheses, preceded by the code if
    // there is one. Signing failures put the problem's name there and add the token detail in
    // brackets; cloud signing failures join a further code with a slash, as in
    // signerProblem/token_missing. Other extras stay out: the rejected request's detail "why" does
    // not appear, nor does the throttled failure's 30 seconds.
    const Case cases[] = {
        {std::make_shared<NetworkFailure>(NetworkProblem::timeout, u"Timed out"_s), Failure::Kind::network,
         u"NetworkFailure(Timed out)"_s},
        {std::make_shared<NotConfiguredFailure>(NotConfiguredFailure::instance()), Failure::Kind::notConfigured,
         u"NotConfiguredFailure(ETA credentials are not configured)"_s},
        {std::make_shared<AuthFailure>(AuthProblem::credentialsRejected, u"Client refused"_s,
                                       fieldsWithCode(u"invalid_client"_s)),
         Failure::Kind::auth, u"AuthFailure(invalid_client: Client refused)"_s},
        {std::make_shared<ForbiddenFailure>(u"Forbidden"_s), Failure::Kind::forbidden,
         u"ForbiddenFailure(Forbidden)"_s},
        {std::make_shared<NotFoundFailure>(u"Not found"_s), Failure::Kind::notFound, u"NotFoundFailure(Not found)"_s},
        {std::make_shared<RequestRejectedFailure>(u"Bad request"_s, FailureFields{u"BadArgument"_s, u"why"_s, {}, {}}),
         Failure::Kind::requestRejected, u"RequestRejectedFailure(BadArgument: Bad request)"_s},
        {std::make_shared<ThrottledFailure>(u"Too many requests to ETA"_s, std::chrono::seconds(30)),
         Failure::Kind::throttled, u"ThrottledFailure(Too many requests to ETA)"_s},
        {std::make_shared<DuplicateSubmissionFailure>(u"Duplicate"_s, fieldsWithCode(u"DuplicateSubmission"_s)),
         Failure::Kind::duplicateSubmission, u"DuplicateSubmissionFailure(DuplicateSubmission: Duplicate)"_s},
        {std::make_shared<NotReadyFailure>(u"ETA is still processing this document"_s, fieldsWithCode(u"NotReady"_s)),
         Failure::Kind::notReady, u"NotReadyFailure(NotReady: ETA is still processing this document)"_s},
        {std::make_shared<ServerFailure>(u"Server error"_s), Failure::Kind::server, u"ServerFailure(Server error)"_s},
        {std::make_shared<StorageFailure>(u"Keyring locked"_s, true), Failure::Kind::storage,
         u"StorageFailure(Keyring locked)"_s},
        {std::make_shared<SigningFailure>(SigningProblem::pinIncorrect, u"Wrong PIN"_s), Failure::Kind::signing,
         u"SigningFailure(pinIncorrect: Wrong PIN)"_s},
        {std::make_shared<SigningFailure>(SigningProblem::tokenError, u"Token failed"_s,
                                          u"CKR_DEVICE_ERROR"_s),
         Failure::Kind::signing, u"SigningFailure(tokenError: Token failed [CKR_DEVICE_ERROR])"_s},
        {std::make_shared<InvalidInputFailure>(u"Bad file"_s), Failure::Kind::invalidInput,
         u"InvalidInputFailure(Bad file)"_s},
        {std::make_shared<DraftInvalidFailure>(QList<ValidationIssue>{}), Failure::Kind::draftInvalid,
         u"DraftInvalidFailure(The document has 0 validation error(s))"_s},
        {std::make_shared<DraftInvalidFailure>(
             QList<ValidationIssue>{issue(u"internalId"_s), issue(u"lines.L1"_s), issue(u"receiver.name"_s)}),
         Failure::Kind::draftInvalid, u"DraftInvalidFailure(The document has 3 validation error(s))"_s},
        {std::make_shared<UnexpectedFailure>(u"Odd answer"_s), Failure::Kind::unexpected,
         u"UnexpectedFailure(Odd answer)"_s},
        {std::make_shared<DraftBusyFailure>(u"Busy elsewhere"_s, QStringList{u"d1"_s, u"d2"_s}),
         Failure::Kind::draftBusy, u"DraftBusyFailure(Busy elsewhere)"_s},
        {std::make_shared<CloudSigningFailure>(CloudSigningProblem::signerOffline, u"Signer is offline"_s,
                                               u"Office PC"_s),
         Failure::Kind::cloudSigning, u"CloudSigningFailure(signerOffline: Signer is offline)"_s},
        {std::make_shared<CloudSigningFailure>(CloudSigningProblem::signerProblem, u"No token"_s, u"Office PC"_s,
                                               u"token_missing"_s),
         Failure::Kind::cloudSigning, u"CloudSigningFailure(signerProblem/token_missing: No token)"_s},
        {std::make_shared<BackupFailure>(BackupProblem::wrongPassword, u"Wrong password"_s), Failure::Kind::backup,
         u"BackupFailure(Wrong password)"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.failure->toString(), c.text);
        // A mismatch in kind would print only bare values, so the text is added to name the row.
        EXPECT_EQ(c.failure->kind(), c.kind) << c.text.toStdString();
        // EXPECT_STREQ compares the characters and not the addresses. what() must give the message
        // as UTF-8 through a pointer that is still valid after the call returns.
        EXPECT_STREQ(c.failure->what(), c.failure->message().toUtf8().constData());
    }
}

TEST(Failure, SigningFailureCarriesTheTokenDetailAsItsDetail)
{
    const SigningFailure failure(SigningProblem::pinLocked, u"PIN locked"_s, u"CKR_PIN_LOCKED"_s);
    EXPECT_EQ(failure.tokenDetail(), u"CKR_PIN_LOCKED"_s);
    // The same value is reachable under both names, so a reader that knows only the base type
    // still gets the token detail.
    EXPECT_EQ(failure.detail(), u"CKR_PIN_LOCKED"_s);
    EXPECT_EQ(failure.problem(), SigningProblem::pinLocked);
    // Leaving out the third argument gives an absent detail, not an empty string.
    EXPECT_FALSE(SigningFailure(SigningProblem::pinLocked, u"PIN locked"_s).tokenDetail().has_value());
}

TEST(Failure, NotConfiguredIsOneSharedValueWithEmptyFields)
{
    const auto &a = NotConfiguredFailure::instance();
    // The addresses are compared, so an equal copy returned by each call would fail.
    EXPECT_EQ(&a, &NotConfiguredFailure::instance());
    EXPECT_EQ(a.message(), u"ETA credentials are not configured"_s);
    EXPECT_FALSE(a.code());
    EXPECT_FALSE(a.detail());
    EXPECT_FALSE(a.correlationId());
    EXPECT_FALSE(a.cause());
}

TEST(Failure, CommonFieldsAndCauseSurviveBeingThrown)
{
    const auto cause = std::make_exception_ptr(std::runtime_error("socket closed"));
    try {
        throw ServerFailure(u"ETA server error"_s, FailureFields{u"E500"_s, u"Internal"_s, u"corr-1"_s, cause});
    } catch (const Failure &f) {
        EXPECT_EQ(f.kind(), Failure::Kind::server);
        EXPECT_EQ(f.code(), u"E500"_s);
        EXPECT_EQ(f.detail(), u"Internal"_s);
        EXPECT_EQ(f.correlationId(), u"corr-1"_s);
        // Two exception pointers are equal only if they refer to the same exception object, so the
        // cause must be passed along and not wrapped or rebuilt.
        EXPECT_EQ(f.cause(), cause);
    }
}

TEST(Failure, DraftInvalidIsAnInvalidInputAndKeepsItsIssues)
{
    const QList<ValidationIssue> issues{issue(u"a"_s), issue(u"b"_s)};
    try {
        throw DraftInvalidFailure(issues);
    } catch (const InvalidInputFailure &f) {
        // This must stop the test on a mismatch: the static_cast below is unchecked, and the kind
        // is the only evidence that the object really is a DraftInvalidFailure.
        ASSERT_EQ(f.kind(), Failure::Kind::draftInvalid);
        EXPECT_EQ(static_cast<const DraftInvalidFailure &>(f).issues(), issues);
        EXPECT_EQ(f.message(), u"The document has 2 validation error(s)"_s);
    }
}

TEST(Failure, ProblemEnumerationsHaveTypeQualifiedTextForms)
{
    // These forms carry the type's name, while the text of a signing failure shows the bare value:
    // SigningProblem.pinIncorrect here would be pinIncorrect there.
    EXPECT_EQ(toString(NetworkProblem::tls), u"NetworkProblem.tls"_s);
    EXPECT_EQ(toString(AuthProblem::sessionRejected), u"AuthProblem.sessionRejected"_s);
    EXPECT_EQ(toString(SigningProblem::unsupportedMechanism), u"SigningProblem.unsupportedMechanism"_s);
    EXPECT_EQ(toString(CloudSigningProblem::outcomeUnknown), u"CloudSigningProblem.outcomeUnknown"_s);
    EXPECT_EQ(toString(BackupProblem::notABackup), u"BackupProblem.notABackup"_s);
}

TEST(Failure, SigningProblemsAreFoundByTheirNames)
{
    // The loop relies on values that run from 0 without gaps and on tokenError being the last. A
    // problem added after it is not covered until this bound moves.
    for (int i = 0; i <= static_cast<int>(SigningProblem::tokenError); ++i) {
        const auto problem = static_cast<SigningProblem>(i);
        EXPECT_EQ(signingProblemByName(valueName(problem)), problem) << i;
    }
    // The lookup respects letter case: pinIncorrect is a name, PinIncorrect is not.
    EXPECT_FALSE(signingProblemByName(u"PinIncorrect"));
    EXPECT_FALSE(signingProblemByName(u""));
}

// A file write that found no space is told as a full disk; any other write failure stays
// unexplained. The system's own full device gives the real error.
TEST(Failure, AFileWriteWithNoSpaceIsAFullDisk)
{
    if (!QFileInfo::exists(u"/dev/full"_s))
        GTEST_SKIP() << "no /dev/full here";
    QFile full(u"/dev/full"_s);
    // Opening the device succeeds; only writing to it fails. Without Unbuffered, QFile could take
    // the byte into its own buffer and report success, and the error would come only at a later
    // flush.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_NE(full.write("x", 1), 1);
    // The file is handed over right after the failed write, while it still holds that error.
    // Another operation in between could change it.
    const StorageFailure failure = fileWriteFailure(u"/dev/full"_s, full);
    EXPECT_EQ(failure.problem(), StorageProblem::diskFull);
    EXPECT_EQ(failure.path(), u"/dev/full"_s);
    // Only the start is compared, because the rest of the message may differ between systems.
    EXPECT_TRUE(failure.message().startsWith(u"Cannot write /dev/full: "_s)) << failure.message().toStdString();

    // The folder does not exist, so opening already fails, for a reason other than space. This
    // also shows that the function accepts a file that was never opened.
    QFile missing(u"/nonexistent-folder/file.pdf"_s);
    EXPECT_FALSE(missing.open(QIODevice::WriteOnly));
    EXPECT_EQ(fileWriteFailure(missing.fileName(), missing).problem(), StorageProblem::other);
}
