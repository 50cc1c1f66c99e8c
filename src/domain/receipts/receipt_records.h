#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/receipts/receipt_codes.h"
#include "domain/receipts/receipt_draft.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <utility>

// The small results that the receipt engine hands between its pieces and to the screens.

namespace ravlo {

// The outcome of one sending pass, or of one part of it.
struct ReceiptSubmitReport
{
    std::int64_t accepted = 0;
    std::int64_t rejected = 0;
    std::int64_t unknown = 0; // sends that ended without a known outcome
    QStringList missingCredentials; // serials of devices without a profile or complete credentials
    std::exception_ptr failure; // what ended the pass or part; null when it went through

    // Counts added, lists joined in order, and the first failure kept. The empty report is neutral.
    friend ReceiptSubmitReport operator+(const ReceiptSubmitReport &a, const ReceiptSubmitReport &b);
    friend bool operator==(const ReceiptSubmitReport &, const ReceiptSubmitReport &) = default;
};

// What may still be returned under one item code of a sale.
struct ReturnableLine
{
    Decimal price;       // unit price of the sale's (last) line with this code
    Decimal maxQuantity; // never below 0

    friend bool operator==(const ReturnableLine &, const ReturnableLine &) = default;
};

// What of a stored sale can still be returned.
struct ReturnableSale
{
    ReceiptType type = ReceiptType::sale;
    DateTime dateTimeIssued;
    // Keyed by item code trimmed and upper-cased, one entry per code, in the order of the code's
    // first line in the sale.
    QList<std::pair<QString, ReturnableLine>> lines;

    // The entry under exactly that key; nullptr without one.
    const ReturnableLine *line(const QString &key) const;

    friend bool operator==(const ReturnableSale &, const ReturnableSale &) = default;
};

// The outcome of importing receipt files.
struct ReceiptImportReport
{
    std::int64_t added = 0;
    std::int64_t already = 0;    // stored before
    QStringList badUuid;         // receipt numbers whose UUID did not verify or that had no issue time
    QStringList unknownPos;      // serials without a profile, each once, in the order first met
    QStringList otherSeller;     // receipt numbers of receipts whose seller is not the device's taxpayer

    // Adds the serial unless it is there already.
    void addUnknownPos(const QString &serial);

    friend bool operator==(const ReceiptImportReport &, const ReceiptImportReport &) = default;
};

// A stored receipt draft.
struct SavedReceiptDraft
{
    ReceiptDraft draft; // its id is the row's id
    QString totalAmount; // the calculated total as decimal text
    QString currency;
    DateTime createdAt; // first save
    DateTime updatedAt; // last save

    friend bool operator==(const SavedReceiptDraft &, const SavedReceiptDraft &) = default;
};

} // namespace ravlo
