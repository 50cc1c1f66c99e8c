/*
 * Turns enumeration values into English or Arabic text. Each enumeration has a table of text
 * pairs, and the value's number is the index into it, so the tables have to follow the declaration
 * order of the enumerations. The public overloads do nothing but choose the table and let pick
 * read it, except the one for a whole environment, which may look at the host as well.
 */
#include "l10n/labels.h"

#include "l10n/tx.h"

#include <array>

namespace ravlo {

namespace {

// One pair per value, in the enumeration's declaration order.
template<typename Enum, std::size_t N>
QString pick(const std::array<Tx, N> &pairs, Enum value, const AppLocalizations &l10n)
{
    // at() throws std::out_of_range for a value beyond the table, such as a number cast to the
    // enumeration without a check.
    return pairs.at(static_cast<std::size_t>(value)).text(l10n);
}

// Pairs that more than one place below uses are named once, so the wording of a state is the same
// for submissions and documents.
constexpr Tx kValidating{u"Validating", u"قيد التحقق"};
constexpr Tx kValid{u"Valid", u"صالح"};
constexpr Tx kInvalid{u"Invalid", u"غير صالح"};
constexpr Tx kCancelled{u"Cancelled", u"ملغي"};
constexpr Tx kOutcomeUnknown{u"Outcome unknown", u"النتيجة غير معروفة"};
constexpr Tx kCustom{u"Custom", u"مخصصة"};

constexpr std::array<Tx, 5> kSubmissionStatus = {
    kValidating, kValid, Tx{u"Partially valid", u"صالح جزئيًا"}, kInvalid, kOutcomeUnknown,
};

constexpr std::array<Tx, 7> kLocalDocumentState = {
    Tx{u"Not accepted", u"لم يُقبل"}, kValidating, kValid, kInvalid, kCancelled,
    Tx{u"Rejected by receiver", u"رفضه المُستلِم"}, kOutcomeUnknown,
};

constexpr std::array<Tx, 7> kDocumentType = {
    Tx{u"Invoice", u"فاتورة"},
    Tx{u"Credit note", u"إشعار دائن"},
    Tx{u"Debit note", u"إشعار مدين"},
    Tx{u"Export invoice", u"فاتورة تصدير"},
    Tx{u"Export credit note", u"إشعار دائن تصدير"},
    Tx{u"Export debit note", u"إشعار مدين تصدير"},
    Tx{u"Import invoice", u"فاتورة استيراد"},
};

constexpr std::array<Tx, 6> kDocumentStatus = {
    Tx{u"Submitted", u"مُرسَل"}, kValid, kInvalid, Tx{u"Rejected", u"مرفوض"}, kCancelled,
    Tx{u"Unknown", u"غير معروف"},
};

constexpr std::array<Tx, 3> kPartyType = {
    Tx{u"Business", u"شركة"},
    Tx{u"Individual", u"شخص طبيعي"},
    Tx{u"Foreign", u"أجنبي"},
};

constexpr std::array<Tx, 4> kEnvironmentKind = {
    Tx{u"Testing", u"تجريبية"},
    Tx{u"Pre-production", u"ما قبل الإنتاج"},
    Tx{u"Production", u"الإنتاج"},
    kCustom,
};

// Follows the same order as kEnvironmentKind, since both are indexed by the same value.
constexpr std::array<Tx, 4> kEnvironmentDescription = {
    Tx{u"The J8 sandbox: an emulation of ETA for trying the app safely. Nothing reaches the Tax Authority.",
       u"بيئة الاختبار من J8: محاكاة لمصلحة الضرائب لتجربة التطبيق بأمان. لا يصل أي شيء إلى المصلحة."},
    Tx{u"ETA's pre-production system, for testing with ETA itself.",
       u"بيئة ما قبل الإنتاج لدى مصلحة الضرائب، للاختبار مع المصلحة نفسها."},
    Tx{u"The live ETA system: documents are legally binding.",
       u"منظومة مصلحة الضرائب الفعلية: المستندات ملزمة قانونيًا."},
    Tx{u"Offered in development builds only: connects to a custom endpoint, such as the local mock.",
       u"متاحة في إصدارات التطوير فقط: تتصل بعنوان مخصص، مثل المحاكي المحلي."},
};

constexpr Tx kLocalMock{u"Local mock", u"محاكي محلي"};

// A value added to an enumeration without its text stops the build here. Only the sizes are
// compared: two pairs in the wrong order still compile and show the wrong label.
static_assert(kDocumentType.size() == EnumNames<DocumentTypeCode>::values.size());
static_assert(kDocumentStatus.size() == EnumNames<DocumentStatus>::values.size());
static_assert(kSubmissionStatus.size() == EnumNames<SubmissionStatus>::values.size());
static_assert(kPartyType.size() == EnumNames<PartyType>::values.size());
static_assert(kLocalDocumentState.size() == EnumNames<LocalDocumentState>::values.size());
// This check relies on custom being the last kind: its number plus one is then the number of
// kinds, 3 + 1 = 4.
static_assert(kEnvironmentKind.size() == static_cast<std::size_t>(EtaEnvironmentKind::custom) + 1);

} // namespace

QString label(SubmissionStatus status, const AppLocalizations &l10n)
{
    return pick(kSubmissionStatus, status, l10n);
}

QString label(LocalDocumentState state, const AppLocalizations &l10n)
{
    return pick(kLocalDocumentState, state, l10n);
}

QString label(DocumentTypeCode type, const AppLocalizations &l10n)
{
    return pick(kDocumentType, type, l10n);
}

QString label(DocumentStatus status, const AppLocalizations &l10n)
{
    return pick(kDocumentStatus, status, l10n);
}

QString label(PartyType type, const AppLocalizations &l10n)
{
    return pick(kPartyType, type, l10n);
}

QString label(EtaEnvironmentKind kind, const AppLocalizations &l10n)
{
    return pick(kEnvironmentKind, kind, l10n);
}

QString description(EtaEnvironmentKind kind, const AppLocalizations &l10n)
{
    return pick(kEnvironmentDescription, kind, l10n);
}

QString label(const EtaEnvironment &environment, const AppLocalizations &l10n)
{
    if (!environment.isCustom())
        return label(environment.kind(), l10n);
    const QString host = environment.identityBaseUrl().host();
    // Only the host is compared, so the port and path make no difference. Another custom host gets
    // the plain custom label.
    return (host == u"127.0.0.1" || host == u"localhost" ? kLocalMock : kCustom).text(l10n);
}

} // namespace ravlo
