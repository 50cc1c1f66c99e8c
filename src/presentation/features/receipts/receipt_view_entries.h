#pragma once

#include "domain/receipts/local_receipt.h"
#include "domain/receipts/receipt_api_models.h"
#include "presentation/app/container/kinds.h"
#include "presentation/features/receipts/receipt_pdf.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace ravlo {

struct RootEntries;
struct DataEntries;
struct ReceiptEntries;

// One receipt PDF: the JSON text exactly as given, on one paper.
struct ReceiptPdfKey
{
    QString json;
    ReceiptPaper paper = ReceiptPaper::roll80;
    friend bool operator==(const ReceiptPdfKey &, const ReceiptPdfKey &) = default;
};
inline size_t qHash(const ReceiptPdfKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.json, int(key.paper));
}

// A UUID as looked up: trimmed and lower-cased; none when it is not 64 hexadecimal characters.
std::optional<QString> lookupUuid(const QString &uuid);

// What the receipt details and the print screen read.
struct ReceiptViewEntries
{
    ReceiptViewEntries(RootEntries &root, DataEntries &data, ReceiptEntries &receipts);

    // The PDF of a receipt on a paper, in the interface language; built again when the language,
    // the code tables or the receipt environment change, and released once no screen watches it
    // (a build still running then is dropped with it).
    Family<Entry<AsyncValue<QByteArray>>, ReceiptPdfKey> receiptPdfProvider;
    // A stored receipt by UUID: from the newest 500 when it is among them, else read from the
    // database; read again whenever the stored receipts change. None when no row has it.
    Family<Entry<AsyncValue<std::optional<LocalReceipt>>>, QString> storedReceiptProvider;
    // A receipt as the authority keeps it; a UUID that cannot be one fails as not found, unsent.
    Family<Entry<AsyncValue<EtaReceiptDetails>>, QString> etaReceiptDetailsProvider;
};

} // namespace ravlo
