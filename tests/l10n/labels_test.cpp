/*
 * Pins the user-visible texts of enum values and ETA environments to literal English and Arabic
 * strings. A table helper passes each row's value through label() once per language, and the later
 * tests cover the description texts and the labels of whole environment values, where the host of
 * a custom environment decides the wording. The checks are non-fatal, so one run reports all the
 * wrong texts.
 */
#include "l10n/labels.h"

#include "l10n/app_localizations.h"

#include <QUrl>

#include "languages.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// Enum cannot be deduced from a braced list of braced rows, so callers name it explicitly. It also
// selects the label() overload under test.
template<typename Enum>
void expectLabels(std::initializer_list<std::tuple<Enum, const char16_t *, const char16_t *>> rows)
{
    for (const auto &[value, english, arabic] : rows) {
        // A failure reports the same source line for each row, so the trace adds the enumerator's
        // number to tell which row was wrong.
        SCOPED_TRACE(static_cast<int>(value));
        // The rows hold plain char16_t pointers, and the QStringView makes this a comparison of
        // text.
        EXPECT_EQ(label(value, en), QStringView(english));
        EXPECT_EQ(label(value, ar), QStringView(arabic));
    }
}

TEST(Labels, StatusesAndTypesInBothLanguages)
{
    expectLabels<SubmissionStatus>({
        {SubmissionStatus::inProgress, u"Validating", u"قيد التحقق"},
        {SubmissionStatus::valid, u"Valid", u"صالح"},
        {SubmissionStatus::partiallyValid, u"Partially valid", u"صالح جزئيًا"},
        {SubmissionStatus::invalid, u"Invalid", u"غير صالح"},
        {SubmissionStatus::unknown, u"Outcome unknown", u"النتيجة غير معروفة"},
    });
    // The wording belongs to the enum type, not to the enumerator's name: submitted reads
    // "Validating" here, but "Submitted" for DocumentStatus below.
    expectLabels<LocalDocumentState>({
        {LocalDocumentState::notAccepted, u"Not accepted", u"لم يُقبل"},
        {LocalDocumentState::submitted, u"Validating", u"قيد التحقق"},
        {LocalDocumentState::valid, u"Valid", u"صالح"},
        {LocalDocumentState::invalid, u"Invalid", u"غير صالح"},
        {LocalDocumentState::cancelled, u"Cancelled", u"ملغي"},
        {LocalDocumentState::rejectedByReceiver, u"Rejected by receiver", u"رفضه المُستلِم"},
        {LocalDocumentState::unknown, u"Outcome unknown", u"النتيجة غير معروفة"},
    });
    expectLabels<DocumentTypeCode>({
        {DocumentTypeCode::invoice, u"Invoice", u"فاتورة"},
        {DocumentTypeCode::creditNote, u"Credit note", u"إشعار دائن"},
        {DocumentTypeCode::debitNote, u"Debit note", u"إشعار مدين"},
        {DocumentTypeCode::exportInvoice, u"Export invoice", u"فاتورة تصدير"},
        {DocumentTypeCode::exportCreditNote, u"Export credit note", u"إشعار دائن تصدير"},
        {DocumentTypeCode::exportDebitNote, u"Export debit note", u"إشعار مدين تصدير"},
        {DocumentTypeCode::importInvoice, u"Import invoice", u"فاتورة استيراد"},
    });
    // unknown is plain "Unknown" in this enum, while the two status enums above say "Outcome
    // unknown".
    expectLabels<DocumentStatus>({
        {DocumentStatus::submitted, u"Submitted", u"مُرسَل"},
        {DocumentStatus::valid, u"Valid", u"صالح"},
        {DocumentStatus::invalid, u"Invalid", u"غير صالح"},
        {DocumentStatus::rejected, u"Rejected", u"مرفوض"},
        {DocumentStatus::cancelled, u"Cancelled", u"ملغي"},
        {DocumentStatus::unknown, u"Unknown", u"غير معروف"},
    });
    expectLabels<PartyType>({
        {PartyType::business, u"Business", u"شركة"},
        {PartyType::person, u"Individual", u"شخص طبيعي"},
        {PartyType::foreigner, u"Foreign", u"أجنبي"},
    });
    expectLabels<EtaEnvironmentKind>({
        {EtaEnvironmentKind::testing, u"Testing", u"تجريبية"},
        {EtaEnvironmentKind::preprod, u"Pre-production", u"ما قبل الإنتاج"},
        {EtaEnvironmentKind::production, u"Production", u"الإنتاج"},
        {EtaEnvironmentKind::custom, u"Custom", u"مخصصة"},
    });
}

TEST(Labels, EnvironmentKindsHaveADescriptionInEachLanguage)
{
    // One exact text is pinned per language. The loop below holds each kind to less: the two
    // languages must differ, which catches an untranslated copy, and the Arabic must not be empty.
    EXPECT_EQ(description(EtaEnvironmentKind::production, en), u"The live ETA system: documents are legally binding.");
    EXPECT_EQ(description(EtaEnvironmentKind::preprod, ar),
              u"بيئة ما قبل الإنتاج لدى مصلحة الضرائب، للاختبار مع المصلحة نفسها.");
    for (auto kind : {EtaEnvironmentKind::testing, EtaEnvironmentKind::preprod, EtaEnvironmentKind::production,
                      EtaEnvironmentKind::custom}) {
        EXPECT_NE(description(kind, en), description(kind, ar));
        EXPECT_FALSE(description(kind, ar).isEmpty());
    }
}

TEST(Labels, CustomEnvironmentIsTheLocalMockOnlyForALoopbackIdentityHost)
{
    // The identity address comes first and the API address second. The order matters, because the
    // label depends on the first one.
    auto custom = [](const char *identity, const char *api) {
        return EtaEnvironment::custom(QUrl(QString::fromLatin1(identity)), QUrl(QString::fromLatin1(api)));
    };
    // A loopback identity host is enough, even though the API host here is a public name.
    EXPECT_EQ(label(custom("http://localhost:8080", "https://api.example.com"), en), u"Local mock");
    EXPECT_EQ(label(custom("http://127.0.0.1:9000/", "http://127.0.0.1:9001"), ar), u"محاكي محلي");
    // The reverse case: the API is on loopback but the identity host is a private network address,
    // so the label stays "Custom".
    EXPECT_EQ(label(custom("https://192.168.1.10", "http://localhost:8080"), en), u"Custom");
    EXPECT_EQ(label(custom("https://id.example.com", "https://api.example.com"), ar), u"مخصصة");
    EXPECT_EQ(label(EtaEnvironment::production(), en), u"Production");
    EXPECT_EQ(label(EtaEnvironment::preprod(), ar), u"ما قبل الإنتاج");
    // Loopback addresses do not turn a testing environment into the mock, since that rule applies
    // to the custom kind alone.
    EXPECT_EQ(label(EtaEnvironment::testing(QUrl(QStringLiteral("http://localhost:1")),
                                            QUrl(QStringLiteral("http://localhost:2"))),
                    en),
              u"Testing");
}

} // namespace
} // namespace ravlo
