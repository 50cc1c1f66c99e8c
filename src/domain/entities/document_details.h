#pragma once

#include "core/errors/eta_error_info.h"
#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/document_summary.h"
#include "domain/entities/document_type.h"
#include "domain/entities/domain_enums.h"
#include "domain/entities/invoice_draft.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// The full detail of one authority document: its summary, the authority's validation outcome and
// the document's own content as the authority keeps it. Built from the authority's answers.

namespace ravlo {

struct AddressSnapshot
{
    std::optional<QString> branchId;
    std::optional<QString> country;
    std::optional<QString> governate;
    std::optional<QString> regionCity;
    std::optional<QString> street;
    std::optional<QString> buildingNumber;
    std::optional<QString> postalCode;
    std::optional<QString> floor;
    std::optional<QString> room;
    std::optional<QString> landmark;
    std::optional<QString> additionalInformation;

    // The trimmed building number and street as one text; the number is not repeated when the
    // street already begins with it.
    QString streetLine() const;
    // The street line, region or city, governorate and country joined with ", ", blank parts left out.
    QString singleLine() const;

    friend bool operator==(const AddressSnapshot &, const AddressSnapshot &) = default;
};

struct PartySnapshot
{
    std::optional<PartyType> type;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<AddressSnapshot> address;

    friend bool operator==(const PartySnapshot &, const PartySnapshot &) = default;
};

struct TaxItemSnapshot
{
    QString taxType; // empty when missing
    QString subType; // empty when missing
    Decimal rate;    // 0 when missing
    Decimal amount;  // 0 when missing

    friend bool operator==(const TaxItemSnapshot &, const TaxItemSnapshot &) = default;
};

struct LineSnapshot
{
    QString description; // the four texts are empty when missing
    QString itemType;    // the item type code as the document gives it
    QString itemCode;
    QString unitType;
    std::optional<QString> internalCode;
    Decimal quantity;
    QString currencySold = QStringLiteral("EGP");
    Decimal amountEGP;
    std::optional<Decimal> amountSold;
    std::optional<Decimal> currencyExchangeRate;
    std::optional<Decimal> discountRate;
    std::optional<Decimal> discountAmount;
    Decimal netTotal;
    std::optional<Decimal> itemsDiscount;
    std::optional<Decimal> valueDifference;
    QList<TaxItemSnapshot> taxes;
    Decimal total;
    std::optional<QString> weightUnitType;
    std::optional<Decimal> weightQuantity;

    friend bool operator==(const LineSnapshot &, const LineSnapshot &) = default;
};

// Tax type code to amount, in the order in which the document first names each code.
class TaxTotals
{
public:
    using Entry = std::pair<QString, Decimal>;

    // A code already present keeps its place and takes the new amount.
    void set(const QString &taxType, const Decimal &amount);
    std::optional<Decimal> value(QStringView taxType) const;
    const QList<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    friend bool operator==(const TaxTotals &, const TaxTotals &) = default;

private:
    QList<Entry> m_entries;
};

// The document's own JSON as the authority keeps it.
struct DocumentContent
{
    std::optional<DocumentTypeCode> documentType;
    std::optional<QString> documentTypeVersion;
    std::optional<DateTime> dateTimeIssued;
    std::optional<QString> taxpayerActivityCode;
    std::optional<QString> internalId;
    PartySnapshot issuer;   // the empty snapshot when the document has none
    PartySnapshot receiver; // the same
    QStringList references; // UUIDs of referenced documents
    QList<LineSnapshot> lines;
    TaxTotals taxTotals;
    std::optional<Decimal> totalSalesAmount;
    std::optional<Decimal> totalDiscountAmount;
    std::optional<Decimal> netAmount;
    std::optional<Decimal> extraDiscountAmount;
    std::optional<Decimal> totalItemsDiscountAmount;
    std::optional<Decimal> totalAmount;
    std::optional<QString> purchaseOrderReference;
    std::optional<QString> purchaseOrderDescription;
    std::optional<QString> salesOrderReference;
    std::optional<QString> salesOrderDescription;
    std::optional<QString> proformaInvoiceNumber;
    std::optional<PaymentDraft> payment;   // absent when the document has none or only blanks
    std::optional<DeliveryDraft> delivery; // the same
    std::optional<QString> serviceDeliveryDate; // as the document writes it
    QString prettyJson; // the document's JSON, indented for display

    friend bool operator==(const DocumentContent &, const DocumentContent &) = default;
};

struct ValidationStepResult
{
    QString name = QStringLiteral("Validation step");
    ValidationStatus status = ValidationStatus::unknown;
    std::optional<EtaErrorInfo> error;

    friend bool operator==(const ValidationStepResult &, const ValidationStepResult &) = default;
};

struct ValidationResults
{
    ValidationStatus status = ValidationStatus::unknown;
    QList<ValidationStepResult> steps; // in the authority's order

    friend bool operator==(const ValidationResults &, const ValidationResults &) = default;
};

struct DocumentDetails
{
    DocumentSummary summary;
    std::optional<DocumentContent> content; // absent when the document's JSON was missing or unreadable
    std::optional<ValidationResults> validation;
    std::optional<QString> transformationStatus;
    // Set only on details read back from the local cache: when they were stored.
    std::optional<DateTime> cachedAt;

    friend bool operator==(const DocumentDetails &, const DocumentDetails &) = default;
};

} // namespace ravlo
