/*
 * Checks the rules that divide the invoice form into stages, and the item codes offered to its
 * lines. Field paths are the shared key: they decide the stage an issue belongs to, whether a
 * field is optional there and how its place is worded for the user. Building the stages combines
 * these rules with the issues, touched fields and totals of an editor state into a status, a
 * summary and labels. The states are made by hand and no controller runs, so each expectation
 * follows from the few fields a test sets.
 */
#include "presentation/features/invoice_editor/invoice_stages.h"

#include "l10n/app_localizations.h"
#include "l10n/formats.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/item_code_options.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

// Total at which a person's address stops being optional. The limit itself is on the strict side:
// 24999.99 leaves the address optional, 25000 does not.
const Decimal threshold(25000);

// A line with nothing but its id, which is how paths such as `lines.A.quantity` refer to it.
LineDraft line(const QString &id)
{
    LineDraft l;
    l.id = id;
    return l;
}

// A state whose receiver is of the given type and whose total is the given amount.
EditorState withReceiver(PartyType type, const char *total)
{
    EditorState s;
    s.draft.receiver.type = type;
    // The total is written straight into the calculation result, so it need not agree with the
    // draft's lines.
    s.calc.totalAmount = Decimal::fromString(total);
    return s;
}

// Gives an error unless a severity is passed; the build test uses that to make a warning.
ValidationIssue error(const QString &path, IssueSeverity severity = IssueSeverity::error)
{
    ValidationIssue issue;
    issue.path = path;
    issue.severity = severity;
    return issue;
}

TEST(InvoiceStages, EveryPathBelongsToOneStage)
{
    // A stage prefix counts only with its dot, so `linesX` is not a lines path. The document stage
    // takes whatever matches nothing else, including a bare `issuer`, while a bare `lines` does
    // belong to the lines stage.
    const QList<std::pair<QString, QString>> cases{
        {u"issuer.address.street"_s, u"issuer"_s},     {u"receiver.name"_s, u"receiver"_s},
        {u"lines"_s, u"lines"_s},                      {u"lines.L1.taxes.0.rate"_s, u"lines"_s},
        {u"linesX"_s, u"document"_s},                  {u"payment.bankName"_s, u"extras"_s},
        {u"delivery.terms"_s, u"extras"_s},            {u"proformaInvoiceNumber"_s, u"extras"_s},
        {u"extraDiscountAmount"_s, u"extras"_s},       {u"dateTimeIssued"_s, u"document"_s},
        {u"references"_s, u"document"_s},              {u"serviceDeliveryDate"_s, u"document"_s},
        {u"issuer"_s, u"document"_s},
    };
    for (const auto &[path, stage] : cases)
        EXPECT_EQ(InvoiceStages::of(path), stage) << path.toStdString();
}

TEST(InvoiceStages, OptionalPathsFollowTypeAndThreshold)
{
    struct Case
    {
        // Paths must match exactly, including case: `landmark.x` and `Landmark` are not optional
        // although `landmark` is. A line id may not contain a dot, so `lines.L.1.internalCode`
        // does not match either.
        QString path;
        // Type and total work together. A person's street is optional at 24999.99 and not at
        // 25000, while for a business or a foreigner it is not optional even at 10.
        PartyType receiver;
        const char *total;
        // Matters to the service delivery date, which is optional on an invoice but not on an
        // export invoice.
        DocumentTypeCode type;
        bool optional;
    };
    const auto invoice = DocumentTypeCode::invoice;
    const Case cases[] = {
        {u"payment.terms"_s, PartyType::business, "0", invoice, true},
        {u"serviceDeliveryDate"_s, PartyType::business, "0", invoice, true},
        {u"serviceDeliveryDate"_s, PartyType::business, "0", DocumentTypeCode::exportInvoice, false},
        {u"issuer.address.landmark"_s, PartyType::business, "0", invoice, true},
        {u"issuer.address.landmark.x"_s, PartyType::business, "0", invoice, false},
        {u"issuer.address.Landmark"_s, PartyType::business, "0", invoice, false},
        {u"issuer.address.street"_s, PartyType::person, "0", invoice, false},
        {u"lines.L1.internalCode"_s, PartyType::business, "0", invoice, true},
        {u"lines.L1.discountAmount"_s, PartyType::business, "0", invoice, true},
        {u"lines.L.1.internalCode"_s, PartyType::business, "0", invoice, false},
        {u"lines.L1.description"_s, PartyType::business, "0", invoice, false},
        {u"receiver.address.street"_s, PartyType::person, "24999.99", invoice, true},
        {u"receiver.address.street"_s, PartyType::person, "25000", invoice, false},
        {u"receiver.address.additionalInformation"_s, PartyType::person, "25000", invoice, true},
        {u"receiver.address.street"_s, PartyType::business, "10", invoice, false},
        {u"receiver.address.street"_s, PartyType::foreigner, "10", invoice, false},
        {u"receiver.name"_s, PartyType::person, "10", invoice, false},
    };
    for (const Case &k : cases) {
        EditorState s = withReceiver(k.receiver, k.total);
        s.draft.documentType = k.type;
        EXPECT_EQ(InvoiceStages::isOptional(k.path, s, threshold), k.optional)
            << k.path.toStdString() << " " << k.total;
    }
    // The same limit through the separate address function, so that it and the path rule cannot
    // drift apart.
    EXPECT_TRUE(receiverAddressOptional(withReceiver(PartyType::person, "24999.99"), threshold));
    EXPECT_FALSE(receiverAddressOptional(withReceiver(PartyType::person, "25000"), threshold));
}

TEST(InvoiceStages, FilledOptionalCountsOnlyRealValues)
{
    // Just below the limit, so the whole address is optional and all eight fields filled below
    // count.
    EditorState s = withReceiver(PartyType::person, "24999.99");
    AddressDraft &a = s.draft.receiver.address;
    for (QString *field : {&a.governate, &a.regionCity, &a.street, &a.buildingNumber, &a.postalCode, &a.floor, &a.room,
                           &a.landmark})
        *field = u"x"_s;
    // isOptional accepts this field, but the count leaves it out, so the two rules are not
    // interchangeable.
    a.additionalInformation = u"not counted"_s;
    EXPECT_EQ(InvoiceStages::filledOptional(u"receiver"_s, s, threshold), 8);
    // At the limit governate, city, street and building number are no longer optional. Postal
    // code, floor, room and landmark remain, which makes 4.
    s.calc.totalAmount = Decimal(25000);
    EXPECT_EQ(InvoiceStages::filledOptional(u"receiver"_s, s, threshold), 4);

    LineDraft withRate = line(u"A"_s);
    withRate.discountRate = Decimal(0); // a zero rate hides the amount and counts nothing
    withRate.discountAmount = Decimal(5);
    withRate.internalCode = u"  "_s;
    LineDraft withAmount = line(u"B"_s);
    withAmount.discountAmount = Decimal(5);
    withAmount.itemsDiscount = Decimal(0);
    withAmount.valueDifference = Decimal::fromString("0.5");
    s.draft.lines = {withRate, withAmount};
    // Line A adds nothing: its rate is zero, that rate hides the amount of 5, and its code is only
    // spaces. Line B adds its amount of 5 and its value difference of 0.5, but not its zero items
    // discount, so the total is 2.
    EXPECT_EQ(InvoiceStages::filledOptional(u"lines"_s, s, threshold), 2);

    s.draft.serviceDeliveryDate = DateTime::utc(2024, 1, 1);
    EXPECT_EQ(InvoiceStages::filledOptional(u"document"_s, s, threshold), 1);
    // The date is still set, but a credit note does not count it, so the result depends on the
    // document type as well as on the value.
    s.draft.documentType = DocumentTypeCode::creditNote;
    EXPECT_EQ(InvoiceStages::filledOptional(u"document"_s, s, threshold), 0);

    DeliveryDraft delivery;
    delivery.approach = u"Air"_s;
    delivery.exportPort = u"Alexandria"_s;
    s.draft.delivery = delivery;
    PaymentDraft payment;
    payment.bankName = u"Bank"_s;
    payment.bankAddress = u"not counted"_s;
    s.draft.payment = payment;
    s.draft.extraDiscountAmount = Decimal(0);
    // Delivery approach and bank name make 2. The zero extra discount adds nothing, and the export
    // port is not counted on a credit note.
    EXPECT_EQ(InvoiceStages::filledOptional(u"extras"_s, s, threshold), 2);
    s.draft.documentType = DocumentTypeCode::exportInvoice;
    // Changing the type to an export invoice brings in the export port already filled above, so 2
    // becomes 3.
    EXPECT_EQ(InvoiceStages::filledOptional(u"extras"_s, s, threshold), 3);
    EXPECT_EQ(InvoiceStages::filledOptional(u"review"_s, s, threshold), 0);
}

TEST(InvoiceStages, WhereNamesTheLineOrTheStageAndTheField)
{
    EditorState s;
    s.draft.lines = {line(u"A"_s), line(u"B"_s)};
    s.draft.receiver.type = PartyType::person;
    const auto &en = appLocalizations(AppLanguage::en);
    const auto &ar = appLocalizations(AppLanguage::ar);
    // The number is the line's position counted from 1, not its id: B is second in the list.
    EXPECT_EQ(InvoiceStages::where(en, s, error(u"lines.B.description"_s)), u"Line 2 · Description"_s);
    EXPECT_EQ(InvoiceStages::where(ar, s, error(u"lines.B.description"_s)), u"البند 2 · الوصف"_s);
    // An issue may name a line that is no longer in the draft; the text then falls back to the
    // stage name.
    EXPECT_EQ(InvoiceStages::where(en, s, error(u"lines.GONE.description"_s)), u"Lines · Description"_s);
    // The path names the stage itself, so there is no field part and no separator.
    EXPECT_EQ(InvoiceStages::where(en, s, error(u"lines"_s)), u"Lines"_s);
    EXPECT_EQ(InvoiceStages::where(en, s, error(u"internalId"_s)), u"Document · Internal ID"_s);
    EXPECT_EQ(InvoiceStages::where(ar, s, error(u"receiver.address.street"_s)), u"المُستلِم · الشارع"_s);
}

class InvoiceStagesBuild : public ::testing::Test
{
protected:
    // Works from the state as it is at the call, so a test that changes the state has to build
    // again.
    QList<FormStage> build(const EditorState &state, AppLanguage language = AppLanguage::en, bool compact = false)
    {
        EditorScope scope{appLocalizations(language), services, EditorArgs::create(), state, compact};
        return InvoiceStages::build(scope, {}, threshold);
    }
    static const FormStage &stage(const QList<FormStage> &stages, const QString &id)
    {
        // The id must be present in the list. The result refers into that list, so the list has to
        // be kept in a variable while it is used.
        return *std::find_if(stages.begin(), stages.end(), [&id](const FormStage &s) { return s.id == id; });
    }

    // The locale is set globally, not per scope. English formatting yields the `1,234.50` expected
    // below, and TearDown sets Arabic again so that the choice does not leak into later tests.
    void SetUp() override { Formats::useLocale(QLocale(u"en"_s)); }
    void TearDown() override { Formats::useLocale(QLocale(u"ar"_s)); }

    AppServices services{AppOverrides{}};
};

TEST_F(InvoiceStagesBuild, StatusAndCountsFollowTheShownErrors)
{
    EditorState s;
    s.draft.lines = {line(u"A"_s)};
    s.issues = {error(u"receiver.name"_s), error(u"receiver.id"_s), error(u"lines.A.quantity"_s),
                error(u"dateTimeIssued"_s, IssueSeverity::warning)};
    s.touched = {u"receiver.name"_s, u"dateTimeIssued"_s};
    QList<FormStage> stages = build(s);
    ASSERT_EQ(stages.size(), 6);
    QStringList ids;
    for (const FormStage &f : stages)
        ids << f.id;
    EXPECT_EQ(ids, InvoiceStages::ids());
    EXPECT_EQ(stage(stages, u"receiver"_s).status, StageStatus::problem);
    EXPECT_EQ(stage(stages, u"receiver"_s).problemCount, 1);
    EXPECT_EQ(stage(stages, u"lines"_s).status, StageStatus::todo);
    EXPECT_EQ(stage(stages, u"lines"_s).problemCount, 0);
    EXPECT_EQ(stage(stages, u"document"_s).status, StageStatus::done); // a warning is no error
    EXPECT_EQ(stage(stages, u"review"_s).status, StageStatus::todo);

    s.showAll = true;
    stages = build(s);
    EXPECT_EQ(stage(stages, u"receiver"_s).problemCount, 2);
    EXPECT_EQ(stage(stages, u"lines"_s).status, StageStatus::problem);

    // Status follows the issues alone, so a nearly empty draft without issues has every stage
    // done, review included.
    s.issues.clear();
    stages = build(s);
    for (const FormStage &f : stages)
        EXPECT_EQ(f.status, StageStatus::done) << f.id.toStdString();
}

TEST_F(InvoiceStagesBuild, SummariesModesAndLabels)
{
    EditorState s = withReceiver(PartyType::person, "24999.99");
    s.draft.documentVersion = u"0.9"_s;
    s.draft.issuer.name = u"  Seller Co "_s;
    s.draft.receiver.name = u"   "_s;
    QList<FormStage> stages = build(s);
    // The service delivery date is what can be left out here; on the debit note below the mode
    // becomes none.
    EXPECT_EQ(stage(stages, u"document"_s).optional, StageOptional::some);
    EXPECT_TRUE(stage(stages, u"document"_s).summary->contains(u"v0.9"_s));
    EXPECT_EQ(stage(stages, u"issuer"_s).summary, u"Seller Co"_s);
    // A name of only spaces is treated as missing, whereas the issuer's name above is trimmed and
    // shown.
    EXPECT_EQ(stage(stages, u"receiver"_s).summary, std::nullopt);
    EXPECT_EQ(stage(stages, u"receiver"_s).optionalLabel, std::nullopt); // the whole address is optional
    EXPECT_EQ(stage(stages, u"lines"_s).summary, u"No lines yet"_s);
    EXPECT_EQ(stage(stages, u"lines"_s).optional, StageOptional::none);
    EXPECT_EQ(stage(stages, u"extras"_s).summary, u"Optional · orders, payment, delivery"_s);
    EXPECT_EQ(stage(stages, u"extras"_s).optional, StageOptional::all);
    EXPECT_EQ(stage(stages, u"review"_s).summary, u"Check and submit"_s);
    EXPECT_EQ(stage(stages, u"review"_s).optional, StageOptional::none);

    // Reaching the limit makes part of the address mandatory, so the receiver stage now needs a
    // label naming the fields that are still optional.
    s.calc.totalAmount = Decimal(25000);
    s.calc.netAmount = Decimal::fromString("1234.5");
    s.draft.documentType = DocumentTypeCode::debitNote;
    s.draft.lines = {line(u"A"_s), line(u"B"_s)};
    s.draft.proformaInvoiceNumber = u"P-1"_s;
    stages = build(s);
    EXPECT_EQ(stage(stages, u"document"_s).optional, StageOptional::none);
    EXPECT_EQ(stage(stages, u"receiver"_s).optionalLabel, u"Postal code, floor, room, landmark"_s);
    // Each part is wrapped in Unicode isolates (U+2068 and U+2069), so that numbers and text of
    // either direction keep their order around the dot.
    EXPECT_EQ(stage(stages, u"lines"_s).summary, u"\u20682 lines\u2069 · \u2068net 1,234.50\u2069"_s);
    EXPECT_EQ(stage(stages, u"lines"_s).optional, StageOptional::some);
    // The proforma number is the one filled field; with none filled, the summary was the general
    // hint checked earlier.
    EXPECT_EQ(stage(stages, u"extras"_s).summary, u"\u2068Optional\u2069 · \u20681 filled\u2069"_s);
    EXPECT_EQ(stage(stages, u"extras"_s).optionalFilled, 1);
    // Picked by position, so this check depends on the order of the stages.
    EXPECT_EQ(build(s, AppLanguage::en, true).at(3).optional, StageOptional::none); // compact window

    const QList<FormStage> arabic = build(s, AppLanguage::ar);
    EXPECT_EQ(stage(arabic, u"extras"_s).title, u"إضافات"_s);
    EXPECT_EQ(stage(arabic, u"review"_s).summary, u"راجع وأرسل"_s);
}

TEST(ItemCodeOptions, OnlyApprovedCodesNotMarkedInactive)
{
    const auto request = [](const char *code, CodeRequestStatus status, std::optional<bool> active,
                            std::optional<QString> name, std::optional<QString> description) {
        EgsCodeRequest r;
        r.itemCode = QString::fromLatin1(code);
        r.status = status;
        // Three states matter: true, false and unset. Unset does not count as inactive.
        r.active = active;
        r.codeName = std::move(name);
        r.codeNameAr = u"اسم"_s;
        r.description = std::move(description);
        return r;
    };
    const QList<EgsCodeRequest> requests{
        request("EG-1", CodeRequestStatus::approved, true, u"Pen"_s, u"A pen"_s),
        request("EG-2", CodeRequestStatus::approved, false, u"Off"_s, {}),
        request("EG-3", CodeRequestStatus::submitted, true, u"Waiting"_s, {}),
        request("EG-4", CodeRequestStatus::rejected, {}, u"No"_s, {}),
        request("EG-5", CodeRequestStatus::approved, std::nullopt, std::nullopt, u"Described"_s),
        request("EG-6", CodeRequestStatus::approved, std::nullopt, std::nullopt, std::nullopt),
    };
    // EG-2 is marked inactive, and EG-3 and EG-4 are not approved, so three remain in their
    // original order. EG-5 has no name and uses its description; EG-6 has neither and gets an
    // empty name, but is still offered.
    const QList<CodeEntry> expected{CodeEntry(u"EG-1"_s, u"Pen"_s, u"اسم"_s), CodeEntry(u"EG-5"_s, u"Described"_s, u"اسم"_s),
                                    CodeEntry(u"EG-6"_s, QString(), u"اسم"_s)};
    EXPECT_EQ(itemCodeOptions(AsyncValue<QList<EgsCodeRequest>>::data(requests)), expected);
    EXPECT_TRUE(itemCodeOptions(AsyncValue<QList<EgsCodeRequest>>::pending()).isEmpty());
    // The failed value still carries the earlier list, yet no options come from it.
    EXPECT_TRUE(itemCodeOptions(AsyncValue<QList<EgsCodeRequest>>::failed(
                                    std::make_exception_ptr(UnexpectedFailure(u"x"_s)), requests))
                    .isEmpty());
}

} // namespace
} // namespace ravlo
