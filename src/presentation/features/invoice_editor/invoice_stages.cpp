/*
 * Turns the state of an open invoice editor into the ordered stages of its form, each with a
 * status, a summary and a note on its optional fields. The link between validation and stages is
 * the issue's path: its prefix decides the stage, and the error counts, the optional check and the
 * location text all rely on that one mapping. Whether the receiver's address may be left out
 * depends on the current total, and the same test serves the optional check, the filled count and
 * the labels. Apart from constant tables nothing is kept between calls, so the stages have to be
 * built again after the state changes.
 */
#include "presentation/features/invoice_editor/invoice_stages.h"

#include "l10n/formats.h"
#include "l10n/issue_sentences.h"
#include "l10n/labels.h"
#include "l10n/tx.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The id is a zero-terminated UTF-16 literal, which build() relies on when it converts it without
// a length.
struct StageText
{
    const char16_t *id;
    Tx title;
    IconSubject icon;
    Tx description;
};

// The order here is the order of the stages in the form. The ids have to agree with ids(), with
// the results of of() and with the comparisons in build() and filledOptional(); the first entry is
// also the fallback of stageText().
const std::array<StageText, 6> kStages{{
    {u"document", Tx(u"Document", u"المستند"), IconSubject::article,
     Tx(u"What you are issuing, its ID and dates.", u"نوع المستند ورقمه الداخلي وتواريخه.")},
    {u"issuer", Tx(u"Issuer", u"المُصدِر"), IconSubject::storefront,
     Tx(u"Your company, as registered with ETA.", u"شركتك كما هي مسجلة لدى مصلحة الضرائب.")},
    {u"receiver", Tx(u"Receiver", u"المُستلِم"), IconSubject::person,
     Tx(u"Pick a saved receiver, or fill in who this invoice is for.",
        u"اختر مستلمًا محفوظًا أو أدخل بيانات من تصدر له الفاتورة.")},
    {u"lines", Tx(u"Lines", u"البنود"), IconSubject::list,
     Tx(u"What you are selling: items, quantities, prices and taxes.",
        u"ما تبيعه: الأصناف والكميات والأسعار والضرائب.")},
    {u"extras", Tx(u"Extras", u"إضافات"), IconSubject::moreHoriz,
     Tx(u"Orders, payment and delivery. All optional.", u"أوامر الشراء والدفع والتسليم. كلها اختيارية.")},
    {u"review", Tx(u"Review", u"المراجعة"), IconSubject::checklist,
     Tx(u"Check the problems and totals, then submit to ETA.", u"راجع المشكلات والإجماليات ثم أرسل إلى المصلحة.")},
}};

constexpr Tx kServiceDateLabel(u"Service delivery date", u"تاريخ تقديم الخدمة");
constexpr Tx kAddressLabel(u"Postal code, floor, room, landmark", u"الرمز البريدي والدور والغرفة والعلامة المميزة");
constexpr Tx kLinesLabel(u"Internal code, discounts, value difference", u"الكود الداخلي والخصومات وفرق القيمة");
constexpr Tx kExtrasEmpty(u"Optional · orders, payment, delivery", u"اختياري · الطلبات والدفع والتسليم");
constexpr Tx kOptional(u"Optional", u"اختياري");
constexpr Tx kNet(u"net ", u"الصافي ");
constexpr Tx kCheckAndSubmit(u"Check and submit", u"راجع وأرسل");
constexpr Tx kLine(u"Line ", u"البند ");

// These paths share no prefix, so of() finds them by full name. A field of this kind missing from
// the list would be assigned to the document stage.
const QStringList kExtraFields{u"extraDiscountAmount"_s,     u"purchaseOrderReference"_s, u"purchaseOrderDescription"_s,
                               u"salesOrderReference"_s,     u"salesOrderDescription"_s,  u"proformaInvoiceNumber"_s};
const QStringList kOptionalAddressFields{u"postalCode"_s, u"floor"_s, u"room"_s, u"landmark"_s,
                                         u"additionalInformation"_s};
const QStringList kOptionalLineFields{u"internalCode"_s, u"discountRate"_s, u"discountAmount"_s, u"itemsDiscount"_s,
                                      u"valueDifference"_s};

// "issuer.address.floor", "receiver.address.room", ...
bool isOptionalAddressPath(QStringView path)
{
    QStringView rest;
    // The offsets are the prefix lengths, 15 and 17, so "issuer.address.floor" leaves "floor" to
    // look up.
    if (path.startsWith(u"issuer.address."))
        rest = path.mid(15);
    else if (path.startsWith(u"receiver.address."))
        rest = path.mid(17);
    else
        return false;
    return kOptionalAddressFields.contains(rest);
}

// "lines.<id without a dot>.internalCode", ...
bool isOptionalLinePath(QStringView path)
{
    if (!path.startsWith(u"lines."))
        return false;
    // Skips the 6 characters of "lines.". For "lines.ab12.internalCode" the rest is
    // "ab12.internalCode", the dot is at 4 and "internalCode" is looked up.
    const QStringView rest = path.mid(6);
    const qsizetype dot = rest.indexOf(u'.');
    // Rejects a path with no field behind the id (-1) and one with an empty id (0).
    if (dot <= 0)
        return false;
    // The whole remainder must match, so a nested path such as "lines.ab12.taxes.0.rate" is not
    // optional.
    return kOptionalLineFields.contains(rest.mid(dot + 1));
}

bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}
// A zero amount counts as not filled. Being no template, this overload is preferred to the one
// below for optional decimals.
bool filled(const std::optional<Decimal> &value)
{
    return value && !value->isZero();
}
template<typename T>
bool filled(const std::optional<T> &value)
{
    return value.has_value();
}

int count(std::initializer_list<bool> values)
{
    int n = 0;
    for (bool v : values)
        n += v ? 1 : 0;
    return n;
}

int filledAddress(const AddressDraft &a)
{
    return count({filled(a.postalCode), filled(a.floor), filled(a.room), filled(a.landmark)});
}

// The parts that hold more than blanks, trimmed and joined with " · "; none when none does.
std::optional<QString> joined(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return Formats::join(kept);
}

// An unknown id yields the first entry, the document stage, which is also where of() puts unknown
// paths. The reference points into the constant table and stays valid.
const StageText &stageText(const QString &id)
{
    for (const StageText &s : kStages) {
        if (id == QStringView(s.id))
            return s;
    }
    return kStages.front();
}

} // namespace

// The comparison is strict: with a threshold of 1000, a person's address is optional at 999.99 and
// no longer at 1000. The total comes from the calculation, so editing a line can change the
// answer.
bool receiverAddressOptional(const EditorState &state, const Decimal &threshold)
{
    return state.draft.receiver.type == PartyType::person && state.calc.totalAmount < threshold;
}

// Has to list the same ids in the same order as kStages; the list is built once, on the first
// call.
const QStringList &InvoiceStages::ids()
{
    static const QStringList list{u"document"_s, u"issuer"_s, u"receiver"_s, u"lines"_s, u"extras"_s, u"review"_s};
    return list;
}

// The prefixes include the dot, so a bare "issuer" does not match and falls through to the
// document stage. "lines" is also accepted alone, for issues about the list as a whole. There is
// always a result, even for an unknown path.
QString InvoiceStages::of(const QString &path)
{
    if (path.startsWith(u"issuer."))
        return u"issuer"_s;
    if (path.startsWith(u"receiver."))
        return u"receiver"_s;
    if (path == u"lines" || path.startsWith(u"lines."))
        return u"lines"_s;
    if (kExtraFields.contains(path) || path.startsWith(u"payment.") || path.startsWith(u"delivery."))
        return u"extras"_s;
    return u"document"_s;
}

bool InvoiceStages::isOptional(const QString &path, const EditorState &state, const Decimal &threshold)
{
    if (of(path) == u"extras")
        return true;
    if (path == u"serviceDeliveryDate")
        return state.draft.documentType == DocumentTypeCode::invoice;
    // Tested before the threshold rule, so the receiver's floor or room is optional at any total,
    // while street and the like depend on receiverAddressOptional().
    if (isOptionalAddressPath(path) || isOptionalLinePath(path))
        return true;
    if (path.startsWith(u"receiver.address."))
        return receiverAddressOptional(state, threshold);
    return false;
}

// Counts fields that hold something, not fields that exist. The review stage and unknown ids give
// 0.
int InvoiceStages::filledOptional(const QString &stageId, const EditorState &state, const Decimal &threshold)
{
    const InvoiceDraft &d = state.draft;
    if (stageId == u"document")
        return d.documentType == DocumentTypeCode::invoice && d.serviceDeliveryDate ? 1 : 0;
    if (stageId == u"issuer")
        return filledAddress(d.issuer.address);
    if (stageId == u"receiver") {
        const AddressDraft &a = d.receiver.address;
        int n = filledAddress(a);
        // These four count only while they are optional. With postal code and street filled, a
        // person below the threshold gets 2; from the threshold on it is 1.
        if (receiverAddressOptional(state, threshold))
            n += count({filled(a.governate), filled(a.regionCity), filled(a.street), filled(a.buildingNumber)});
        return n;
    }
    if (stageId == u"lines") {
        int n = 0;
        for (const LineDraft &line : d.lines) {
            // Rate and amount count as one discount, and a rate that is present decides alone: a
            // rate of 10 beside an amount of 5 adds 1, not 2.
            const bool discount = line.discountRate ? filled(line.discountRate) : filled(line.discountAmount);
            n += count({filled(line.internalCode), discount, filled(line.itemsDiscount), filled(line.valueDifference)});
        }
        return n;
    }
    if (stageId == u"extras") {
        int n = count({filled(d.extraDiscountAmount), filled(d.purchaseOrderReference), filled(d.purchaseOrderDescription),
                       filled(d.salesOrderReference), filled(d.salesOrderDescription), filled(d.proformaInvoiceNumber)});
        // A missing payment is read as a default one, so the count below needs no separate case;
        // delivery is treated the same way.
        const PaymentDraft payment = d.payment.value_or(PaymentDraft());
        n += count({filled(payment.bankName), filled(payment.bankAccountNo), filled(payment.bankAccountIban),
                    filled(payment.swiftCode), filled(payment.terms)});
        const DeliveryDraft delivery = d.delivery.value_or(DeliveryDraft());
        n += count({filled(delivery.approach), filled(delivery.packaging), filled(delivery.terms)});
        // Values left in these fields do not count while the document type is not an export type.
        if (isExportType(d.documentType))
            n += count({filled(delivery.exportPort), filled(delivery.countryOfOrigin), filled(delivery.grossWeight),
                        filled(delivery.netWeight)});
        return n;
    }
    return 0;
}

QString InvoiceStages::where(const AppLocalizations &l10n, const EditorState &state, const ValidationIssue &issue)
{
    const QString &path = issue.path;
    QString location;
    if (path.startsWith(u"lines.")) {
        // Takes the second part of the path: "ab12" from "lines.ab12.quantity". The number shown
        // is the line's position counted from 1, so it follows the current order of the lines.
        const QString lineId = path.section(u'.', 1, 1);
        for (qsizetype i = 0; i < state.draft.lines.size(); ++i) {
            if (state.draft.lines.at(i).id == lineId) {
                location = kLine.text(l10n) + QString::number(i + 1);
                break;
            }
        }
    }
    // Reached for paths outside the lines, for the bare "lines" path and for an id that no line
    // has; the stage title then stands in for the line number.
    if (location.isEmpty())
        location = stageText(of(path)).title.text(l10n);
    // The receiver's type is passed on only for receiver paths; the labels of all other paths are
    // looked up as for a business.
    const PartyType party = path.startsWith(u"receiver.") ? state.draft.receiver.type : PartyType::business;
    const std::optional<QString> label = fieldLabel(l10n, path, party);
    return label ? location + u" · "_s + *label : location;
}

QList<FormStage> InvoiceStages::build(const EditorScope &scope, FormStage::PageBuilder reviewPage,
                                      const Decimal &threshold, const SectionPages &sectionPages)
{
    const EditorState &state = scope.state;
    const AppLocalizations &l10n = scope.l10n;
    const InvoiceDraft &d = state.draft;

    // One walk over the errors: which stages hold any, and how many of them are shown.
    QHash<QString, int> held;
    QHash<QString, int> shown;
    bool anyError = false;
    for (const ValidationIssue &issue : state.issues) {
        // Issues of lower severity affect neither a stage's status nor its problem count.
        if (issue.severity != IssueSeverity::error)
            continue;
        anyError = true;
        const QString stage = of(issue.path);
        ++held[stage];
        if (state.isShown(issue))
            ++shown[stage];
    }

    QList<FormStage> stages;
    stages.reserve(6);
    for (const StageText &text : kStages) {
        FormStage stage;
        stage.id = QString::fromUtf16(text.id);
        stage.title = text.title.text(l10n);
        stage.icon = text.icon;
        stage.description = text.description.text(l10n);
        if (stage.id == u"review") {
            // Looks at all errors, including those not shown yet, and never reports a problem of
            // its own; the other stages do that.
            stage.status = anyError ? StageStatus::todo : StageStatus::done;
            stage.summary = kCheckAndSubmit.text(l10n);
            // The builder can be moved out inside the loop because the table holds just one review
            // entry.
            stage.builder = std::move(reviewPage);
            stages.append(std::move(stage));
            continue;
        }
        const int shownHere = shown.value(stage.id);
        stage.status = shownHere > 0 ? StageStatus::problem
                                     : (held.value(stage.id) > 0 ? StageStatus::todo : StageStatus::done);
        stage.problemCount = shownHere;
        stage.optionalFilled = filledOptional(stage.id, state, threshold);
        // The callback may be empty; the stage then keeps its default builder.
        if (sectionPages)
            stage.builder = sectionPages(stage.id);
        if (stage.id == u"document") {
            stage.optional = d.documentType == DocumentTypeCode::invoice ? StageOptional::some : StageOptional::none;
            stage.optionalLabel = kServiceDateLabel.text(l10n);
            // A draft without an issue date passes an empty part, which joined() drops, leaving
            // type and version.
            stage.summary = joined({label(d.documentType, l10n), u"v"_s + d.documentVersion,
                                    d.dateTimeIssued ? Formats::dayTime(d.dateTimeIssued) : QString()});
        } else if (stage.id == u"issuer") {
            stage.optional = StageOptional::some;
            stage.optionalLabel = kAddressLabel.text(l10n);
            stage.summary = joined({d.issuer.name});
        } else if (stage.id == u"receiver") {
            stage.optional = StageOptional::some;
            // When the whole address is optional, the label naming just a few of its fields would
            // say too little, so it is left unset.
            if (!receiverAddressOptional(state, threshold))
                stage.optionalLabel = kAddressLabel.text(l10n);
            stage.summary = joined({d.receiver.name});
        } else if (stage.id == u"lines") {
            // In a compact window the stage offers no optional part, though the filled fields were
            // still counted above.
            stage.optional = !d.lines.isEmpty() && !scope.compactWindow ? StageOptional::some : StageOptional::none;
            stage.optionalLabel = kLinesLabel.text(l10n);
            stage.summary = joined({l10n.linesSummary(d.lines.size()),
                                    d.lines.isEmpty() ? QString()
                                                      : kNet.text(l10n) + Formats::moneyAmount(state.calc.netAmount)});
        } else if (stage.id == u"extras") {
            stage.optional = StageOptional::all;
            // The dereference relies on the "Optional" text being non-blank in both languages, so
            // joined() has a value here.
            stage.summary = stage.optionalFilled == 0
                                ? kExtrasEmpty.text(l10n)
                                : *joined({kOptional.text(l10n), l10n.optionalFieldsFilled(stage.optionalFilled)});
        }
        stages.append(std::move(stage));
    }
    return stages;
}

} // namespace ravlo
