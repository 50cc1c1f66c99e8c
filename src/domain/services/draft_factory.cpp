/*
 * Builds editable invoice drafts: blank ones from the issuer profile and settings, copies of a
 * draft, and drafts from the content of an existing document. fromDocument carries over what
 * copies and notes share, namely parties, activity code and lines; copyOfDocument and noteFrom
 * then add what differs. New ids come from m_newId and the issue time from the caller's now,
 * stored in UTC, so no clock is read here. Absent texts in a snapshot mostly become empty strings.
 */
#include "domain/services/draft_factory.h"

#include "core/json/eta_date_time.h"
#include "core/utils/decimal_eta.h"
#include "domain/entities/currency.h"

#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// A date text ("2024-01-31", or a date-time whose date is meant) as the local midnight of the date
// it writes, so that the document shows the same date again.
std::optional<DateTime> dateOf(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const std::optional<DateTime> parsed = parseIso8601DateTime(QStringView(*text).trimmed());
    if (!parsed)
        return std::nullopt;
    // The fields are taken without converting to local time first; in a zone two hours ahead,
    // 23:30 UTC on 31 January would otherwise turn into 1 February.
    const DateTime::Fields f = parsed->fields();
    return DateTime::local(f.year, f.month, f.day);
}

} // namespace

// newId must be callable: it is invoked once for each draft and once for each line built.
DraftFactory::DraftFactory(CodeTables codeTables, IdGenerator newId)
    : m_codeTables(std::move(codeTables)), m_newId(std::move(newId))
{
}

QString DraftFactory::newId()
{
    // Without braces the first eight characters are all hex digits, which suits the left(8) in
    // suggestInternalId.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString DraftFactory::versionFor(DocumentTypeCode type, const QString &requested)
{
    // A version the type does not allow is replaced by the last one listed, without an error. The
    // list must not be empty, because last() needs an element.
    const QStringList allowed = versions(type);
    return allowed.contains(requested) ? requested : allowed.last();
}

LineDraft DraftFactory::blankLine(const AppSettings &settings) const
{
    LineDraft line;
    line.id = m_newId();
    line.itemType = ItemType::egs;
    line.unitType = settings.defaultUnitType;
    line.quantity = Decimal(1);
    line.currencySold = u"EGP"_s;
    // The default tax goes by rate, so its last field, the amount, stays unset; lineFrom fills
    // that field for fixed-amount taxes instead.
    line.taxes = {TaxDraft{settings.defaultTaxType, settings.defaultTaxSubtype, settings.effectiveTaxRate(),
                           std::nullopt}};
    return line;
}

InvoiceDraft DraftFactory::blank(const DateTime &now, const IssuerProfile &profile, const AppSettings &settings,
                                 DocumentTypeCode type, const QString &internalId) const
{
    const std::optional<IssuerBranch> branch = profile.defaultBranch();

    InvoiceDraft draft;
    draft.id = m_newId();
    draft.documentType = type;
    draft.documentVersion = versionFor(type, settings.defaultDocumentVersion);
    draft.internalId = internalId;
    draft.dateTimeIssued = now.toUtc();
    // The profile's default code wins, then the first of its codes; with neither, the draft's code
    // is left untouched.
    if (profile.defaultActivityCode)
        draft.activityCode = *profile.defaultActivityCode;
    else if (!profile.activityCodes.isEmpty())
        draft.activityCode = profile.activityCodes.first();

    draft.issuer.type = PartyType::business;
    draft.issuer.id = profile.rin;
    draft.issuer.name = profile.name;
    if (branch) {
        // The order counts: assigning the whole address would overwrite a branch id set earlier,
        // and the country is set last so that EG replaces whatever the branch address holds.
        draft.issuer.address = branch->address;
        draft.issuer.address.branchId = branch->branchId;
    } else {
        draft.issuer.address = AddressDraft{};
    }
    draft.issuer.address.country = u"EG"_s;

    draft.receiver = PartyDraft{};
    // For export types the receiver is a foreigner and the country starts empty, so that EG is not
    // carried into an export by default.
    if (isExportType(type)) {
        draft.receiver.type = PartyType::foreigner;
        draft.receiver.address.country = QString();
    } else {
        draft.receiver.type = PartyType::business;
        draft.receiver.address.country = u"EG"_s;
    }

    draft.lines = {blankLine(settings)};
    return draft;
}

// Keeps everything except identity and time. The internal id is cleared because it belongs to the
// source, and the lines get new ids so that none is shared between the two drafts.
InvoiceDraft DraftFactory::copyOf(const InvoiceDraft &source, const DateTime &now) const
{
    InvoiceDraft draft = source;
    draft.id = m_newId();
    draft.internalId = QString();
    draft.dateTimeIssued = now.toUtc();
    for (LineDraft &line : draft.lines)
        line.id = m_newId();
    return draft;
}

// The issuer is taken from the document, not from a profile. The internal id, references, order
// data and extra discount are not filled in here; the callers decide on those.
InvoiceDraft DraftFactory::fromDocument(const DocumentContent &content, const DateTime &now, DocumentTypeCode type,
                                        const QString &version) const
{
    InvoiceDraft draft;
    draft.id = m_newId();
    draft.documentType = type;
    draft.documentVersion = versionFor(type, version);
    draft.dateTimeIssued = now.toUtc();
    draft.activityCode = content.taxpayerActivityCode.value_or(QString());
    draft.issuer = party(content.issuer, true);
    draft.receiver = party(content.receiver, false);
    draft.lines = linesFrom(content);
    return draft;
}

InvoiceDraft DraftFactory::copyOfDocument(const DocumentContent &content, const DateTime &now,
                                          DocumentTypeCode type, const QString &version) const
{
    InvoiceDraft draft = fromDocument(content, now, type, version);
    // Only notes refer to other documents, so a copy made as another type drops the references.
    if (isNoteType(type))
        draft.references = content.references;
    draft.purchaseOrderReference = content.purchaseOrderReference.value_or(QString());
    draft.purchaseOrderDescription = content.purchaseOrderDescription.value_or(QString());
    draft.salesOrderReference = content.salesOrderReference.value_or(QString());
    draft.salesOrderDescription = content.salesOrderDescription.value_or(QString());
    draft.proformaInvoiceNumber = content.proformaInvoiceNumber.value_or(QString());
    draft.payment = content.payment;
    draft.delivery = content.delivery;
    draft.serviceDeliveryDate = dateOf(content.serviceDeliveryDate);
    // A zero discount counts as none and leaves the field unset.
    if (content.extraDiscountAmount && !content.extraDiscountAmount->isZero())
        draft.extraDiscountAmount = content.extraDiscountAmount;
    return draft;
}

InvoiceDraft DraftFactory::noteFrom(DocumentTypeCode type, const DateTime &now, const DocumentContent &content,
                                    const QString &referenceUuid, const QString &version) const
{
    InvoiceDraft draft = fromDocument(content, now, type, version);
    // The note refers to the given document alone; references held by the content itself are not
    // passed on.
    draft.references = {referenceUuid};
    return draft;
}

// Returns the first free number of the local day. With prefix "INV-" on 5 March 2025 and
// INV-20250305-001 in use, the result is INV-20250305-002. The used set should hold full ids,
// prefix included, since whole candidates are compared.
QString DraftFactory::suggestInternalId(const DateTime &now, const QString &prefix, const QSet<QString> &used,
                                        const IdGenerator &newId)
{
    const DateTime::Fields today = now.toLocal().fields();
    // The prefix is joined outside the pattern, so a "%1" within it is not taken for a
    // placeholder.
    const QString stem = prefix
                         + u"%1%2%3-"_s.arg(today.year, 4, 10, QChar(u'0'))
                               .arg(today.month, 2, 10, QChar(u'0'))
                               .arg(today.day, 2, 10, QChar(u'0'));
    for (int n = 1; n <= 9999; ++n) {
        // Three is a minimum width: number 1000 is written in full as "-1000", so the ids grow
        // longer but do not repeat.
        QString candidate = stem + u"%1"_s.arg(n, 3, 10, QChar(u'0'));
        if (!used.contains(candidate))
            return candidate;
    }
    // With all 9999 numbers taken, the start of a new id is used, without a look at the used set.
    return stem + newId().left(8);
}

// A missing type becomes business for an issuer and person for a receiver. The branch id is kept
// for issuers only. A missing country becomes EG only if the snapshot has an address; otherwise
// the AddressDraft defaults stand.
PartyDraft DraftFactory::party(const PartySnapshot &snapshot, bool isIssuer) const
{
    PartyDraft party;
    party.type = snapshot.type.value_or(isIssuer ? PartyType::business : PartyType::person);
    party.id = snapshot.id.value_or(QString());
    party.name = snapshot.name.value_or(QString());
    party.address = AddressDraft{};
    if (const std::optional<AddressSnapshot> &a = snapshot.address) {
        const auto text = [](const std::optional<QString> &part) { return part.value_or(QString()); };
        party.address.branchId = isIssuer ? text(a->branchId) : QString();
        party.address.country = a->country.value_or(u"EG"_s);
        party.address.governate = text(a->governate);
        party.address.regionCity = text(a->regionCity);
        party.address.street = text(a->street);
        party.address.buildingNumber = text(a->buildingNumber);
        party.address.postalCode = text(a->postalCode);
        party.address.floor = text(a->floor);
        party.address.room = text(a->room);
        party.address.landmark = text(a->landmark);
        party.address.additionalInformation = text(a->additionalInformation);
    }
    return party;
}

QList<LineDraft> DraftFactory::linesFrom(const DocumentContent &content) const
{
    QList<LineDraft> lines;
    lines.reserve(content.lines.size());
    for (const LineSnapshot &snapshot : content.lines)
        lines.append(lineFrom(snapshot));
    return lines;
}

LineDraft DraftFactory::lineFrom(const LineSnapshot &snapshot) const
{
    const bool foreign = isForeignCurrency(snapshot.currencySold);

    LineDraft line;
    line.id = m_newId();
    line.description = snapshot.description;
    line.itemType = tryParseItemType(snapshot.itemType).value_or(ItemType::egs);
    line.itemCode = snapshot.itemCode;
    line.internalCode = snapshot.internalCode.value_or(QString());
    line.unitType = snapshot.unitType;
    line.quantity = snapshot.quantity;
    line.currencySold = snapshot.currencySold;

    // The unit price must be in the currency sold. An EGP line takes the EGP amount, and a foreign
    // one its sold amount with the rate, when present. With only 500 EGP and a rate of 50, the
    // price becomes 10, which times 50 gives 500 again. Rounding to five places can leave a small
    // difference: 100 at a rate of 30 gives 3.33333, and back 99.9999.
    if (!foreign) {
        line.unitPrice = snapshot.amountEGP;
    } else if (snapshot.amountSold) {
        line.unitPrice = snapshot.amountSold;
        line.exchangeRate = snapshot.currencyExchangeRate;
    } else if (const std::optional<Decimal> &rate = snapshot.currencyExchangeRate; rate && !rate->isZero()) {
        // The calculator multiplies the unit price by the rate, so the EGP amount is taken back to
        // the sold currency; keeping it as it is would multiply the line's value by the rate.
        line.unitPrice = round5(snapshot.amountEGP.divided(*rate, 5, Decimal::Rounding::HalfAwayFromZero)).stripped();
        line.exchangeRate = rate;
    } else {
        // Without a usable rate the EGP amount stays and no rate is set, so that the validator
        // asks the user for one.
        line.unitPrice = snapshot.amountEGP;
    }

    // Only one of the two is kept, so the discount is not stated twice: a rate of 10 with an
    // amount of 50 keeps the rate, while a rate of zero keeps the 50.
    if (snapshot.discountRate && !snapshot.discountRate->isZero())
        line.discountRate = snapshot.discountRate;
    else
        line.discountAmount = snapshot.discountAmount;
    line.itemsDiscount = snapshot.itemsDiscount;
    line.valueDifference = snapshot.valueDifference;
    line.weightUnitType = snapshot.weightUnitType;
    line.weightQuantity = snapshot.weightQuantity;

    line.taxes.reserve(snapshot.taxes.size());
    for (const TaxItemSnapshot &tax : snapshot.taxes) {
        // The code tables decide which figure counts: a fixed-amount tax keeps its amount and
        // loses any rate, and other taxes keep the rate and lose the recorded amount.
        if (m_codeTables.isFixedAmount(tax.taxType, tax.subType))
            line.taxes.append(TaxDraft{tax.taxType, tax.subType, std::nullopt, tax.amount});
        else
            line.taxes.append(TaxDraft{tax.taxType, tax.subType, tax.rate, std::nullopt});
    }
    return line;
}

} // namespace ravlo
