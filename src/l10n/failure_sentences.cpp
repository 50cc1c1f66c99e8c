/*
 * Turns a failure into a sentence for the user, in Arabic or English. describeFailure first looks
 * for the failure's code in a table of authority codes; when none matches, describeByKind switches
 * on the kind and casts to the matching failure class for its details. Fixed texts are constants,
 * and four tables of them are indexed by the value of a problem enum, so their order must follow
 * that enum. Sentences that carry a name, a path or a time are built in both languages, and choose
 * returns one. Exceptions that are not a Failure get a general sentence.
 */
#include "l10n/failure_sentences.h"

#include "core/errors/failure.h"
#include "l10n/app_localizations.h"
#include "l10n/formats.h"
#include "l10n/tx.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace ravlo {

namespace {

// The fallback when nothing more exact can be said: an unexpected failure, a refused request
// without a detail, a storage problem of the kind other, or an exception that is not a Failure.
constexpr Tx kSomethingWentWrong{u"Something went wrong.", u"حدث خطأ غير متوقع."};

// Authority error codes whose sentence wins over the failure's kind.
struct CodeSentence
{
    std::u16string_view code;
    Tx sentence;
};
constexpr Tx kFrozen{u"ETA has frozen this document.", u"قامت مصلحة الضرائب بتجميد هذا المستند."};
// The size is written out, so a new entry has to raise the 8 as well; a ninth entry without that
// does not compile.
constexpr std::array<CodeSentence, 8> kCodeSentences = {{
    {u"BadStructure", {u"ETA couldn't read the submission structure.", u"تعذّر على مصلحة الضرائب قراءة بنية الإرسال."}},
    {u"MaximumSizeExceeded", {u"The submission is too large for ETA.", u"حجم الإرسال أكبر مما تقبله مصلحة الضرائب."}},
    {u"IncorrectSubmitter",
     {u"The issuer RIN doesn't match the taxpayer you're logged in as.",
      u"رقم تسجيل المُصدِر لا يطابق الممول الذي سجلت الدخول باسمه."}},
    {u"OperationPeriodOver", {u"The allowed period for this action has passed.", u"انتهت المدة المسموح بها لهذا الإجراء."}},
    {u"IncorrectState",
     {u"The document's current status doesn't allow this action.", u"الحالة الحالية للمستند لا تسمح بهذا الإجراء."}},
    {u"ActiveReferencingDocuments",
     {u"Another document (for example a credit note) references this one.",
      u"يوجد مستند آخر (مثل إشعار دائن) يشير إلى هذا المستند."}},
    {u"TryingToCancelFreezedDocument", kFrozen},
    {u"TryingToRejectFreezedDocument", kFrozen},
}};

// By NetworkProblem: offline, timeout, tls.
constexpr std::array<Tx, 3> kNetwork = {
    Tx{u"Can't reach ETA. Check your internet connection and try again.",
       u"تعذّر الوصول إلى مصلحة الضرائب. تحقق من اتصالك بالإنترنت وحاول مرة أخرى."},
    Tx{u"ETA didn't respond in time. Please try again.",
       u"لم تستجب مصلحة الضرائب في الوقت المحدد. يرجى المحاولة مرة أخرى."},
    Tx{u"The secure connection to ETA failed.", u"فشل الاتصال الآمن بمصلحة الضرائب."},
};

// By AuthProblem: credentialsRejected, sessionRejected, configuration.
constexpr std::array<Tx, 3> kAuth = {
    Tx{u"ETA rejected the client ID or secret. Check them in Settings → Connection.",
       u"رفضت مصلحة الضرائب معرّف العميل أو الرمز السري. راجعهما من الإعدادات ← الاتصال."},
    Tx{u"ETA refused access. Your credentials may have been rotated — test the connection in Settings.",
       u"رفضت مصلحة الضرائب الوصول. ربما تم تغيير بيانات الاعتماد — اختبر الاتصال من الإعدادات."},
    Tx{u"ETA's identity service rejected the login request.", u"رفضت خدمة الهوية لدى مصلحة الضرائب طلب تسجيل الدخول."},
};

// By SigningProblem in declaration order; tokenError is composed with the token's detail.
constexpr std::array<Tx, 12> kSigning = {
    Tx{u"Version 1.0 documents must be signed with an eSeal token. Set it up under Settings → Digital signature, or use "
       u"version 0.9 in pre-production.",
       u"يجب توقيع مستندات الإصدار 1.0 بتوكن الختم الإلكتروني. أعدّه من الإعدادات ← التوقيع الإلكتروني، أو استخدم "
       u"الإصدار 0.9 في بيئة ما قبل الإنتاج."},
    Tx{u"The token library (PKCS#11) was not found. Install the token driver, or choose the library file under Settings "
       u"→ Digital signature.",
       u"لم يُعثر على مكتبة التوكن (PKCS#11). ثبّت تعريف التوكن أو اختر ملف المكتبة من الإعدادات ← التوقيع الإلكتروني."},
    Tx{u"The token library could not be loaded. It must be the 64-bit library that matches this app.",
       u"تعذّر تحميل مكتبة التوكن. يجب أن تكون المكتبة إصدار 64 بت المطابق لهذا التطبيق."},
    Tx{u"No eSeal USB token was found. Plug it in and try again.", u"لم يُعثر على توكن الختم الإلكتروني USB. وصّله ثم حاول مجددًا."},
    Tx{u"The token PIN is needed to sign.", u"رقم PIN للتوكن مطلوب للتوقيع."},
    Tx{u"The token refused the PIN.", u"رفض التوكن رقم PIN."},
    Tx{u"The token PIN is locked after too many wrong attempts. Contact the certificate provider to unlock it.",
       u"قُفل رقم PIN للتوكن بعد عدة محاولات خاطئة. تواصل مع جهة إصدار الشهادة لفتحه."},
    Tx{u"No signing certificate was found on the token.", u"لم يُعثر على شهادة توقيع على التوكن."},
    Tx{u"The certificate's private key was not found on the token.", u"لم يُعثر على المفتاح الخاص للشهادة على التوكن."},
    Tx{u"The token's certificate was issued to a different RIN than the document's issuer.",
       u"شهادة التوكن صادرة لرقم تسجيل ضريبي مختلف عن مُصدر المستند."},
    Tx{u"The eSeal certificate has expired or is not valid yet.", u"شهادة الختم الإلكتروني منتهية أو لم تبدأ صلاحيتها بعد."},
    Tx{u"The token does not support RSA PKCS#1 signing.", u"لا يدعم التوكن التوقيع بخوارزمية RSA PKCS#1."},
};
// Ties the table to the enum: tokenError has to come right after the twelve problems listed here.
// A problem added before it without a sentence stops the build. Only the number is checked, so the
// order must be kept by hand.
static_assert(kSigning.size() == static_cast<std::size_t>(SigningProblem::tokenError));

// The live data file held by another program: a local store's failure, and a restore's.
constexpr Tx kInUse{u"The data file is in use by another program.", u"ملف البيانات مستخدم من برنامج آخر."};

// By BackupProblem: notABackup, newerVersion, wrongPassword, damaged, liveInUse.
constexpr std::array<Tx, 5> kBackup = {
    Tx{u"This file isn't an J8 Invoice backup.", u"هذا الملف ليس من ملفات النسخ الاحتياطي لهذا التطبيق."},
    Tx{u"This backup was made by a newer version of the app. Update the app, then restore it.",
       u"أُنشئت هذه النسخة بإصدار أحدث من التطبيق. حدّث التطبيق ثم استعدها."},
    Tx{u"Wrong password (or the file was changed since it was made).", u"كلمة المرور غير صحيحة (أو تغيّر الملف بعد إنشائه)."},
    Tx{u"The backup file is damaged or incomplete.", u"ملف النسخة الاحتياطية تالف أو غير مكتمل."},
    // A restore that could not hold the live file to itself; the backup is not at fault.
    kInUse,
};

constexpr Tx kNotConfigured{u"Connect to ETA first (Settings → Connection).", u"اتصل بمصلحة الضرائب أولًا (الإعدادات ← الاتصال)."};
constexpr Tx kForbidden{u"Your ETA account isn't allowed to do this.", u"حسابك لدى مصلحة الضرائب غير مصرح له بهذا الإجراء."};
constexpr Tx kNotFound{u"Not found on ETA.", u"غير موجود لدى مصلحة الضرائب."};
// For throttling without a retry time; when there is one, describeByKind names the seconds
// instead.
constexpr Tx kThrottledShortly{u"ETA is limiting requests. Try again shortly.",
                               u"مصلحة الضرائب تحد من عدد الطلبات. حاول مرة أخرى بعد قليل."};
constexpr Tx kDuplicate{u"This exact submission was already sent in the last 10 minutes.",
                        u"تم إرسال هذا الطلب نفسه خلال آخر 10 دقائق."};
constexpr Tx kNotReady{u"ETA is still processing this document. Try again in a few seconds.",
                       u"ما زالت مصلحة الضرائب تعالج هذا المستند. حاول مرة أخرى بعد بضع ثوانٍ."};
constexpr Tx kServer{u"ETA is having problems right now. Try again later.",
                     u"تواجه منظومة مصلحة الضرائب مشكلة حاليًا. حاول مرة أخرى لاحقًا."};
constexpr Tx kKeyringLocked{
    u"Your system keyring is locked. Try again and unlock it with your login password when your desktop asks.",
    u"حلقة المفاتيح في النظام مقفلة. حاول مرة أخرى وافتح قفلها بكلمة مرور تسجيل الدخول عندما يطلبها النظام."};
constexpr Tx kKeyringUnavailable{
    u"The system keyring is unavailable. On Linux, make sure GNOME Keyring or KWallet is running and unlocked.",
    u"حلقة المفاتيح في النظام غير متاحة. على لينكس، تأكد من تشغيل GNOME Keyring أو KWallet وفتح قفلها."};
// Failures of the local data files, by StorageProblem (keyring and other have their own).
constexpr Tx kDiskFull{u"The disk is full, so the data couldn't be saved. Free some space and try again.",
                       u"القرص ممتلئ، فتعذّر حفظ البيانات. أفرغ بعض المساحة وحاول مرة أخرى."};
constexpr Tx kTooLarge{u"The file is too large for the disk or folder it is saved to. Save it to another disk.",
                       u"الملف أكبر مما يتسع له القرص أو المجلد الذي يُحفظ فيه. احفظه على قرص آخر."};
constexpr Tx kReadOnly{u"The data file is read-only, so nothing can be saved. Check its permissions.",
                       u"ملف البيانات للقراءة فقط، فلا يمكن حفظ شيء. راجع صلاحياته."};
constexpr Tx kInvalidInput{u"Fix the highlighted fields first.", u"صحّح الحقول المميزة أولًا."};
constexpr Tx kDraftBusy{
    u"This invoice was changed or is being sent on another device, and now shows that version. Check it, then send it "
    u"again.",
    u"تم تعديل هذه الفاتورة أو يجري إرسالها من جهاز آخر، وهي تعرض الآن تلك النسخة. راجعها ثم أعد إرسالها."};

constexpr Tx kNotEnabled{u"Cloud signing isn't turned on for this device. Ask your provider to turn it on.",
                         u"التوقيع السحابي غير مفعّل لهذا الجهاز. اطلب من مزوّد الخدمة تفعيله."};
constexpr Tx kNoSigner{u"Your company has no cloud signer yet. Ask your provider to set one up.",
                       u"لا يوجد جهاز توقيع سحابي لشركتك بعد. اطلب من مزوّد الخدمة إعداده."};
// Takes the place of the signer's name when the failure gives none or a blank one, so it has to
// read well wherever a name would stand in the sentences below.
constexpr Tx kCloudSigner{u"The cloud signer", u"جهاز التوقيع السحابي"};

// Both texts are built before the call, so the values put into them must be usable whichever
// language is shown.
QString choose(bool english, const QString &englishText, const QString &arabicText)
{
    return english ? englishText : arabicText;
}

// A text that is given and not blank; an empty detail would leave the user an empty sentence.
const QString *given(const std::optional<QString> &text)
{
    // The pointer leads into the optional that was passed in and is valid only as long as that
    // lives. Trimming serves the test alone: a text with spaces around it is handed back with
    // them.
    return text && !text->trimmed().isEmpty() ? &*text : nullptr;
}

// The order of the arguments is the order of preference. When both are missing or blank, the
// placeholder from Formats::none() fills the gap in the sentence.
QString firstGiven(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (const QString *t = given(a))
        return *t;
    if (const QString *t = given(b))
        return *t;
    return Formats::none();
}

// Whole seconds, truncated, within 1 to 3600.
qint64 waitSeconds(std::chrono::milliseconds retryAfter)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(retryAfter).count();
    // 400 ms truncates to 0 and is shown as 1, so the user is not told to wait 0 seconds; 2900 ms
    // gives 2, and two hours, 7200 seconds, are cut to 3600. A negative wait also becomes 1.
    return std::clamp<qint64>(seconds, 1, 3600);
}

QString describeSigning(const AppLocalizations &l10n, const SigningFailure &failure)
{
    // tokenError has to be kept away from the table: its value equals the table's size, so at()
    // would throw std::out_of_range for it.
    if (failure.problem() != SigningProblem::tokenError)
        return kSigning.at(static_cast<std::size_t>(failure.problem())).text(l10n);
    const QString *detail = given(failure.detail());
    const QString shown = detail ? *detail : Formats::none();
    return choose(l10n.isEnglish(), u"The token reported an error: " + shown,
                  u"أبلغ التوكن عن خطأ: " + shown);
}

QString describeStorage(const AppLocalizations &l10n, const StorageFailure &failure)
{
    const bool en = l10n.isEnglish();
    const QString *path = given(failure.path());
    // Worked out before the switch, though only folderNotCreated and damaged show it. A missing or
    // blank path becomes the placeholder, so these two sentences still have something in the
    // path's place.
    const QString named = path ? Formats::isolate(*path) : Formats::none();
    switch (failure.problem()) {
    case StorageProblem::keyring:
        // Both cases are keyring failures but ask for different steps: a locked keyring can be
        // opened at the next attempt, an unavailable one has to be started first.
        return (failure.keyringLocked() ? kKeyringLocked : kKeyringUnavailable).text(l10n);
    case StorageProblem::other:
        return kSomethingWentWrong.text(l10n);
    case StorageProblem::folderNotCreated:
        return choose(en, u"The folder for the app's data couldn't be created: " + named + u".",
                      u"تعذّر إنشاء مجلد بيانات التطبيق: " + named + u".");
    case StorageProblem::damaged:
        return choose(en, u"The data file " + named
                          + u" is not a database or is damaged. It was left untouched; you can restore a backup.",
                      u"ملف البيانات " + named
                          + u" ليس قاعدة بيانات أو أنه تالف. لم يُمَسّ الملف؛ ويمكنك استعادة نسخة احتياطية.");
    case StorageProblem::diskFull:
        return kDiskFull.text(l10n);
    case StorageProblem::readOnly:
        return kReadOnly.text(l10n);
    case StorageProblem::inUse:
        return kInUse.text(l10n);
    case StorageProblem::tooLarge:
        return kTooLarge.text(l10n);
    }
    // The switch has no default label, so a compiler can warn when a new problem is left without a
    // case. A value that no case takes ends here.
    return kSomethingWentWrong.text(l10n);
}

// Relies on kind() to tell the class of the failure. The static_casts below are not checked at run
// time, so a failure that reports network, auth, throttled, storage, signing, cloudSigning or
// backup must really be of the class it is cast to; otherwise the behaviour is undefined.
QString describeByKind(const AppLocalizations &l10n, const Failure &failure)
{
    const bool en = l10n.isEnglish();
    switch (failure.kind()) {
    case Failure::Kind::network:
        // The problem's value is the index: the first enumerator gives the first sentence. An
        // enumerator added without a sentence would make at() throw std::out_of_range instead of
        // reading past the table. The auth and backup cases work the same way.
        return kNetwork.at(static_cast<std::size_t>(static_cast<const NetworkFailure &>(failure).problem())).text(l10n);
    case Failure::Kind::notConfigured:
        return kNotConfigured.text(l10n);
    case Failure::Kind::auth:
        return kAuth.at(static_cast<std::size_t>(static_cast<const AuthFailure &>(failure).problem())).text(l10n);
    case Failure::Kind::forbidden:
        return kForbidden.text(l10n);
    case Failure::Kind::notFound:
        return kNotFound.text(l10n);
    case Failure::Kind::requestRejected:
        // The detail is returned as it came, so it may be in another language than the one l10n
        // stands for.
        if (const QString *detail = given(failure.detail()))
            return *detail;
        return kSomethingWentWrong.text(l10n);
    case Failure::Kind::throttled: {
        const auto &retryAfter = static_cast<const ThrottledFailure &>(failure).retryAfter();
        if (!retryAfter)
            return kThrottledShortly.text(l10n);
        // A retry time of 90 seconds reads "Try again in 90 s." in English; the number goes
        // through waitSeconds first, so it stays within 1 to 3600.
        const QString n = QString::number(waitSeconds(*retryAfter));
        return choose(en, u"ETA is limiting requests. Try again in " + n + u" s.",
                  u"مصلحة الضرائب تحد من عدد الطلبات. حاول مرة أخرى بعد " + n + u" ث.");
    }
    case Failure::Kind::duplicateSubmission:
        return kDuplicate.text(l10n);
    case Failure::Kind::notReady:
        return kNotReady.text(l10n);
    case Failure::Kind::server:
        return kServer.text(l10n);
    case Failure::Kind::storage:
        return describeStorage(l10n, static_cast<const StorageFailure &>(failure));
    case Failure::Kind::signing:
        return describeSigning(l10n, static_cast<const SigningFailure &>(failure));
    // Both kinds get the same sentence, which points at the highlighted fields; the single issues
    // are not listed here.
    case Failure::Kind::invalidInput:
    case Failure::Kind::draftInvalid:
        return kInvalidInput.text(l10n);
    case Failure::Kind::unexpected:
        return kSomethingWentWrong.text(l10n);
    case Failure::Kind::draftBusy:
        return kDraftBusy.text(l10n);
    case Failure::Kind::cloudSigning:
        // This function has external linkage, unlike the helpers around it, so a caller that
        // already holds a CloudSigningFailure can use it directly. Coming that way skips the
        // lookup by authority code.
        return describeCloudSigningFailure(l10n, static_cast<const CloudSigningFailure &>(failure));
    case Failure::Kind::backup:
        return kBackup.at(static_cast<std::size_t>(static_cast<const BackupFailure &>(failure).problem())).text(l10n);
    }
    return kSomethingWentWrong.text(l10n);
}

// Words a problem reported by the signer itself, by the signer's own code. `name` must come ready
// for display, with the fallback already applied, because it is put into the sentences unchanged.
// Codes that ask the user for the same step share a sentence.
QString describeSignerProblem(const AppLocalizations &l10n, const CloudSigningFailure &failure, const QString &name)
{
    const bool en = l10n.isEnglish();
    // A failure without a code matches none of the groups below and gets the closing sentence,
    // with its detail in the brackets or, failing that, the placeholder.
    const QString code = failure.signerCode().value_or(QString());
    if (code == u"token_missing" || code == u"token_library")
        return choose(en, name + u": the eSeal token isn't plugged in. Nothing was sent.",
                  name + u": توكن الختم الإلكتروني غير موصول. لم يُرسل شيء.");
    if (code == u"pin_required" || code == u"pin_refused")
        return choose(en, name + u" needs the token PIN: someone must enter it on the signer. Nothing was sent.",
                  name + u" يحتاج رقم PIN للتوكن: يجب إدخاله على جهاز التوقيع. لم يُرسل شيء.");
    if (code == u"certificate_expired" || code == u"certificate_mismatch" || code == u"certificate_problem")
        return choose(en, name
                + u": its eSeal certificate can't sign these invoices (expired, or issued to another company). Nothing "
                  u"was sent.",
                  name + u": لا يمكن لشهادة الختم الإلكتروني توقيع هذه الفواتير (منتهية أو صادرة لشركة أخرى). لم يُرسل شيء.");
    // For a code outside the groups above, the detail is preferred and the bare code comes second,
    // so the user still has something to pass on to whoever looks after the signer.
    const QString s = firstGiven(failure.detail(), failure.signerCode());
    // The Arabic sentence puts the name after the verb and the English one begins with it, which
    // is why whole sentences are built for each language rather than joined from shared pieces.
    return choose(en, name + u" couldn't sign the invoices (" + s + u"). Nothing was sent.",
                  u"تعذّر على " + name + u" توقيع الفواتير (" + s + u"). لم يُرسل شيء.");
}

} // namespace

// Says what became of the invoices as well as what went wrong, since the user has to decide
// whether to send them again. A new case should claim that nothing was sent only where that is
// certain.
QString describeCloudSigningFailure(const AppLocalizations &l10n, const CloudSigningFailure &failure)
{
    const bool en = l10n.isEnglish();
    const QString *signer = given(failure.signerName());
    // The fallback name is taken in the language of l10n, so a signerStopped failure without a
    // name begins in English with "The cloud signer stopped before sending". The name is prepared
    // for all cases, though notEnabled, noSigner and rejected do not show it.
    const QString name = Formats::isolate(signer ? *signer : kCloudSigner.text(l10n));
    switch (failure.problem()) {
    case CloudSigningProblem::notEnabled:
        return kNotEnabled.text(l10n);
    case CloudSigningProblem::noSigner:
        return kNoSigner.text(l10n);
    case CloudSigningProblem::signerOffline:
        return choose(en, name
                + u" didn't take the invoices, so nothing was sent and your drafts are unchanged. Check that it is "
                  u"switched on and connected, with its token plugged in.",
                  u"لم يستلم " + name
                + u" الفواتير، فلم يُرسل شيء وبقيت المسودات كما هي. تأكد أنه يعمل ومتصل وأن التوكن موصول به.");
    case CloudSigningProblem::signerStopped:
        return choose(en, name + u" stopped before sending, so nothing was sent. Try again.",
                  u"توقف " + name + u" قبل الإرسال، فلم يُرسل شيء. حاول مجددًا.");
    case CloudSigningProblem::signerProblem:
        return describeSignerProblem(l10n, failure, name);
    case CloudSigningProblem::etaUnreachable:
        return choose(en, name + u" couldn't reach the Tax Authority, so nothing was sent. Try again later.",
                  u"تعذّر على " + name + u" الوصول إلى مصلحة الضرائب، فلم يُرسل شيء. حاول لاحقًا.");
    // The reason follows the colon: the detail if there is one, otherwise the signer's code,
    // otherwise the placeholder.
    case CloudSigningProblem::rejected: {
        const QString r = firstGiven(failure.detail(), failure.signerCode());
        return choose(en, u"The invoices were refused before signing: " + r,
                  u"رُفضت الفواتير قبل التوقيع: " + r);
    }
    // Unlike signerOffline, signerStopped, signerProblem and etaUnreachable, this sentence must
    // not say that nothing was sent. The invoices may have arrived, and sending them again
    // unchecked could submit them twice.
    case CloudSigningProblem::outcomeUnknown:
        return choose(en, name
                + u" was sending these invoices when its answers stopped. Check them on the Tax Authority's portal "
                  u"before sending them again.",
                  u"كان " + name
                + u" يرسل هذه الفواتير عندما انقطعت ردوده. تحقق منها على بوابة مصلحة الضرائب قبل إرسالها مجددًا.");
    }
    return kSomethingWentWrong.text(l10n);
}

QString describeFailure(const AppLocalizations &l10n, const Failure &failure)
{
    // The code is tried before the kind, whatever the kind is. A requestRejected failure with the
    // code IncorrectState therefore gets the translated sentence from the table, even when it also
    // carries a detail that describeByKind would have shown.
    if (const auto &code = failure.code()) {
        for (const CodeSentence &entry : kCodeSentences) {
            // The comparison is exact, upper and lower case included. A code that is not in the
            // table falls through to the sentence of the failure's kind.
            if (*code == QStringView(entry.code))
                return entry.sentence.text(l10n);
        }
    }
    return describeByKind(l10n, failure);
}

QString describeFailure(const AppLocalizations &l10n, const std::exception &error)
{
    // Finds a Failure behind a plain std::exception reference. The what() text of other exceptions
    // is not shown to the user.
    if (const auto *failure = dynamic_cast<const Failure *>(&error))
        return describeFailure(l10n, *failure);
    return kSomethingWentWrong.text(l10n);
}

QString describeFailure(const AppLocalizations &l10n, const std::exception_ptr &error)
{
    // std::rethrow_exception must not be given a null pointer, so this test has to come first.
    if (!error)
        return kSomethingWentWrong.text(l10n);
    try {
        // An exception_ptr gives no direct access to what it holds, so the exception is thrown
        // again and sorted by the handlers. The last one also takes types that do not derive from
        // std::exception, which keeps the held exception from reaching the caller.
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        // Caught by reference, the failure keeps its real class, which the casts in describeByKind
        // depend on; a copy would be cut down to the base class.
        return describeFailure(l10n, failure);
    } catch (...) {
        return kSomethingWentWrong.text(l10n);
    }
}

} // namespace ravlo
