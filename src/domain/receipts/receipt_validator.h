#pragma once

#include "core/errors/validation_issue.h"
#include "core/utils/clock.h"
#include "core/utils/date_time.h"
#include "domain/entities/code_tables.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_draft.h"
#include "domain/receipts/receipt_records.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace ravlo {

// The inputs of one receipt validation besides the draft and its amounts.
struct ReceiptValidationContext
{
    CodeTables codeTables; // implicitly shared: copying is cheap
    PosProfile pos;        // the issuing device
    DateTime now;
    // For a return with reference: what of the referenced stored sale can still be returned;
    // absent when the caller has no stored sale to compare with.
    std::optional<ReturnableSale> originalSale = {};

    // A context at the clock's current time.
    static ReceiptValidationContext at(CodeTables codeTables, PosProfile pos, const Clock &clock,
                                       std::optional<ReturnableSale> originalSale = std::nullopt)
    {
        return ReceiptValidationContext{std::move(codeTables), std::move(pos), clock.now(), std::move(originalSale)};
    }
};

// Checks a receipt draft against the authority's rules before it is issued. Never throws, changes
// nothing and does not stop at the first finding: every problem is an issue of severity error (a
// receipt has no warnings), in the order the checks are made. Paths name lines by their id
// ("lines.7f3a.quantity") and list elements by position ("extraDiscounts.1.amount").
class ReceiptValidator
{
public:
    // The buyer of a receipt from this value (in EGP) on must give an ID and a name.
    static constexpr int kBuyerIdThreshold = 150000;
    static constexpr int kMaxLines = 300;
    // Whole days after the sale within which it can be returned.
    static constexpr int kReturnDays = 540;

    static QList<ValidationIssue> validate(const ReceiptDraft &draft, const CalculatedReceipt &calculation,
                                           const ReceiptValidationContext &context);

    // Whether the receipt's total in EGP reaches kBuyerIdThreshold, from which a person buying
    // must give an ID and a name.
    static bool atBuyerIdThreshold(const ReceiptDraft &draft, const CalculatedReceipt &calculation);

    // An Egyptian national ID (already trimmed): 14 digits, the first 2 (born in the 1900s) or 3
    // (2000s), then a birth date that exists in the calendar, then a governorate other than "00".
    static bool isValidNationalId(QStringView id);
};

} // namespace ravlo
