#pragma once

#include "core/json/json_reader.h"
#include "core/json/raw_json_parser.h"
#include "core/utils/date_time.h"
#include "domain/receipts/receipt_draft.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo {

// One receipt read back from its JSON text, with the header facts that are stored beside it.
// Texts are as written (not trimmed); a number or true/false gives its text.
struct ParsedReceipt
{
    QString json; // the text as given, unchanged
    QString uuid;
    QString previousUuid;
    QString referenceUuid;
    QString referenceOldUuid;
    QString receiptNumber;
    std::optional<DateTime> dateTimeIssued; // none when missing or unreadable
    QString typeCode;                       // as written, also when unknown
    QString posSerial;
    QString sellerRin; // the seller's registration number as written
    QString currency = QStringLiteral("EGP");
    QString totalAmount = QStringLiteral("0"); // as written
    QString buyerName;
    ReceiptDraft draft;

    friend bool operator==(const ParsedReceipt &, const ParsedReceipt &) = default;
};

// The header facts that are stored beside a receipt's text, as parse reads them.
struct ReceiptFacts
{
    QString previousUuid;
    QString referenceUuid;
    QString referenceOldUuid;
    QString receiptNumber;
    QString typeCode;
    QString currency = QStringLiteral("EGP");
    QString buyerName;
    PaymentMethod paymentMethod = PaymentMethod::cash;

    static ReceiptFacts of(const ParsedReceipt &parsed);

    friend bool operator==(const ReceiptFacts &, const ReceiptFacts &) = default;
};

// Reads receipts in the authority's e-receipt JSON, whichever program wrote them. Every failure is
// a RawJsonFormatError; nothing else throws.
class ReceiptReader
{
public:
    // The receipts of a file: a JSON array of receipts, an object whose "receipts" member (any
    // letter case) is such an array, or one receipt object. Each receipt is cut out of the text
    // exactly as it stands, since its UUID is checked against those characters. Only what is
    // needed to find the receipts is checked; the rest is left to parse.
    static QStringList splitReceipts(const QString &text);

    // One receipt as an editable draft plus its header facts. Members that are missing, of the
    // wrong kind or carry an unknown code take their defaults; only text that is not a JSON object
    // fails. The computed amounts are not read: a draft is recalculated when used.
    static ParsedReceipt parse(const QString &json);
    // The same reading through the JsonReader of read(): slower, and kept as the reference that
    // parse is checked against.
    static ParsedReceipt parseThroughReader(const QString &json);

    // The facts parse would read from the text of `receipt`, read from the tree itself: for a
    // document still held as built, which need not be parsed back.
    static ReceiptFacts facts(const JsonObject &receipt);

    // A reader over the receipt's object with every number held as its text as written, so that
    // decimals come back exact. Throws "A receipt must be a JSON object" (position -1) or the raw
    // parser's format errors.
    static JsonReader read(const QString &json);
};

} // namespace ravlo
