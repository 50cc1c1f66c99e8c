/*
 * Turns validation results into text for the user, in English or Arabic: the sentence for an
 * issue, the label of the field it concerns and the name of a validation step. All wording lives
 * in constant tables with both languages side by side, and the language is picked on each call
 * from the AppLocalizations passed in. describeIssue takes a sentence by the position of its code
 * and lets fill replace the holes. fieldLabel uses the first part of a dotted path to choose a
 * table, and validationStepName first reduces the name to a plain key. Nothing is stored between
 * calls apart from one compiled pattern.
 */
#include "l10n/issue_sentences.h"

#include "l10n/app_localizations.h"
#include "l10n/tx.h"

#include <QRegularExpression>

#include <array>
#include <string_view>

namespace ravlo {

namespace {

// --- issue sentences ---------------------------------------------------------------------------

struct Default
{
    // The hole's name without braces, spelled as in both sentences; one default serves both
    // languages.
    std::u16string_view name;
    std::u16string_view value;
};

// A sentence per IssueCode with holes such as {max}; a hole without its parameter takes the
// default given here, else an empty text.
struct IssueSentence
{
    std::u16string_view en;
    std::u16string_view ar;
    // Room for two defaults per sentence; unused places stay empty.
    std::array<Default, 2> defaults{};
};

// Indexed by the numeric value of IssueCode, so the rows must follow the order of its enumerators.
// Both languages of a row need the same hole names, because the same parameters fill either one.
constexpr std::array<IssueSentence, 40> kIssues = {{
    {u"Required", u"مطلوب"},
    {u"At most {max} characters", u"الحد الأقصى {max} حرفًا"},
    {u"Must be a 9-digit registration number", u"يجب أن يكون رقم تسجيل من 9 أرقام"},
    {u"Must be a 14-digit national ID", u"يجب أن يكون رقمًا قوميًا من 14 رقمًا"},
    // invalidItemCode: the EGS form; the GS1 form is chosen in describeIssue.
    {u"EGS codes look like EG-<RIN>-<code>", u"أكواد EGS تكون بالشكل EG-<RIN>-<code>"},
    {u"Use the 26-character ETA ID of the original document", u"استخدم معرّف المستند الأصلي لدى المصلحة المكوّن من 26 حرفًا"},
    {u"Not a valid ETA code", u"ليس كودًا صحيحًا لدى مصلحة الضرائب"},
    {u"Can't be in the future", u"لا يمكن أن يكون في المستقبل"},
    {u"ETA expects documents to be submitted on the day they're issued", u"تتوقع مصلحة الضرائب إرسال المستندات في يوم إصدارها"},
    {u"This subtype belongs to another tax type", u"هذا النوع الفرعي يتبع نوع ضريبة آخر"},
    {u"Each tax type can appear only once per line", u"لا يمكن تكرار نوع الضريبة في البند الواحد"},
    {u"Must be between {min} and {max}", u"يجب أن تكون بين {min} و{max}", {{{u"min", u"0"}}}},
    {u"Must be greater than 0", u"يجب أن تكون أكبر من 0"},
    {u"Can't be negative", u"لا يمكن أن تكون سالبة"},
    {u"At most {max} decimal places", u"الحد الأقصى {max} أرقام عشرية", {{{u"max", u"5"}}}},
    {u"The discount can't exceed the sales total", u"لا يمكن أن يتجاوز الخصم إجمالي المبيعات"},
    {u"Add at least one line", u"أضف بندًا واحدًا على الأقل"},
    {u"The receiver can't be the issuer", u"لا يمكن أن يكون المُستلِم هو المُصدِر"},
    {u"Required for individuals when the total is EGP {threshold} or more",
     u"مطلوب للأشخاص الطبيعيين عندما يكون الإجمالي {threshold} ج.م أو أكثر"},
    {u"The issuer must be a business", u"يجب أن يكون المُصدِر شركة"},
    {u"The issuer's country must be Egypt (EG)", u"يجب أن تكون دولة المُصدِر مصر (EG)"},
    {u"Export documents need a foreign receiver", u"مستندات التصدير تتطلب مُستلِمًا أجنبيًا"},
    {u"A foreign receiver should be outside Egypt", u"يجب أن يكون المُستلِم الأجنبي خارج مصر"},
    {u"Add the ETA ID of the original invoice", u"أضف معرّف الفاتورة الأصلية لدى المصلحة"},
    {u"All lines must use the same currency", u"يجب أن تستخدم جميع البنود العملة نفسها"},
    {u"Version {version} isn't available for this document type", u"الإصدار {version} غير متاح لنوع المستند هذا"},
    {u"Version 1.0 needs the eSeal token, which isn't set up (Settings → Digital signature). Use 0.9 in pre-production.",
     u"يتطلب الإصدار 1.0 توكن الختم الإلكتروني وهو غير مُعدّ (الإعدادات ← التوقيع الإلكتروني). استخدم 0.9 في بيئة ما قبل "
     u"الإنتاج."},
    {u"The total is negative", u"الإجمالي سالب"},
    {u"The extra discount is larger than the document total", u"الخصم الإضافي أكبر من إجمالي المستند"},
    {u"ETA schema: {message}", u"مخطط المصلحة: {message}"},
    {u"Required for {type} receipts", u"مطلوب لإيصالات {type}"},
    {u"At most {max} lines", u"{max} بندًا كحد أقصى", {{{u"max", u"300"}}}},
    {u"Use the 64-character UUID of the original sale receipt", u"استخدم معرّف UUID لإيصال البيع الأصلي المكوّن من 64 حرفًا"},
    {u"At most {max} can still be returned", u"يمكن إرجاع {max} كحد أقصى"},
    {u"Can't be higher than the sale price ({price})", u"لا يمكن أن يزيد على سعر البيع ({price})"},
    {u"Returns are allowed within {days} days of the sale", u"يُسمح بالإرجاع خلال {days} يومًا من تاريخ البيع",
     {{{u"days", u"540"}}}},
    {u"At least 10 digits (add leading zeros), or C for a company", u"10 أرقام على الأقل (أضف أصفارًا في البداية)، أو C للشركات"},
    {u"Enter the exchange rate to EGP", u"أدخل سعر الصرف مقابل الجنيه المصري"},
    {u"Complete the POS device profile in Settings", u"أكمل بيانات جهاز نقطة البيع في الإعدادات"},
    {u"Another document in this batch has the same internal ID", u"مستند آخر في هذه الدفعة له نفس الرقم الداخلي"},
}};
// Compares counts only. Two swapped rows pass unnoticed, and so does a dropped row, because the
// array keeps its 40 places and leaves the last one blank.
static_assert(kIssues.size() == EnumNames<IssueCode>::values.size());

// Kept outside the table because invalidItemCode has a second wording, and the table has room for
// one per code.
constexpr Tx kGs1Codes{u"GS1 codes are 8 to 14 digits", u"أكواد GS1 تتكون من 8 إلى 14 رقمًا"};

// Copies the text piece by piece and puts a value in place of each {name}. In "At most {max}
// characters" the braces are at 8 and 12: "At most " is copied, the value of max follows, and
// copying goes on from 13. Inserted values aren't searched again, so braces inside an ETA message
// stay as they are.
QString fill(std::u16string_view text, const IssueSentence &sentence, const ValidationIssue &issue)
{
    QString out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find(u'{', at);
        // Leaves `at` where it was, so the append after the loop picks up the rest of the
        // sentence, or all of it when there are no holes.
        if (open == std::u16string_view::npos)
            break;
        const std::size_t close = text.find(u'}', open);
        if (close == std::u16string_view::npos)
            break; // an unclosed brace is plain text
        out.append(QStringView(text.substr(at, open - at)));
        const std::u16string_view name = text.substr(open + 1, close - open - 1);
        const QVariant value = issue.param(QStringView(name));
        // A parameter that is present wins over the default, even if its text is empty. With only
        // max given as 100, "Must be between {min} and {max}" reads "Must be between 0 and 100".
        if (value.isValid()) {
            out.append(issueParamText(value));
        } else {
            for (const Default &d : sentence.defaults) {
                if (d.name == name)
                    out.append(QStringView(d.value));
            }
        }
        at = close + 1;
    }
    out.append(QStringView(text.substr(at)));
    return out;
}

// --- field labels --------------------------------------------------------------------------------

struct FieldName
{
    // Compared exactly, including upper and lower case, with one part of the path.
    std::u16string_view segment;
    Tx label;
};

// Scans from the top and returns the first match, or nullopt so that the caller can choose a
// fallback. The array size in each table must equal its number of rows: a spare row has an empty
// segment and would match an empty part of a path.
template<std::size_t N>
std::optional<QString> lookup(const std::array<FieldName, N> &table, QStringView segment, const AppLocalizations &l10n)
{
    for (const FieldName &f : table) {
        if (segment == QStringView(f.segment))
            return f.label.text(l10n);
    }
    return std::nullopt;
}

// Labels used in more than one place are named once, so that the same field reads alike in lines,
// delivery and the document itself.
constexpr Tx kDiscountRate{u"Discount %", u"نسبة الخصم %"};
constexpr Tx kDiscountAmount{u"Discount amount", u"قيمة الخصم"};
constexpr Tx kExchangeRate{u"Exchange rate (EGP)", u"سعر الصرف (ج.م)"};
constexpr Tx kCurrency{u"Currency", u"العملة"};
constexpr Tx kGrossWeight{u"Gross weight (kg)", u"الوزن الإجمالي (كجم)"};
constexpr Tx kNetWeight{u"Net weight (kg)", u"الوزن الصافي (كجم)"};
constexpr Tx kExtraDiscount{u"Extra discount", u"خصم إضافي"};

// Matched against the last part of a path, unlike the line fields, because the part before it may
// be the position of the tax in its list.
constexpr std::array<FieldName, 4> kTaxFields = {{
    {u"taxType", {u"Tax type", u"نوع الضريبة"}},
    {u"subType", {u"Subtype", u"النوع الفرعي"}},
    {u"rate", {u"Rate %", u"النسبة %"}},
    {u"amount", {u"Amount", u"القيمة"}},
}};
constexpr Tx kTaxes{u"Taxes", u"الضرائب"};

// Matched against the third part of the path, right after the line's position. Taxes and
// commercial discounts are missing here because fieldLabel handles them first.
constexpr std::array<FieldName, 15> kLineFields = {{
    {u"description", {u"Description", u"الوصف"}},
    {u"itemType", {u"Code type", u"نوع الكود"}},
    {u"itemCode", {u"Item code", u"كود الصنف"}},
    {u"internalCode", {u"Internal code", u"الكود الداخلي"}},
    {u"unitType", {u"Unit", u"الوحدة"}},
    {u"quantity", {u"Quantity", u"الكمية"}},
    {u"currencySold", kCurrency},
    {u"unitPrice", {u"Unit price", u"سعر الوحدة"}},
    {u"exchangeRate", kExchangeRate},
    {u"discountRate", kDiscountRate},
    {u"discountAmount", kDiscountAmount},
    {u"itemsDiscount", {u"Items discount", u"خصم الأصناف"}},
    {u"valueDifference", {u"Value difference", u"فرق القيمة"}},
    {u"weightUnitType", {u"Weight unit", u"وحدة الوزن"}},
    {u"weightQuantity", {u"Weight", u"الوزن"}},
}};

// Separate from the general fields because the same segment needs other words here: "name" is the
// contractor, not a plain "Name".
constexpr std::array<FieldName, 3> kContractorFields = {{
    {u"name", {u"Contractor (e.g. insurer)", u"المتعاقد (مثل شركة التأمين)"}},
    {u"amount", {u"Contractor's amount", u"مبلغ المتعاقد"}},
    {u"rate", {u"Contractor's share", u"نسبة المتعاقد"}},
}};

constexpr std::array<FieldName, 2> kBeneficiaryFields = {{
    {u"amount", {u"Customer's amount", u"مبلغ العميل"}},
    {u"rate", {u"Customer's share", u"نسبة العميل"}},
}};

// "terms" is in this table and in the delivery one with different labels, so the section has to be
// known before the lookup.
constexpr std::array<FieldName, 5> kPaymentFields = {{
    {u"bankName", {u"Bank name", u"اسم البنك"}},
    {u"bankAccountNo", {u"Bank account number", u"رقم الحساب البنكي"}},
    {u"bankAccountIban", {u"IBAN", u"رقم IBAN"}},
    {u"swiftCode", {u"SWIFT code", u"كود SWIFT"}},
    {u"terms", {u"Payment terms", u"شروط الدفع"}},
}};

constexpr std::array<FieldName, 7> kDeliveryFields = {{
    {u"approach", {u"Delivery approach", u"طريقة التسليم"}},
    {u"packaging", {u"Packaging", u"التعبئة"}},
    {u"terms", {u"Delivery terms", u"شروط التسليم"}},
    {u"exportPort", {u"Export port", u"ميناء التصدير"}},
    {u"countryOfOrigin", {u"Country of origin", u"بلد المنشأ"}},
    {u"grossWeight", kGrossWeight},
    {u"netWeight", kNetWeight},
}};

// By PartyType: business, person, foreigner.
constexpr std::array<Tx, 3> kPartyIds = {
    Tx{u"Registration number (RIN)", u"رقم التسجيل الضريبي"},
    Tx{u"National ID", u"الرقم القومي"},
    Tx{u"Foreign tax ID", u"الرقم الضريبي الأجنبي"},
};

// The fallback for paths outside the sections that have their own table, matched by the last part
// only. The path "receiver.address.street" and a bare "street" both give "Street", so a segment
// that needs another label in some section must be caught earlier in fieldLabel.
constexpr std::array<FieldName, 35> kOtherFields = {{
    {u"name", {u"Name", u"الاسم"}},
    {u"branchId", {u"Branch ID", u"رقم الفرع"}},
    {u"country", {u"Country", u"الدولة"}},
    {u"governate", {u"Governorate", u"المحافظة"}},
    {u"regionCity", {u"City / region", u"المدينة / المنطقة"}},
    {u"street", {u"Street", u"الشارع"}},
    {u"buildingNumber", {u"Building", u"رقم المبنى"}},
    {u"postalCode", {u"Postal code", u"الرمز البريدي"}},
    {u"floor", {u"Floor", u"الدور"}},
    {u"room", {u"Room", u"الغرفة"}},
    {u"landmark", {u"Landmark", u"علامة مميزة"}},
    {u"mobileNumber", {u"Mobile", u"رقم المحمول"}},
    {u"paymentNumber", {u"Payment reference", u"مرجع الدفع"}},
    {u"documentType", {u"Document type", u"نوع المستند"}},
    {u"documentVersion", {u"Version", u"الإصدار"}},
    {u"internalId", {u"Internal ID", u"الرقم الداخلي"}},
    {u"activityCode", {u"Activity code", u"كود النشاط"}},
    {u"dateTimeIssued", {u"Issue date", u"تاريخ الإصدار"}},
    {u"references", {u"Original document IDs", u"معرّفات المستندات الأصلية"}},
    {u"serviceDeliveryDate", {u"Service delivery date", u"تاريخ تقديم الخدمة"}},
    {u"extraDiscountAmount", kExtraDiscount},
    {u"purchaseOrderReference", {u"Purchase order reference", u"مرجع أمر الشراء"}},
    {u"purchaseOrderDescription", {u"Purchase order description", u"وصف أمر الشراء"}},
    {u"salesOrderReference", {u"Sales order reference", u"مرجع أمر البيع"}},
    {u"salesOrderDescription", {u"Sales order description", u"وصف أمر البيع"}},
    {u"proformaInvoiceNumber", {u"Proforma invoice number", u"رقم الفاتورة المبدئية"}},
    {u"paymentMethod", {u"Payment method", u"طريقة الدفع"}},
    {u"currency", kCurrency},
    {u"exchangeRate", kExchangeRate},
    {u"returnReason", {u"Why there is no reference", u"سبب عدم وجود مرجع"}},
    {u"salesIssuedDateTime", {u"Original sale date", u"تاريخ البيع الأصلي"}},
    {u"orderNameCode", {u"Order / table", u"الطلب / الطاولة"}},
    {u"deliveryMode", {u"Delivery", u"طريقة التسليم"}},
    {u"grossWeight", kGrossWeight},
    {u"netWeight", kNetWeight},
}};

// --- validation steps ----------------------------------------------------------------------------

constexpr std::array<FieldName, 10> kSteps = {{
    {u"structure validator", {u"Structure Validator", u"التحقق من البنية"}},
    {u"core fields validator", {u"Core Fields Validator", u"التحقق من الحقول الأساسية"}},
    {u"signature validator", {u"Signature Validator", u"التحقق من التوقيع"}},
    {u"national id validator", {u"National ID Validator", u"التحقق من الرقم القومي"}},
    {u"taxpayer validator", {u"Taxpayer Validator", u"التحقق من الممول"}},
    {u"reference document validator", {u"Reference Document Validator", u"التحقق من المستند المرجعي"}},
    {u"code validator", {u"Code Validator", u"التحقق من الأكواد"}},
    {u"simple fields validator", {u"Simple Fields Validator", u"التحقق من المبالغ والحقول البسيطة"}},
    {u"gs1 code validator", {u"GS1 Code Validator", u"التحقق من كود GS1"}},
    {u"egs code validator", {u"EGS Code Validator", u"التحقق من كود EGS"}},
}};

} // namespace

// An issue keeps only its code and parameters, so the same issue can be described again after a
// change of language.
QString describeIssue(const AppLocalizations &l10n, const ValidationIssue &issue)
{
    // Item codes of type GS1 get their own rule; any other type, or none, falls through to the EGS
    // sentence in the table.
    if (issue.code == IssueCode::invalidItemCode && issue.paramText(u"itemType") == u"GS1")
        return kGs1Codes.text(l10n);
    // `at` throws for a code beyond the table, where plain indexing would read past the end.
    const IssueSentence &sentence = kIssues.at(static_cast<std::size_t>(issue.code));
    // The sentence is passed along with the chosen text because the defaults are stored beside it.
    return fill(l10n.isEnglish() ? sentence.en : sentence.ar, sentence, issue);
}

// Returns nullopt when no table knows the field, leaving the choice of a substitute to the caller.
// partyType matters only for paths that end in "id".
std::optional<QString> fieldLabel(const AppLocalizations &l10n, const QString &path, PartyType partyType)
{
    // The parts are views into `path`, not copies, and must not outlive this call. Splitting gives
    // at least one part even for an empty path, so first() and last() have something to return.
    const QList<QStringView> segments = QStringView(path).split(u'.');
    const QStringView first = segments.first();
    const QStringView last = segments.last();
    if (first == u"lines") {
        // "lines" or "lines.0" names the list or a whole line, not a field in it.
        if (segments.size() < 3)
            return std::nullopt;
        const QStringView field = segments[2];
        if (field == u"taxes") {
            // "lines.2.taxes.0.rate" ends in "rate" and gives "Rate %". "lines.2.taxes" ends in
            // "taxes", which isn't a tax field, and gets the label of the whole group.
            if (auto label = lookup(kTaxFields, last, l10n))
                return label;
            return kTaxes.text(l10n);
        }
        // Any ending other than "amount" counts as the rate, also when the path stops at the list
        // itself.
        if (field == u"commercialDiscounts")
            return (last == u"amount" ? kDiscountAmount : kDiscountRate).text(l10n);
        return lookup(kLineFields, field, l10n);
    }
    // From here on, a section with its own table gives the final answer: an unknown field in it
    // yields nullopt and doesn't fall back to the general fields.
    if (first == u"contractor")
        return lookup(kContractorFields, last, l10n);
    if (first == u"beneficiary")
        return lookup(kBeneficiaryFields, last, l10n);
    if (first == u"payment")
        return lookup(kPaymentFields, last, l10n);
    if (first == u"delivery")
        return lookup(kDeliveryFields, last, l10n);
    // The whole list shares one label, whichever entry or part of it the path names.
    if (first == u"extraDiscounts")
        return kExtraDiscount.text(l10n);
    // Decided before the general table because one segment has three labels. The party type is the
    // index, so kPartyIds must keep the order of PartyType.
    if (last == u"id")
        return kPartyIds.at(static_cast<std::size_t>(partyType)).text(l10n);
    return lookup(kOtherFields, last, l10n);
}

// Matches names regardless of case, spacing and a leading step number. "Step 03: Core  Fields
// Validator" is lowered, loses "step 03: " and has its double space reduced, which leaves "core
// fields validator", a key of kSteps.
QString validationStepName(const AppLocalizations &l10n, const QString &name)
{
    // Written in lower case because it runs on the lowered name. A number must be followed by a
    // dash, colon or point to count as a prefix. The Unicode option lets \s match other spaces
    // too, such as the no-break space. Static, so it is compiled once.
    static const QRegularExpression stepNumber(QStringLiteral("^step\\s*[0-9]+\\s*[-:.]\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    QString key = name.toLower();
    key.remove(stepNumber);
    // Trims the ends and turns each run of white space into one space, which is why the keys in
    // kSteps are lower case with single spaces.
    key = key.simplified();
    if (auto label = lookup(kSteps, key, l10n))
        return *label;
    // An unknown step shows the name as received, with its number and capitals, and not the
    // reduced key.
    return name;
}

} // namespace ravlo
