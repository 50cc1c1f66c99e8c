/*
 * Puts a draft and the amounts calculated for it into one ordered JSON object, and joins encoded
 * documents into a submission body. build writes the header fields first, leaves parties, lines,
 * payment and delivery to the private helpers, then copies the totals and ends with the
 * signatures. Descriptive fields come from the draft and money amounts from the calculation, so
 * the two must belong together; their lines are matched by id. Keys follow the order of the set
 * calls, so moving a call changes the encoded text and whatever is signed over it.
 */
#include "domain/services/eta_document_builder.h"

#include "core/json/eta_json_writer.h"
#include "core/utils/eta_dates.h"
#include "domain/entities/currency.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Leaves the key out when the trimmed text is empty.
void putOptional(JsonObject &map, QString key, const QString &text)
{
    // The trimmed form is both tested and stored: a text of spaces alone counts as empty, and " A1
    // " is sent as "A1".
    QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        map.set(std::move(key), std::move(trimmed));
}

} // namespace

JsonObject EtaDocumentBuilder::build(const InvoiceDraft &draft, const CalculatedInvoice &calculation,
                                     const QList<DocumentSignature> &signatures)
{
    JsonObject doc;
    // Room for every key this method can write: 24 for a note with all optional parts filled, and
    // the signatures make 25.
    doc.reserve(25);
    doc.set(u"issuer"_s, party(draft.issuer, true));
    doc.set(u"receiver"_s, party(draft.receiver, false));
    doc.set(u"documentType"_s, submitCode(draft.documentType));
    doc.set(u"documentTypeVersion"_s, draft.documentVersion);
    // A draft without an issue time gives a document without this key; no current time is put in
    // its place.
    if (draft.dateTimeIssued)
        doc.set(u"dateTimeIssued"_s, formatEtaDateTime(*draft.dateTimeIssued));
    // Unlike the optional texts after them, the activity code and internal id are written even
    // when nothing is left after trimming.
    doc.set(u"taxpayerActivityCode"_s, draft.activityCode.trimmed());
    doc.set(u"internalID"_s, draft.internalId.trimmed());
    putOptional(doc, u"purchaseOrderReference"_s, draft.purchaseOrderReference);
    putOptional(doc, u"purchaseOrderDescription"_s, draft.purchaseOrderDescription);
    putOptional(doc, u"salesOrderReference"_s, draft.salesOrderReference);
    putOptional(doc, u"salesOrderDescription"_s, draft.salesOrderDescription);
    putOptional(doc, u"proformaInvoiceNumber"_s, draft.proformaInvoiceNumber);

    // A note gets the key even when no reference remains, then with an empty array. For other
    // types, references held by the draft are not sent. Blank entries are dropped and the others
    // keep their order.
    if (isNoteType(draft.documentType)) {
        JsonArray references;
        for (const QString &reference : draft.references) {
            QString trimmed = reference.trimmed();
            if (!trimmed.isEmpty())
                references.emplace_back(std::move(trimmed));
        }
        doc.set(u"references"_s, std::move(references));
    }

    // Both tests are needed: a payment can be present with nothing filled in, and it would then be
    // sent as an empty object. The same holds for the delivery.
    if (draft.payment && !draft.payment->isEmpty())
        doc.set(u"payment"_s, payment(*draft.payment));
    if (draft.delivery && !draft.delivery->isEmpty())
        doc.set(u"delivery"_s, delivery(*draft.delivery));
    if (draft.serviceDeliveryDate)
        doc.set(u"serviceDeliveryDate"_s, formatEtaDate(*draft.serviceDeliveryDate));

    // Each draft line takes the first calculated line of its id; a line the calculation does not
    // know (a calculation of another draft) is left out.
    QHash<QString, qsizetype> calculatedById;
    calculatedById.reserve(calculation.lines.size());
    // Walks backwards because insert replaces the value of a key already present. With line ids a,
    // b, a, index 2 is stored for a first and index 0 then overwrites it, so the first line wins.
    for (qsizetype i = calculation.lines.size() - 1; i >= 0; --i)
        calculatedById.insert(calculation.lines[i].lineId, i);
    const bool isExport = isExportType(draft.documentType);
    JsonArray lines;
    lines.reserve(static_cast<std::size_t>(draft.lines.size()));
    // The lines go out in the draft's order, whatever the order in the calculation.
    for (const LineDraft &draftLine : draft.lines) {
        const auto found = calculatedById.constFind(draftLine.id);
        if (found != calculatedById.cend())
            lines.emplace_back(line(draftLine, calculation.lines[*found], isExport));
    }
    doc.set(u"invoiceLines"_s, std::move(lines));

    // The totals are copied as calculated, not summed again from the lines written above.
    doc.set(u"totalDiscountAmount"_s, calculation.totalDiscountAmount);
    doc.set(u"totalSalesAmount"_s, calculation.totalSalesAmount);
    doc.set(u"netAmount"_s, calculation.netAmount);
    JsonArray taxTotals;
    taxTotals.reserve(static_cast<std::size_t>(calculation.taxTotals.size()));
    for (const TaxTotal &total : calculation.taxTotals)
        taxTotals.emplace_back(JsonObject{{u"taxType"_s, total.taxType}, {u"amount"_s, total.amount}});
    doc.set(u"taxTotals"_s, std::move(taxTotals));
    doc.set(u"totalAmount"_s, calculation.totalAmount);
    doc.set(u"extraDiscountAmount"_s, calculation.extraDiscountAmount);
    doc.set(u"totalItemsDiscountAmount"_s, calculation.totalItemsDiscountAmount);

    // Signatures are added last, so the keys before them are the same in the signed and the
    // unsigned document.
    if (!signatures.isEmpty()) {
        JsonArray list;
        list.reserve(static_cast<std::size_t>(signatures.size()));
        for (const DocumentSignature &signature : signatures)
            list.emplace_back(
                JsonObject{{u"signatureType"_s, signature.signatureType}, {u"value"_s, signature.value}});
        doc.set(u"signatures"_s, std::move(list));
    }
    return doc;
}

// isIssuer decides two things: whether the address is sent without asking for content, and whether
// it begins with the branch. The type is written for both parties, while a blank id or name leaves
// its key out.
JsonObject EtaDocumentBuilder::party(const PartyDraft &party, bool isIssuer)
{
    JsonObject map;
    const AddressDraft &a = party.address;
    // The issuer's address is always sent; a receiver's only when it says more than branch and
    // country.
    if (isIssuer || a.hasContent()) {
        JsonObject address;
        address.reserve(11);
        if (isIssuer)
            address.set(u"branchID"_s, a.branchId.trimmed());
        // Once an address is sent, the country and the four fields after it are always present,
        // empty or not; only the later ones can be missing. The country is put in capitals, so "
        // eg " becomes "EG".
        address.set(u"country"_s, a.country.trimmed().toUpper());
        address.set(u"governate"_s, a.governate.trimmed());
        address.set(u"regionCity"_s, a.regionCity.trimmed());
        address.set(u"street"_s, a.street.trimmed());
        address.set(u"buildingNumber"_s, a.buildingNumber.trimmed());
        putOptional(address, u"postalCode"_s, a.postalCode);
        putOptional(address, u"floor"_s, a.floor);
        putOptional(address, u"room"_s, a.room);
        putOptional(address, u"landmark"_s, a.landmark);
        putOptional(address, u"additionalInformation"_s, a.additionalInformation);
        map.set(u"address"_s, std::move(address));
    }
    map.set(u"type"_s, code(party.type));
    putOptional(map, u"id"_s, party.id);
    putOptional(map, u"name"_s, party.name);
    return map;
}

// Both arguments must describe the same line; build sees to that with its lookup by id.
JsonObject EtaDocumentBuilder::line(const LineDraft &line, const CalculatedLine &calculated, bool isExport)
{
    JsonObject map;
    map.reserve(17);
    map.set(u"description"_s, line.description.trimmed());
    map.set(u"itemType"_s, code(line.itemType));
    map.set(u"itemCode"_s, line.itemCode.trimmed());
    map.set(u"unitType"_s, line.unitType.trimmed());
    // Taken from the calculation and not from the draft, where the quantity may be missing; the
    // calculator has already turned a missing one into 0, so there is a number to write.
    map.set(u"quantity"_s, calculated.quantity);
    putOptional(map, u"internalCode"_s, line.internalCode);
    map.set(u"salesTotal"_s, calculated.salesTotal);
    map.set(u"total"_s, calculated.total);
    map.set(u"valueDifference"_s, calculated.valueDifference);
    map.set(u"totalTaxableFees"_s, calculated.totalTaxableFees);
    map.set(u"netTotal"_s, calculated.netTotal);
    map.set(u"itemsDiscount"_s, calculated.itemsDiscount);

    // The same currency test as the calculator's, so the two foreign keys appear exactly when the
    // calculation holds them.
    JsonObject unitValue;
    unitValue.reserve(4);
    unitValue.set(u"currencySold"_s, normalizeCurrency(line.currencySold));
    unitValue.set(u"amountEGP"_s, calculated.amountEGP);
    if (isForeignCurrency(line.currencySold)) {
        // The calculator sets both values for a foreign currency, but they are optional in the
        // type, so each is tested before it is read.
        if (calculated.amountSold)
            unitValue.set(u"amountSold"_s, *calculated.amountSold);
        if (calculated.currencyExchangeRate)
            unitValue.set(u"currencyExchangeRate"_s, *calculated.currencyExchangeRate);
    }
    map.set(u"unitValue"_s, std::move(unitValue));
    // Written for every line, with zeros when there is no discount.
    map.set(u"discount"_s, JsonObject{{u"rate"_s, calculated.discountRate}, {u"amount"_s, calculated.discountAmount}});

    JsonArray taxes;
    taxes.reserve(static_cast<std::size_t>(calculated.taxes.size()));
    // The taxes keep the calculation's order. A fixed-amount tax shows rate 0 beside its amount,
    // because the calculator clears the rate.
    for (const CalculatedTax &tax : calculated.taxes) {
        JsonObject item;
        item.reserve(4);
        item.set(u"taxType"_s, tax.taxType);
        item.set(u"amount"_s, tax.amount);
        item.set(u"subType"_s, tax.subType);
        item.set(u"rate"_s, tax.rate);
        taxes.emplace_back(std::move(item));
    }
    map.set(u"taxableItems"_s, std::move(taxes));

    // Weights belong to export types only; on other types a weight left in the draft is not sent.
    if (isExport) {
        if (line.weightUnitType)
            map.set(u"weightUnitType"_s, line.weightUnitType->trimmed());
        if (line.weightQuantity)
            map.set(u"weightQuantity"_s, *line.weightQuantity);
    }
    return map;
}

JsonObject EtaDocumentBuilder::delivery(const DeliveryDraft &delivery)
{
    JsonObject map;
    putOptional(map, u"approach"_s, delivery.approach);
    putOptional(map, u"packaging"_s, delivery.packaging);
    // Sent as date and time, while the service delivery date in build is sent as a date alone.
    if (delivery.dateValidity)
        map.set(u"dateValidity"_s, formatEtaDateTime(*delivery.dateValidity));
    putOptional(map, u"exportPort"_s, delivery.exportPort);
    putOptional(map, u"countryOfOrigin"_s, delivery.countryOfOrigin);
    // Presence is tested, not the value, so a weight of 0 is still sent.
    if (delivery.grossWeight)
        map.set(u"grossWeight"_s, *delivery.grossWeight);
    if (delivery.netWeight)
        map.set(u"netWeight"_s, *delivery.netWeight);
    putOptional(map, u"terms"_s, delivery.terms);
    return map;
}

// Every key is optional, so a payment with nothing filled in would give an empty object; build
// checks for that before calling.
JsonObject EtaDocumentBuilder::payment(const PaymentDraft &payment)
{
    JsonObject map;
    putOptional(map, u"bankName"_s, payment.bankName);
    putOptional(map, u"bankAddress"_s, payment.bankAddress);
    putOptional(map, u"bankAccountNo"_s, payment.bankAccountNo);
    putOptional(map, u"bankAccountIBAN"_s, payment.bankAccountIban);
    putOptional(map, u"swiftCode"_s, payment.swiftCode);
    putOptional(map, u"terms"_s, payment.terms);
    return map;
}

// Each document is encoded on its own and joined, which gives the writer's text of the whole body
// without copying fifty documents into one map.
QByteArray EtaDocumentBuilder::encodeSubmission(const QList<JsonObject> &documents)
{
    QList<QByteArray> texts;
    texts.reserve(documents.size());
    for (const JsonObject &document : documents)
        texts.append(EtaJsonWriter::encode(document));
    return wrapSubmission(texts);
}

// Keeps the order of the texts; an empty list gives {"documents":[]}.
QByteArray EtaDocumentBuilder::wrapSubmission(const QList<QByteArray> &documentTexts)
{
    // 16 is the fixed frame, 14 characters before the texts and 2 after, and one is added per text
    // for its comma. Texts of 10 and 20 bytes reserve 16 + 11 + 21 = 48 for a body of 47, so
    // appending does not have to grow the buffer.
    qsizetype size = 16;
    for (const QByteArray &text : documentTexts)
        size += text.size() + 1;
    QByteArray body;
    body.reserve(size);
    body += "{\"documents\":[";
    for (qsizetype i = 0; i < documentTexts.size(); ++i) {
        if (i > 0)
            body += ',';
        // Copied byte for byte without a check, so each text must already be one complete JSON
        // object.
        body += documentTexts[i];
    }
    body += "]}";
    return body;
}

} // namespace ravlo
