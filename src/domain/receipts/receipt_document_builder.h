#pragma once

#include "core/json/json_value.h"
#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/code_tables.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_codes.h"
#include "domain/receipts/receipt_draft.h"
#include "domain/receipts/receipt_reader.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace ravlo {

// What the issuing transaction fixes before the document is built.
struct ReceiptIssue
{
    DateTime dateTimeIssued; // UTC, whole seconds
    QString receiptNumber;
    QString previousUUID;     // "" for the device's first receipt
    QString referenceOldUUID; // the receipt a correction replaces; "" otherwise

    friend bool operator==(const ReceiptIssue &, const ReceiptIssue &) = default;
};

// A finished receipt: `json` is the exact text that was hashed into `uuid`. It is stored and sent
// as it is and never written again.
struct IssuedReceiptDocument
{
    QString json;
    QString uuid; // 64 lower-case hexadecimal digits
    DateTime dateTimeIssued;
    QString totalAmount; // as the document spells "totalAmount"
    // As reading `json` back gives them; none: read them from `json`.
    std::optional<ReceiptFacts> facts;

    friend bool operator==(const IssuedReceiptDocument &, const IssuedReceiptDocument &) = default;
};

// Builds the authority's e-receipt document, version 1.2. The document's text is hashed into the
// receipt's UUID, so every key, its order, when it is left out and how each number is spelled are
// a wire format: amounts carry exactly five decimals, rates exactly two, both as raw JSON numbers.
// The builder validates nothing; the draft is validated and calculated before it gets here.
class ReceiptDocumentBuilder
{
public:
    explicit ReceiptDocumentBuilder(CodeTables codeTables, ReceiptTypeCodes typeCodes = {})
        : m_codeTables(std::move(codeTables)), m_typeCodes(std::move(typeCodes))
    {
    }

    // The document map with `uuid` in its header. Pure. A calculation that does not match the
    // draft (a line or a discount amount missing) throws std::logic_error.
    JsonObject build(const ReceiptDraft &draft, const CalculatedReceipt &calculated, const PosProfile &profile,
                     const ReceiptIssue &issue, const QString &uuid = {}) const;

    // Builds the document without a UUID, hashes its text, and writes it again with the UUID in
    // its header. Throws std::logic_error "Receipt hash does not validate" should the finished
    // text not check out, so that nothing is stored.
    IssuedReceiptDocument issue(const ReceiptDraft &draft, const CalculatedReceipt &calculated,
                                const PosProfile &profile, const ReceiptIssue &issue) const;

    // An amount as the document writes it: rounded half away from zero to five decimals and
    // spelled with exactly five ("12.50000"); absent is "0.00000", and never "-0.00000".
    static QString amountText(const std::optional<Decimal> &value);
    // A rate: two decimals ("14.00").
    static QString rateText(const std::optional<Decimal> &value);

private:
    JsonObject header(const ReceiptDraft &draft, const ReceiptIssue &issue, const QString &uuid) const;

    CodeTables m_codeTables;
    ReceiptTypeCodes m_typeCodes;
};

// The verification link printed as a QR code: the portal address without trailing slashes,
// "/receipts/search/", the UUID, "/share/", the issue time, "#Total:", the total exactly as the
// receipt writes it, ",IssuerRIN:" and the RIN.
QString receiptQrContent(const DateTime &dateTimeIssued, const QString &issuerRin, const QUrl &portalBaseUrl,
                         const QString &total, const QString &uuid);

} // namespace ravlo
