/*
 * Checks the wording shown for validation problems: the sentence for an issue code, the label for
 * a field path and the display name of a validation step. Each group is a table of inputs with the
 * exact English and Arabic text, and a loop runs every row through the function under test once
 * per language. The language is passed in as en or ar on each call, so these tests set no
 * formatting locale and need no fixture or order. A wording change in either language therefore
 * has to be made in these tables too.
 */
#include "l10n/issue_sentences.h"

#include "core/utils/decimal.h"
#include "l10n/app_localizations.h"
#include "support/test_values.h"

#include "languages.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// Builds an issue that differs only in code and parameters. The path is the same for all cases and
// appears in none of the expected sentences, so describeIssue is expected to leave naming the
// field to others. Calling it with a code alone gives an empty parameter set, which is how codes
// without parameters are built.
ValidationIssue issue(IssueCode code, IssueParams params = {})
{
    return ValidationIssue{QStringLiteral("lines.L1.quantity"), code, IssueSeverity::error, std::move(params)};
}

// Wraps a literal as a string variant, so that text parameters can stand beside integers and
// decimals in the same table.
QVariant text(const char16_t *t)
{
    return QString::fromUtf16(t);
}

// One row holds a code, the parameters given to both languages, and the sentence expected from
// each. The parameters are shared, so any difference between the two sentences comes from the
// localization alone.
struct IssueCase
{
    IssueCode code;
    IssueParams params;
    const char16_t *english;
    const char16_t *arabic;
};

TEST(DescribeIssue, EveryCodeWithItsParameters)
{
    using enum IssueCode;
    const QVariant max = 500;
    // Parameters appear in the sentence without digit grouping or padding: the threshold 50000.00
    // prints as 50000 and the quantity 1.50 as 1.5, while 10.25 stays as it is and 1000 gets no
    // comma. Arabic sentences use the same Latin digits. For invalidItemCode the itemType is not
    // printed but chooses between the GS1 and EGS sentences, so that code has two rows. Text such
    // as the version or the schema message is inserted unchanged.
    const IssueCase cases[] = {
        {required, {}, u"Required", u"مطلوب"},
        {tooLong, {{u"max"_qs, max}}, u"At most 500 characters", u"الحد الأقصى 500 حرفًا"},
        {invalidRin, {}, u"Must be a 9-digit registration number", u"يجب أن يكون رقم تسجيل من 9 أرقام"},
        {invalidNationalId, {}, u"Must be a 14-digit national ID", u"يجب أن يكون رقمًا قوميًا من 14 رقمًا"},
        {invalidItemCode, {{u"itemType"_qs, text(u"GS1")}}, u"GS1 codes are 8 to 14 digits",
         u"أكواد GS1 تتكون من 8 إلى 14 رقمًا"},
        {invalidItemCode, {{u"itemType"_qs, text(u"EGS")}}, u"EGS codes look like EG-<RIN>-<code>",
         u"أكواد EGS تكون بالشكل EG-<RIN>-<code>"},
        {invalidReference, {}, u"Use the 26-character ETA ID of the original document",
         u"استخدم معرّف المستند الأصلي لدى المصلحة المكوّن من 26 حرفًا"},
        {unknownCode, {}, u"Not a valid ETA code", u"ليس كودًا صحيحًا لدى مصلحة الضرائب"},
        {dateInFuture, {}, u"Can't be in the future", u"لا يمكن أن يكون في المستقبل"},
        {dateNotToday, {}, u"ETA expects documents to be submitted on the day they're issued",
         u"تتوقع مصلحة الضرائب إرسال المستندات في يوم إصدارها"},
        {subTypeMismatch, {}, u"This subtype belongs to another tax type", u"هذا النوع الفرعي يتبع نوع ضريبة آخر"},
        {duplicateTaxType, {}, u"Each tax type can appear only once per line", u"لا يمكن تكرار نوع الضريبة في البند الواحد"},
        {rateOutOfRange, {{u"min"_qs, 0}, {u"max"_qs, 100}}, u"Must be between 0 and 100", u"يجب أن تكون بين 0 و100"},
        {mustBePositive, {}, u"Must be greater than 0", u"يجب أن تكون أكبر من 0"},
        {mustNotBeNegative, {}, u"Can't be negative", u"لا يمكن أن تكون سالبة"},
        {tooManyDecimals, {{u"max"_qs, 2}}, u"At most 2 decimal places", u"الحد الأقصى 2 أرقام عشرية"},
        {discountExceedsSales, {}, u"The discount can't exceed the sales total", u"لا يمكن أن يتجاوز الخصم إجمالي المبيعات"},
        {noLines, {}, u"Add at least one line", u"أضف بندًا واحدًا على الأقل"},
        {sameAsIssuer, {}, u"The receiver can't be the issuer", u"لا يمكن أن يكون المُستلِم هو المُصدِر"},
        {receiverIdRequired, {{u"threshold"_qs, QVariant::fromValue(test::dec("50000.00"))}},
         u"Required for individuals when the total is EGP 50000 or more",
         u"مطلوب للأشخاص الطبيعيين عندما يكون الإجمالي 50000 ج.م أو أكثر"},
        {issuerMustBeBusiness, {}, u"The issuer must be a business", u"يجب أن يكون المُصدِر شركة"},
        {issuerMustBeInEgypt, {}, u"The issuer's country must be Egypt (EG)", u"يجب أن تكون دولة المُصدِر مصر (EG)"},
        {exportReceiverMustBeForeign, {}, u"Export documents need a foreign receiver", u"مستندات التصدير تتطلب مُستلِمًا أجنبيًا"},
        {foreignCountryExpected, {}, u"A foreign receiver should be outside Egypt", u"يجب أن يكون المُستلِم الأجنبي خارج مصر"},
        {referencesRequired, {}, u"Add the ETA ID of the original invoice", u"أضف معرّف الفاتورة الأصلية لدى المصلحة"},
        {mixedCurrencies, {}, u"All lines must use the same currency", u"يجب أن تستخدم جميع البنود العملة نفسها"},
        {versionNotSupported, {{u"version"_qs, text(u"0.9")}}, u"Version 0.9 isn't available for this document type",
         u"الإصدار 0.9 غير متاح لنوع المستند هذا"},
        {signingUnavailable, {},
         u"Version 1.0 needs the eSeal token, which isn't set up (Settings → Digital signature). Use 0.9 in pre-production.",
         u"يتطلب الإصدار 1.0 توكن الختم الإلكتروني وهو غير مُعدّ (الإعدادات ← التوقيع الإلكتروني). استخدم 0.9 في بيئة ما قبل "
         u"الإنتاج."},
        {negativeTotal, {}, u"The total is negative", u"الإجمالي سالب"},
        {extraDiscountTooLarge, {}, u"The extra discount is larger than the document total", u"الخصم الإضافي أكبر من إجمالي المستند"},
        {schemaViolation, {{u"message"_qs, text(u"$.x: required")}}, u"ETA schema: $.x: required", u"مخطط المصلحة: $.x: required"},
        {requiredForReceiptType, {{u"type"_qs, text(u"s.r")}}, u"Required for s.r receipts", u"مطلوب لإيصالات s.r"},
        {tooManyLines, {{u"max"_qs, 1000}}, u"At most 1000 lines", u"1000 بندًا كحد أقصى"},
        {invalidReceiptReference, {}, u"Use the 64-character UUID of the original sale receipt",
         u"استخدم معرّف UUID لإيصال البيع الأصلي المكوّن من 64 حرفًا"},
        {returnQuantityExceeded, {{u"max"_qs, QVariant::fromValue(test::dec("1.50"))}}, u"At most 1.5 can still be returned",
         u"يمكن إرجاع 1.5 كحد أقصى"},
        {returnPriceAboveSale, {{u"price"_qs, QVariant::fromValue(test::dec("10.25"))}},
         u"Can't be higher than the sale price (10.25)", u"لا يمكن أن يزيد على سعر البيع (10.25)"},
        {returnPeriodOver, {{u"days"_qs, 30}}, u"Returns are allowed within 30 days of the sale",
         u"يُسمح بالإرجاع خلال 30 يومًا من تاريخ البيع"},
        {invalidSyndicateLicense, {}, u"At least 10 digits (add leading zeros), or C for a company",
         u"10 أرقام على الأقل (أضف أصفارًا في البداية)، أو C للشركات"},
        {exchangeRateRequired, {}, u"Enter the exchange rate to EGP", u"أدخل سعر الصرف مقابل الجنيه المصري"},
        {posProfileIncomplete, {}, u"Complete the POS device profile in Settings", u"أكمل بيانات جهاز نقطة البيع في الإعدادات"},
        {duplicateInternalId, {}, u"Another document in this batch has the same internal ID",
         u"مستند آخر في هذه الدفعة له نفس الرقم الداخلي"},
    };
    for (const IssueCase &c : cases) {
        // Names the code in a failure message; the loop shares its assertion lines between all
        // rows, so a line number alone would not tell which row failed.
        SCOPED_TRACE(valueName(c.code).toStdString());
        EXPECT_EQ(describeIssue(en, issue(c.code, c.params)), QStringView(c.english));
        EXPECT_EQ(describeIssue(ar, issue(c.code, c.params)), QStringView(c.arabic));
    }
    // The severity does not change the sentence.
    ValidationIssue warning = issue(noLines);
    // The helper always sets error, so the severity is overwritten here before the same sentence
    // is expected again.
    warning.severity = IssueSeverity::warning;
    EXPECT_EQ(describeIssue(en, warning), u"Add at least one line");
}

// A missing parameter must still give a complete sentence, never a failure or a visible
// placeholder. The rows cover the codes that take parameters in the table above, since the others
// have nothing to leave out.
TEST(DescribeIssue, MissingParametersTakeTheirDefaults)
{
    using enum IssueCode;
    // Two outcomes are fixed here. Some parameters have a fallback: min becomes 0, the decimal
    // limit 5, the line limit 300, the return period 540 days, and an absent itemType gives the
    // EGS sentence. The rest become empty text, which is why "At most  characters" has two spaces;
    // do not tidy them. The second rateOutOfRange row supplies only max, so 999 is printed while
    // min still falls back to 0, showing that each parameter is defaulted on its own.
    const IssueCase cases[] = {
        {tooLong, {}, u"At most  characters", u"الحد الأقصى  حرفًا"},
        {invalidItemCode, {}, u"EGS codes look like EG-<RIN>-<code>", u"أكواد EGS تكون بالشكل EG-<RIN>-<code>"},
        {rateOutOfRange, {}, u"Must be between 0 and ", u"يجب أن تكون بين 0 و"},
        {rateOutOfRange, {{u"max"_qs, 999}}, u"Must be between 0 and 999", u"يجب أن تكون بين 0 و999"},
        {tooManyDecimals, {}, u"At most 5 decimal places", u"الحد الأقصى 5 أرقام عشرية"},
        {receiverIdRequired, {}, u"Required for individuals when the total is EGP  or more",
         u"مطلوب للأشخاص الطبيعيين عندما يكون الإجمالي  ج.م أو أكثر"},
        {versionNotSupported, {}, u"Version  isn't available for this document type", u"الإصدار  غير متاح لنوع المستند هذا"},
        {schemaViolation, {}, u"ETA schema: ", u"مخطط المصلحة: "},
        {requiredForReceiptType, {}, u"Required for  receipts", u"مطلوب لإيصالات "},
        {tooManyLines, {}, u"At most 300 lines", u"300 بندًا كحد أقصى"},
        {returnQuantityExceeded, {}, u"At most  can still be returned", u"يمكن إرجاع  كحد أقصى"},
        {returnPriceAboveSale, {}, u"Can't be higher than the sale price ()", u"لا يمكن أن يزيد على سعر البيع ()"},
        {returnPeriodOver, {}, u"Returns are allowed within 540 days of the sale", u"يُسمح بالإرجاع خلال 540 يومًا من تاريخ البيع"},
    };
    for (const IssueCase &c : cases) {
        SCOPED_TRACE(valueName(c.code).toStdString());
        EXPECT_EQ(describeIssue(en, issue(c.code, c.params)), QStringView(c.english));
        EXPECT_EQ(describeIssue(ar, issue(c.code, c.params)), QStringView(c.arabic));
    }
}

// One row pairs a dotted field path and a party type with the label expected in each language.
struct LabelCase
{
    const char16_t *path;
    // Changes the result for receiver.id, which reads National ID for a person, Foreign tax ID for
    // a foreigner and Registration number (RIN) for a business.
    PartyType party;
    const char16_t *english; // null: no label
    // Null exactly when the English label is null, because the loop looks only at the English one
    // to decide that no label is expected.
    const char16_t *arabic;
};

TEST(FieldLabel, PathsNameTheirFields)
{
    using enum PartyType;
    // The last part of a path is not enough to pick a label: amount reads Amount under taxes,
    // Discount amount under commercialDiscounts, Extra discount under extraDiscounts, and has its
    // own wording for contractor and beneficiary. The part after lines may be a number or an id
    // such as L1. A list can have a label while its entries have none, as with references and
    // references.0. Keys must match exactly, so governate is found and governorate is not. Unknown
    // and empty paths give no label.
    const LabelCase cases[] = {
        {u"lines.2.taxes.0.rate", business, u"Rate %", u"النسبة %"},
        {u"lines.2.taxes.0.taxType", business, u"Tax type", u"نوع الضريبة"},
        {u"lines.2.taxes.0.subType", business, u"Subtype", u"النوع الفرعي"},
        {u"lines.2.taxes.1.amount", business, u"Amount", u"القيمة"},
        {u"lines.2.taxes", business, u"Taxes", u"الضرائب"},
        {u"lines.2", business, nullptr, nullptr},
        {u"lines", business, nullptr, nullptr},
        {u"lines.0.discountRate", business, u"Discount %", u"نسبة الخصم %"},
        {u"lines.0.commercialDiscounts.0.amount", business, u"Discount amount", u"قيمة الخصم"},
        {u"lines.0.commercialDiscounts.0.rate", business, u"Discount %", u"نسبة الخصم %"},
        {u"lines.L1.exchangeRate", business, u"Exchange rate (EGP)", u"سعر الصرف (ج.م)"},
        {u"lines.L1.weightQuantity", business, u"Weight", u"الوزن"},
        {u"lines.L1.name", business, nullptr, nullptr},
        {u"receiver.id", person, u"National ID", u"الرقم القومي"},
        {u"receiver.id", foreigner, u"Foreign tax ID", u"الرقم الضريبي الأجنبي"},
        {u"receiver.id", business, u"Registration number (RIN)", u"رقم التسجيل الضريبي"},
        {u"delivery.terms", business, u"Delivery terms", u"شروط التسليم"},
        {u"payment.terms", business, u"Payment terms", u"شروط الدفع"},
        {u"payment.bankAccountIban", business, u"IBAN", u"رقم IBAN"},
        {u"delivery.grossWeight", business, u"Gross weight (kg)", u"الوزن الإجمالي (كجم)"},
        {u"payment.street", business, nullptr, nullptr},
        {u"contractor.name", business, u"Contractor (e.g. insurer)", u"المتعاقد (مثل شركة التأمين)"},
        {u"contractor.amount", business, u"Contractor's amount", u"مبلغ المتعاقد"},
        {u"contractor.rate", business, u"Contractor's share", u"نسبة المتعاقد"},
        // The contractor branch does not fall back to the general table.
        {u"contractor.id", person, nullptr, nullptr},
        {u"contractor.country", business, nullptr, nullptr},
        {u"beneficiary.amount", business, u"Customer's amount", u"مبلغ العميل"},
        {u"beneficiary.name", business, nullptr, nullptr},
        {u"extraDiscounts.0.amount", business, u"Extra discount", u"خصم إضافي"},
        {u"receiver.address.governate", business, u"Governorate", u"المحافظة"},
        {u"receiver.address.governorate", business, nullptr, nullptr},
        {u"issuer.address.regionCity", business, u"City / region", u"المدينة / المنطقة"},
        {u"buyer.mobileNumber", person, u"Mobile", u"رقم المحمول"},
        {u"dateTimeIssued", business, u"Issue date", u"تاريخ الإصدار"},
        {u"references.0", business, nullptr, nullptr},
        {u"references", business, u"Original document IDs", u"معرّفات المستندات الأصلية"},
        {u"returnReason", business, u"Why there is no reference", u"سبب عدم وجود مرجع"},
        {u"unknownField", business, nullptr, nullptr},
        {u"", business, nullptr, nullptr},
    };
    for (const LabelCase &c : cases) {
        const QString path = QString::fromUtf16(c.path);
        SCOPED_TRACE(path.toStdString());
        const std::optional<QString> english = fieldLabel(en, path, c.party);
        const std::optional<QString> arabic = fieldLabel(ar, path, c.party);
        // A path without a label must give nullopt, not an empty string, in both languages. The
        // continue keeps the null pointers away from the comparisons below, where they would turn
        // into empty strings and never equal nullopt.
        if (!c.english) {
            EXPECT_EQ(english, std::nullopt);
            EXPECT_EQ(arabic, std::nullopt);
            continue;
        }
        // Comparing the optional itself, without unwrapping it, makes a missing label an ordinary
        // test failure instead of a read of an empty optional.
        EXPECT_EQ(english, QString::fromUtf16(c.english));
        EXPECT_EQ(arabic, QString::fromUtf16(c.arabic));
    }
}

TEST(ValidationStepName, RecognisesNumberedMixedCaseNamesAndKeepsUnknownOnes)
{
    // Known names are matched after dropping a numbered step prefix and ignoring case and extra
    // white space. For example "step 10 .  gs1   code validator " reduces to "gs1 code validator"
    // and comes back as "GS1 Code Validator". The dash, colon and dot all work as separators, the
    // space before the number is optional, and a tab counts as a space. English also returns the
    // tidied standard spelling, not the received one.
    const std::tuple<const char16_t *, const char16_t *, const char16_t *> cases[] = {
        {u"Step 2 - Core Fields  Validator", u"Core Fields Validator", u"التحقق من الحقول الأساسية"},
        {u"STEP3:Signature Validator", u"Signature Validator", u"التحقق من التوقيع"},
        {u"step 10 .  gs1   code validator ", u"GS1 Code Validator", u"التحقق من كود GS1"},
        {u"Structure Validator", u"Structure Validator", u"التحقق من البنية"},
        {u"  national\tID validator", u"National ID Validator", u"التحقق من الرقم القومي"},
        {u"Simple Fields Validator", u"Simple Fields Validator", u"التحقق من المبالغ والحقول البسيطة"},
        // Unknown: returned exactly as received.
        {u"Step 9 - Mystery Check", u"Step 9 - Mystery Check", u"Step 9 - Mystery Check"},
        {u"Step two - Code Validator", u"Step two - Code Validator", u"Step two - Code Validator"},
    };
    // Unknown names expect the same text in both languages, prefix included, so nothing is
    // stripped or translated unless the whole name is recognised. That includes the row with the
    // number spelled out as "two".
    for (const auto &[name, english, arabic] : cases) {
        const QString received = QString::fromUtf16(name);
        EXPECT_EQ(validationStepName(en, received), QStringView(english)) << received.toStdString();
        EXPECT_EQ(validationStepName(ar, received), QStringView(arabic)) << received.toStdString();
    }
}

} // namespace
} // namespace ravlo
