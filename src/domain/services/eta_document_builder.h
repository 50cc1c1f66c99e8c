#pragma once

#include "core/json/json_value.h"
#include "domain/entities/calculated_invoice.h"
#include "domain/entities/invoice_draft.h"
#include "domain/services/document_signer.h"

#include <QByteArray>
#include <QList>

namespace ravlo {

// Turns a draft and its calculation into the authority's invoice document: an insertion-ordered
// map whose key order is part of the format (the JSON text and the signed canonical text follow
// it). Texts are trimmed, blank optional texts and absent values leave their key out, amounts are
// the calculation's exact decimals. Stateless; validates nothing and never fails.
class EtaDocumentBuilder
{
public:
    // An empty signature list builds the same document as none.
    static JsonObject build(const InvoiceDraft &draft, const CalculatedInvoice &calculation,
                            const QList<DocumentSignature> &signatures = {});

    // The body of one submission, {"documents":[...]}, as compact UTF-8 JSON.
    static QByteArray encodeSubmission(const QList<JsonObject> &documents);
    // The same body around documents already written by EtaJsonWriter, so that a document
    // measured or signed before is sent without being encoded again.
    static QByteArray wrapSubmission(const QList<QByteArray> &documentTexts);

private:
    static JsonObject party(const PartyDraft &party, bool isIssuer);
    static JsonObject line(const LineDraft &line, const CalculatedLine &calculated, bool isExport);
    static JsonObject delivery(const DeliveryDraft &delivery);
    static JsonObject payment(const PaymentDraft &payment);
};

} // namespace ravlo
