/*
 * Checks, word for word, the English and Arabic sentences shown for failures. Tables of cases
 * build an exception each, and expectSentences describes it in both languages and compares.
 * Together the tests settle the order of choice: a known authority code first, then the failure's
 * kind and problem, then a general sentence for whatever is left. Sentences that take in a value,
 * such as a wait, a path, a token error or a signer's name, have cases of their own. A change of
 * wording in the catalogue has to be made here too.
 */
#include "l10n/failure_sentences.h"

#include "core/errors/failure.h"
#include "l10n/app_localizations.h"

#include "languages.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

// One row of a table: the name labels a failing case, and both sentences are compared in full. The
// texts are plain pointers, so what they point to must outlive the row, as string literals do.
struct Case
{
    const char *name;
    // A function rather than a ready exception, so that one table can hold unrelated failure
    // types, an int and even a null exception_ptr. The error is built when its row runs.
    std::function<std::exception_ptr()> make;
    const char16_t *english;
    const char16_t *arabic;
};

// Turns constructor arguments into a function that builds an F. The call names F and the argument
// types are deduced, as in make<NetworkFailure>(NetworkProblem::timeout, m). F must be the
// concrete class: make_exception_ptr stores an object of the type it is given, so a base type
// would lose what tells the failures apart.
template<typename F, typename... Args>
std::function<std::exception_ptr()> make(Args... args)
{
    // Captured by value because the function runs after make has returned, when its parameters are
    // gone.
    return [=] { return std::make_exception_ptr(F(args...)); };
}

// Fills the fields by position: the code is the first and the detail, in withDetail, the second.
// Both are made from the same kind of text, so a changed member order in FailureFields could still
// compile and put the value in the wrong place.
FailureFields withCode(const char16_t *code)
{
    return {QString::fromUtf16(code), {}, {}, {}};
}

// The code stays empty here, so no authority code can decide the sentence and the detail alone is
// put to the test.
FailureFields withDetail(const char16_t *detail)
{
    return {{}, QString::fromUtf16(detail), {}, {}};
}

// Describes the same exception in both languages, so a row can't pass with one translation
// missing. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
void expectSentences(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        // Without the trace, a mismatch would be reported at the same two lines whichever row
        // caused it.
        SCOPED_TRACE(c.name);
        const std::exception_ptr error = c.make();
        EXPECT_EQ(describeFailure(en, error), QStringView(c.english));
        EXPECT_EQ(describeFailure(ar, error), QStringView(c.arabic));
    }
}

// The message handed to the failures. No expected sentence contains it, so a description that let
// this internal text through to the user would fail the comparison.
const QString m = QStringLiteral("log text");

// Covers the choice by type and problem when no authority code is given. One type may need several
// sentences: a locked keyring asks for the login password, an unavailable one for its service to
// be started. Others share one: InvalidInputFailure and DraftInvalidFailure both point to the
// highlighted fields.
TEST(DescribeFailure, EveryKindAndProblemHasItsSentence)
{
    // A rejected request shows the authority's detail as it came, untranslated, so both languages
    // expect the same text. When the detail is missing or blank, the general sentence takes its
    // place. The last rows leave the app's failure types behind: a runtime_error, an int and a
    // null exception_ptr must get that sentence too, so the description may neither count on
    // std::exception as a base nor rethrow a null pointer.
    expectSentences({
        {"network timeout", make<NetworkFailure>(NetworkProblem::timeout, m),
         u"ETA didn't respond in time. Please try again.", u"لم تستجب مصلحة الضرائب في الوقت المحدد. يرجى المحاولة مرة أخرى."},
        {"network tls", make<NetworkFailure>(NetworkProblem::tls, m), u"The secure connection to ETA failed.",
         u"فشل الاتصال الآمن بمصلحة الضرائب."},
        {"network offline", make<NetworkFailure>(NetworkProblem::offline, m),
         u"Can't reach ETA. Check your internet connection and try again.",
         u"تعذّر الوصول إلى مصلحة الضرائب. تحقق من اتصالك بالإنترنت وحاول مرة أخرى."},
        {"not configured", [] { return std::make_exception_ptr(NotConfiguredFailure::instance()); },
         u"Connect to ETA first (Settings → Connection).", u"اتصل بمصلحة الضرائب أولًا (الإعدادات ← الاتصال)."},
        {"auth credentials", make<AuthFailure>(AuthProblem::credentialsRejected, m),
         u"ETA rejected the client ID or secret. Check them in Settings → Connection.",
         u"رفضت مصلحة الضرائب معرّف العميل أو الرمز السري. راجعهما من الإعدادات ← الاتصال."},
        {"auth session", make<AuthFailure>(AuthProblem::sessionRejected, m),
         u"ETA refused access. Your credentials may have been rotated — test the connection in Settings.",
         u"رفضت مصلحة الضرائب الوصول. ربما تم تغيير بيانات الاعتماد — اختبر الاتصال من الإعدادات."},
        {"auth configuration", make<AuthFailure>(AuthProblem::configuration, m),
         u"ETA's identity service rejected the login request.", u"رفضت خدمة الهوية لدى مصلحة الضرائب طلب تسجيل الدخول."},
        {"forbidden", make<ForbiddenFailure>(m), u"Your ETA account isn't allowed to do this.",
         u"حسابك لدى مصلحة الضرائب غير مصرح له بهذا الإجراء."},
        {"not found", make<NotFoundFailure>(m), u"Not found on ETA.", u"غير موجود لدى مصلحة الضرائب."},
        {"throttled without wait", make<ThrottledFailure>(m), u"ETA is limiting requests. Try again shortly.",
         u"مصلحة الضرائب تحد من عدد الطلبات. حاول مرة أخرى بعد قليل."},
        {"duplicate", make<DuplicateSubmissionFailure>(m), u"This exact submission was already sent in the last 10 minutes.",
         u"تم إرسال هذا الطلب نفسه خلال آخر 10 دقائق."},
        {"not ready", make<NotReadyFailure>(m), u"ETA is still processing this document. Try again in a few seconds.",
         u"ما زالت مصلحة الضرائب تعالج هذا المستند. حاول مرة أخرى بعد بضع ثوانٍ."},
        {"server", make<ServerFailure>(m), u"ETA is having problems right now. Try again later.",
         u"تواجه منظومة مصلحة الضرائب مشكلة حاليًا. حاول مرة أخرى لاحقًا."},
        {"keyring locked", make<StorageFailure>(m, true),
         u"Your system keyring is locked. Try again and unlock it with your login password when your desktop asks.",
         u"حلقة المفاتيح في النظام مقفلة. حاول مرة أخرى وافتح قفلها بكلمة مرور تسجيل الدخول عندما يطلبها النظام."},
        {"keyring unavailable", make<StorageFailure>(StorageProblem::keyring, m, std::nullopt, false),
         u"The system keyring is unavailable. On Linux, make sure GNOME Keyring or KWallet is running and unlocked.",
         u"حلقة المفاتيح في النظام غير متاحة. على لينكس، تأكد من تشغيل GNOME Keyring أو KWallet وفتح قفلها."},
        {"invalid input", make<InvalidInputFailure>(m), u"Fix the highlighted fields first.", u"صحّح الحقول المميزة أولًا."},
        {"draft invalid", make<DraftInvalidFailure>(QList<ValidationIssue>{ValidationIssue{}}),
         u"Fix the highlighted fields first.", u"صحّح الحقول المميزة أولًا."},
        {"rejected with detail", make<RequestRejectedFailure>(m, withDetail(u"Receiver RIN 1 is not active")),
         u"Receiver RIN 1 is not active", u"Receiver RIN 1 is not active"},
        {"rejected without detail", make<RequestRejectedFailure>(m), u"Something went wrong.", u"حدث خطأ غير متوقع."},
        {"rejected with blank detail", make<RequestRejectedFailure>(m, withDetail(u" ")), u"Something went wrong.",
         u"حدث خطأ غير متوقع."},
        {"unexpected", make<UnexpectedFailure>(m), u"Something went wrong.", u"حدث خطأ غير متوقع."},
        {"draft busy", make<DraftBusyFailure>(m, QStringList{QStringLiteral("d1")}),
         u"This invoice was changed or is being sent on another device, and now shows that version. Check it, then send "
         u"it again.",
         u"تم تعديل هذه الفاتورة أو يجري إرسالها من جهاز آخر، وهي تعرض الآن تلك النسخة. راجعها ثم أعد إرسالها."},
        {"backup not a backup", make<BackupFailure>(BackupProblem::notABackup, m), u"This file isn't an J8 Invoice backup.",
         u"هذا الملف ليس من ملفات النسخ الاحتياطي لهذا التطبيق."},
        {"backup newer", make<BackupFailure>(BackupProblem::newerVersion, m),
         u"This backup was made by a newer version of the app. Update the app, then restore it.",
         u"أُنشئت هذه النسخة بإصدار أحدث من التطبيق. حدّث التطبيق ثم استعدها."},
        {"backup password", make<BackupFailure>(BackupProblem::wrongPassword, m),
         u"Wrong password (or the file was changed since it was made).", u"كلمة المرور غير صحيحة (أو تغيّر الملف بعد إنشائه)."},
        {"backup damaged", make<BackupFailure>(BackupProblem::damaged, m), u"The backup file is damaged or incomplete.",
         u"ملف النسخة الاحتياطية تالف أو غير مكتمل."},
        {"backup live in use", make<BackupFailure>(BackupProblem::liveInUse, m), u"The data file is in use by another program.",
         u"ملف البيانات مستخدم من برنامج آخر."},
        {"runtime error", [] { return std::make_exception_ptr(std::runtime_error("disk")); }, u"Something went wrong.",
         u"حدث خطأ غير متوقع."},
        {"not an exception", [] { return std::make_exception_ptr(42); }, u"Something went wrong.", u"حدث خطأ غير متوقع."},
        {"nothing", [] { return std::exception_ptr(); }, u"Something went wrong.", u"حدث خطأ غير متوقع."},
    });
}

// Failures of the local data files are not the key store's: each has its own sentence, naming
// the folder or file where the user must act.
TEST(DescribeFailure, LocalDataProblemsHaveTheirOwnSentences)
{
    // The expected sentences spell these paths out between U+2068 and U+2069, the isolate
    // characters that keep a left-to-right path in order within right-to-left Arabic. A path
    // inserted bare would fail the comparison.
    const QString folder = QStringLiteral("/home/user/.local/share/ravlo");
    const QString file = QStringLiteral("/home/user/.local/share/ravlo/ravlo.sqlite");
    // The inner lambda copies problem and path, because they are parameters that are gone once
    // storage returns and the row runs later. Leaving path out gives nullopt, for the problems
    // whose sentence names no file.
    const auto storage = [&](StorageProblem problem, std::optional<QString> path = std::nullopt) {
        return [=] { return std::make_exception_ptr(StorageFailure(problem, m, path)); };
    };
    // StorageProblem::inUse shares its sentence with BackupProblem::liveInUse in the test above.
    // The last row passes the message alone, naming no problem, and must end at the general
    // sentence rather than at the keyring's.
    expectSentences({
        {"folder", storage(StorageProblem::folderNotCreated, folder),
         u"The folder for the app's data couldn't be created: \u2068/home/user/.local/share/ravlo\u2069.",
         u"تعذّر إنشاء مجلد بيانات التطبيق: \u2068/home/user/.local/share/ravlo\u2069."},
        {"damaged", storage(StorageProblem::damaged, file),
         u"The data file \u2068/home/user/.local/share/ravlo/ravlo.sqlite\u2069 is not a database or is damaged. It "
         u"was left untouched; you can restore a backup.",
         u"ملف البيانات \u2068/home/user/.local/share/ravlo/ravlo.sqlite\u2069 ليس قاعدة بيانات أو أنه تالف. لم "
         u"يُمَسّ الملف؛ ويمكنك استعادة نسخة احتياطية."},
        {"disk full", storage(StorageProblem::diskFull),
         u"The disk is full, so the data couldn't be saved. Free some space and try again.",
         u"القرص ممتلئ، فتعذّر حفظ البيانات. أفرغ بعض المساحة وحاول مرة أخرى."},
        {"read-only", storage(StorageProblem::readOnly),
         u"The data file is read-only, so nothing can be saved. Check its permissions.",
         u"ملف البيانات للقراءة فقط، فلا يمكن حفظ شيء. راجع صلاحياته."},
        {"in use", storage(StorageProblem::inUse), u"The data file is in use by another program.",
         u"ملف البيانات مستخدم من برنامج آخر."},
        {"too large", storage(StorageProblem::tooLarge),
         u"The file is too large for the disk or folder it is saved to. Save it to another disk.",
         u"الملف أكبر مما يتسع له القرص أو المجلد الذي يُحفظ فيه. احفظه على قرص آخر."},
        {"any other storage failure", make<StorageFailure>(m), u"Something went wrong.", u"حدث خطأ غير متوقع."},
    });
}

// Most of these sentences tell the user what to do next, so the problems must stay apart: a PIN
// that is missing, refused or locked gets three different texts, and so do a missing certificate
// and a missing private key.
TEST(DescribeFailure, SigningProblemsHaveTheirSentences)
{
    // tokenError is the one problem here whose sentence takes in a value. Its third argument, such
    // as CKR_DEVICE_ERROR, is shown unchanged in both languages, and an em dash stands in when it
    // is absent, so that the sentence doesn't break off at the colon. The certificateExpired text
    // also speaks of a certificate that is not valid yet, since that problem covers both ends of
    // the validity period.
    expectSentences({
        {"not configured", make<SigningFailure>(SigningProblem::notConfigured, m),
         u"Version 1.0 documents must be signed with an eSeal token. Set it up under Settings → Digital signature, or use "
         u"version 0.9 in pre-production.",
         u"يجب توقيع مستندات الإصدار 1.0 بتوكن الختم الإلكتروني. أعدّه من الإعدادات ← التوقيع الإلكتروني، أو استخدم "
         u"الإصدار 0.9 في بيئة ما قبل الإنتاج."},
        {"library not found", make<SigningFailure>(SigningProblem::libraryNotFound, m),
         u"The token library (PKCS#11) was not found. Install the token driver, or choose the library file under "
         u"Settings → Digital signature.",
         u"لم يُعثر على مكتبة التوكن (PKCS#11). ثبّت تعريف التوكن أو اختر ملف المكتبة من الإعدادات ← التوقيع الإلكتروني."},
        {"library unusable", make<SigningFailure>(SigningProblem::libraryUnusable, m),
         u"The token library could not be loaded. It must be the 64-bit library that matches this app.",
         u"تعذّر تحميل مكتبة التوكن. يجب أن تكون المكتبة إصدار 64 بت المطابق لهذا التطبيق."},
        {"token not present", make<SigningFailure>(SigningProblem::tokenNotPresent, m),
         u"No eSeal USB token was found. Plug it in and try again.", u"لم يُعثر على توكن الختم الإلكتروني USB. وصّله ثم حاول مجددًا."},
        {"pin required", make<SigningFailure>(SigningProblem::pinRequired, m), u"The token PIN is needed to sign.",
         u"رقم PIN للتوكن مطلوب للتوقيع."},
        {"pin incorrect", make<SigningFailure>(SigningProblem::pinIncorrect, m), u"The token refused the PIN.",
         u"رفض التوكن رقم PIN."},
        {"pin locked", make<SigningFailure>(SigningProblem::pinLocked, m),
         u"The token PIN is locked after too many wrong attempts. Contact the certificate provider to unlock it.",
         u"قُفل رقم PIN للتوكن بعد عدة محاولات خاطئة. تواصل مع جهة إصدار الشهادة لفتحه."},
        {"certificate not found", make<SigningFailure>(SigningProblem::certificateNotFound, m),
         u"No signing certificate was found on the token.", u"لم يُعثر على شهادة توقيع على التوكن."},
        {"private key not found", make<SigningFailure>(SigningProblem::privateKeyNotFound, m),
         u"The certificate's private key was not found on the token.", u"لم يُعثر على المفتاح الخاص للشهادة على التوكن."},
        {"certificate mismatch", make<SigningFailure>(SigningProblem::certificateMismatch, m),
         u"The token's certificate was issued to a different RIN than the document's issuer.",
         u"شهادة التوكن صادرة لرقم تسجيل ضريبي مختلف عن مُصدر المستند."},
        {"certificate expired", make<SigningFailure>(SigningProblem::certificateExpired, m),
         u"The eSeal certificate has expired or is not valid yet.", u"شهادة الختم الإلكتروني منتهية أو لم تبدأ صلاحيتها بعد."},
        {"unsupported mechanism", make<SigningFailure>(SigningProblem::unsupportedMechanism, m),
         u"The token does not support RSA PKCS#1 signing.", u"لا يدعم التوكن التوقيع بخوارزمية RSA PKCS#1."},
        {"token error with detail", make<SigningFailure>(SigningProblem::tokenError, m, QStringLiteral("CKR_DEVICE_ERROR")),
         u"The token reported an error: CKR_DEVICE_ERROR", u"أبلغ التوكن عن خطأ: CKR_DEVICE_ERROR"},
        {"token error without detail", make<SigningFailure>(SigningProblem::tokenError, m),
         u"The token reported an error: —", u"أبلغ التوكن عن خطأ: —"},
    });
}

// A code found in the table wins over the type of the failure that carries it. Codes are matched
// exactly, letter case included.
TEST(DescribeFailure, KnownAuthorityCodeComesBeforeTheKind)
{
    // NotFoundFailure and ServerFailure have different sentences of their own, so one text from
    // both shows that the code decided. These two calls hand over the failure itself, where
    // expectSentences hands over an exception_ptr.
    const QString incorrectState = QStringLiteral("The document's current status doesn't allow this action.");
    EXPECT_EQ(describeFailure(en, NotFoundFailure(m, withCode(u"IncorrectState"))), incorrectState);
    EXPECT_EQ(describeFailure(en, ServerFailure(m, withCode(u"IncorrectState"))), incorrectState);
    // The RequestRejectedFailure rows carry no detail, so without their code they would get the
    // general sentence. The two codes for a frozen document share one text. DuplicateSubmission is
    // left to the kind even though DuplicateSubmissionFailure has a sentence: a NotFoundFailure
    // with that code still reads as not found.
    expectSentences({
        {"BadStructure", make<RequestRejectedFailure>(m, withCode(u"BadStructure")),
         u"ETA couldn't read the submission structure.", u"تعذّر على مصلحة الضرائب قراءة بنية الإرسال."},
        {"MaximumSizeExceeded", make<RequestRejectedFailure>(m, withCode(u"MaximumSizeExceeded")),
         u"The submission is too large for ETA.", u"حجم الإرسال أكبر مما تقبله مصلحة الضرائب."},
        {"IncorrectSubmitter", make<ForbiddenFailure>(m, withCode(u"IncorrectSubmitter")),
         u"The issuer RIN doesn't match the taxpayer you're logged in as.",
         u"رقم تسجيل المُصدِر لا يطابق الممول الذي سجلت الدخول باسمه."},
        {"OperationPeriodOver", make<RequestRejectedFailure>(m, withCode(u"OperationPeriodOver")),
         u"The allowed period for this action has passed.", u"انتهت المدة المسموح بها لهذا الإجراء."},
        {"IncorrectState", make<NotFoundFailure>(m, withCode(u"IncorrectState")),
         u"The document's current status doesn't allow this action.", u"الحالة الحالية للمستند لا تسمح بهذا الإجراء."},
        {"ActiveReferencingDocuments", make<RequestRejectedFailure>(m, withCode(u"ActiveReferencingDocuments")),
         u"Another document (for example a credit note) references this one.",
         u"يوجد مستند آخر (مثل إشعار دائن) يشير إلى هذا المستند."},
        {"TryingToCancelFreezedDocument", make<RequestRejectedFailure>(m, withCode(u"TryingToCancelFreezedDocument")),
         u"ETA has frozen this document.", u"قامت مصلحة الضرائب بتجميد هذا المستند."},
        {"TryingToRejectFreezedDocument", make<RequestRejectedFailure>(m, withCode(u"TryingToRejectFreezedDocument")),
         u"ETA has frozen this document.", u"قامت مصلحة الضرائب بتجميد هذا المستند."},
        // Outside the table, or in another letter case: the kind decides.
        {"DuplicateSubmission", make<NotFoundFailure>(m, withCode(u"DuplicateSubmission")), u"Not found on ETA.",
         u"غير موجود لدى مصلحة الضرائب."},
        {"incorrectstate", make<NotFoundFailure>(m, withCode(u"incorrectstate")), u"Not found on ETA.",
         u"غير موجود لدى مصلحة الضرائب."},
    });
}

// The wait is shown in whole seconds, cut off rather than rounded, and kept between 1 and 3600.
TEST(DescribeFailure, ThrottlingWaitIsTruncatedAndClampedToAnHour)
{
    // 400ms is 0 whole seconds and is raised to 1, so that nobody is told to wait 0 s. 90'900ms
    // gives 90, not 91. 5'000'000ms is 5000 s and 2h is 7200 s, and both come down to 3600, while
    // 3'600'999ms reaches 3600 by the cut alone.
    const std::pair<std::chrono::milliseconds, const char16_t *> waits[] = {
        {400ms, u"1"}, {0ms, u"1"}, {90'900ms, u"90"}, {5'000'000ms, u"3600"}, {2h, u"3600"}, {3'600'999ms, u"3600"},
    };
    for (const auto &[wait, n] : waits) {
        // A failure with a wait gets the sentence with a number; one without gets the "Try again
        // shortly" text tested earlier. A wait of 0ms still counts as given. The digits are Latin
        // and ungrouped in Arabic too: 3600, not 3,600.
        const ThrottledFailure failure(m, wait);
        EXPECT_EQ(describeFailure(en, failure), u"ETA is limiting requests. Try again in " + QStringView(n) + u" s.");
        EXPECT_EQ(describeFailure(ar, failure),
                  u"مصلحة الضرائب تحد من عدد الطلبات. حاول مرة أخرى بعد " + QStringView(n) + u" ث.");
    }
}

// Builds a cloud signing failure from only the parts a check is about; what is left out stays
// nullopt, which is how the fallbacks are reached. The arguments go by position, so a detail
// without a code needs an explicit empty code before it.
CloudSigningFailure cloud(CloudSigningProblem problem, std::optional<QString> name = {},
                          std::optional<QString> code = {}, std::optional<QString> detail = {})
{
    // The signer's code is an argument of its own and the code slot of FailureFields stays empty,
    // so these failures don't go through the authority codes tested above. The detail does travel
    // in the fields.
    return CloudSigningFailure(problem, QStringLiteral("log"), std::move(name), std::move(code),
                               FailureFields{{}, std::move(detail), {}, {}});
}

TEST(DescribeCloudSigningFailure, SentencesNameTheSignerInsideIsolates)
{
    // The name appears with its marks in both languages. Without them, a Latin name in an Arabic
    // sentence, or an Arabic one in an English sentence, could pull the neighbouring words and
    // punctuation out of order.
    const QString office = QStringLiteral("Office PC");
    const QString named = kFsi + office + kPdi;
    // What the sentences say when the failure carries no name. The stock wording differs by
    // language and is isolated just as a real name is.
    const QString english = kFsi + u"The cloud signer" + kPdi;
    const QString arabic = kFsi + u"جهاز التوقيع السحابي" + kPdi;
    using P = CloudSigningProblem;

    // The checks use both describeFailure and describeCloudSigningFailure: the general entry has
    // to reach the same kind of sentence as the direct one, with the signer's name in place.
    EXPECT_EQ(describeFailure(en, cloud(P::signerOffline)),
              english + u" didn't take the invoices, so nothing was sent and your drafts are unchanged. Check that it is "
                        u"switched on and connected, with its token plugged in.");
    EXPECT_EQ(describeFailure(ar, cloud(P::signerOffline, office)),
              u"لم يستلم " + named + u" الفواتير، فلم يُرسل شيء وبقيت المسودات كما هي. تأكد أنه يعمل ومتصل وأن التوكن موصول به.");
    // Stopping before sending is a known outcome, so the sentence can say that nothing was sent
    // and simply offer another try.
    EXPECT_EQ(describeCloudSigningFailure(en, cloud(P::signerStopped, office)),
              named + u" stopped before sending, so nothing was sent. Try again.");
    EXPECT_EQ(describeCloudSigningFailure(ar, cloud(P::signerStopped)),
              u"توقف " + arabic + u" قبل الإرسال، فلم يُرسل شيء. حاول مجددًا.");
    EXPECT_EQ(describeFailure(en, cloud(P::etaUnreachable, office)),
              named + u" couldn't reach the Tax Authority, so nothing was sent. Try again later.");
    EXPECT_EQ(describeFailure(ar, cloud(P::etaUnreachable, office)),
              u"تعذّر على " + named + u" الوصول إلى مصلحة الضرائب، فلم يُرسل شيء. حاول لاحقًا.");
    // Here the invoices may already have gone out. Unlike the three problems before it, this
    // sentence must not claim that nothing was sent, and it asks for a check on the portal first,
    // since sending again could submit them twice.
    EXPECT_EQ(describeFailure(en, cloud(P::outcomeUnknown, office)),
              named + u" was sending these invoices when its answers stopped. Check them on the Tax Authority's portal "
                      u"before sending them again.");
    EXPECT_EQ(describeFailure(ar, cloud(P::outcomeUnknown)),
              u"كان " + arabic + u" يرسل هذه الفواتير عندما انقطعت ردوده. تحقق منها على بوابة مصلحة الضرائب قبل إرسالها مجددًا.");
    // The failure carries a name, yet the sentence leaves it out: what is missing is the service
    // for this device, not something at the signer.
    EXPECT_EQ(describeFailure(en, cloud(P::notEnabled, office)),
              u"Cloud signing isn't turned on for this device. Ask your provider to turn it on.");
    EXPECT_EQ(describeFailure(ar, cloud(P::noSigner)), u"لا يوجد جهاز توقيع سحابي لشركتك بعد. اطلب من مزوّد الخدمة إعداده.");
    // An Arabic name inside an English sentence is isolated the same way.
    EXPECT_EQ(describeFailure(en, cloud(P::signerStopped, QStringLiteral("جهاز المكتب"))),
              kFsi + u"جهاز المكتب" + kPdi + u" stopped before sending, so nothing was sent. Try again.");
}

// Two problems take in what the signer reported. The text comes from the detail, then the code,
// then an em dash. For signerProblem, a set of known codes comes before that and gives whole
// sentences.
TEST(DescribeCloudSigningFailure, RefusalAndSignerProblemsFallBackFromDetailToCode)
{
    using P = CloudSigningProblem;
    const QString name = kFsi + u"Office PC" + kPdi;
    const QString office = QStringLiteral("Office PC");
    const QString detail = QStringLiteral("RIN mismatch");
    const QString code = QStringLiteral("odd_code");

    // Code and detail are both given and only the detail is shown. The signer's name is given too
    // but has no place in this sentence.
    EXPECT_EQ(describeFailure(en, cloud(P::rejected, office, code, detail)),
              u"The invoices were refused before signing: RIN mismatch");
    EXPECT_EQ(describeFailure(ar, cloud(P::rejected, office, code)), u"رُفضت الفواتير قبل التوقيع: odd_code");
    // With neither detail nor code, the dash keeps the sentence from ending at its colon.
    EXPECT_EQ(describeFailure(en, cloud(P::rejected)), u"The invoices were refused before signing: —");

    // The English check passes a detail as well, and the expected text has no trace of it: a known
    // code decides before the detail is looked at. A missing token and a missing token library
    // share the sentence, as the user is told the same thing.
    for (const char16_t *c : {u"token_missing", u"token_library"}) {
        EXPECT_EQ(describeFailure(en, cloud(P::signerProblem, office, QString::fromUtf16(c), detail)),
                  name + u": the eSeal token isn't plugged in. Nothing was sent.");
        EXPECT_EQ(describeFailure(ar, cloud(P::signerProblem, office, QString::fromUtf16(c))),
                  name + u": توكن الختم الإلكتروني غير موصول. لم يُرسل شيء.");
    }
    // Whether the PIN was never entered or was refused, the remedy is the same: someone has to
    // enter it at the signer, not on this device.
    for (const char16_t *c : {u"pin_required", u"pin_refused"}) {
        EXPECT_EQ(describeFailure(en, cloud(P::signerProblem, office, QString::fromUtf16(c))),
                  name + u" needs the token PIN: someone must enter it on the signer. Nothing was sent.");
        EXPECT_EQ(describeFailure(ar, cloud(P::signerProblem, office, QString::fromUtf16(c))),
                  name + u" يحتاج رقم PIN للتوكن: يجب إدخاله على جهاز التوقيع. لم يُرسل شيء.");
    }
    // Three codes lead to one sentence, which therefore names both likely causes in brackets
    // instead of picking one.
    for (const char16_t *c : {u"certificate_expired", u"certificate_mismatch", u"certificate_problem"}) {
        EXPECT_EQ(describeFailure(en, cloud(P::signerProblem, office, QString::fromUtf16(c))),
                  name + u": its eSeal certificate can't sign these invoices (expired, or issued to another company). "
                         u"Nothing was sent.");
        EXPECT_EQ(describeFailure(ar, cloud(P::signerProblem, office, QString::fromUtf16(c))),
                  name + u": لا يمكن لشهادة الختم الإلكتروني توقيع هذه الفواتير (منتهية أو صادرة لشركة أخرى). لم يُرسل شيء.");
    }
    // odd_code is not among the known codes, so the code itself goes into the brackets, the last
    // hint left for support.
    EXPECT_EQ(describeFailure(en, cloud(P::signerProblem, office, code)),
              name + u" couldn't sign the invoices (odd_code). Nothing was sent.");
    // With the same unknown code and a detail, the detail takes the brackets and the code is
    // dropped, the same order as for rejected.
    EXPECT_EQ(describeFailure(en, cloud(P::signerProblem, office, code, detail)),
              name + u" couldn't sign the invoices (RIN mismatch). Nothing was sent.");
    // Both fallbacks at once: the stock Arabic name stands in for the signer, inside its marks,
    // and the dash for the reason.
    EXPECT_EQ(describeFailure(ar, cloud(P::signerProblem)),
              u"تعذّر على " + kFsi + u"جهاز التوقيع السحابي" + kPdi + u" توقيع الفواتير (—). لم يُرسل شيء.");
}

} // namespace
} // namespace ravlo
