#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/document_type.h"
#include "domain/entities/domain_enums.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>

// An invoice-family document as the user types it, before any amount is calculated. Stored and
// synced as JSON exactly as written here, so the key names and their order are a file format.
//
// Reading (fromJson) is strict: a wrong JSON type, an unreadable decimal or date-time, an unknown
// enumeration name or a missing required field throws JsonFormatError naming the field (its whole
// path for nested values, "lines[1].taxes[0].subType"). A missing key and a null are alike: a
// field with a default takes it, an optional field stays absent. Unknown keys are ignored.
// Writing (toJson) writes every field in declaration order, optional ones only when present;
// decimals as strings in plain form, date-times as ISO 8601 with milliseconds ("Z" only for UTC).

namespace ravlo {

struct AddressDraft
{
    QString branchId;
    QString country = QStringLiteral("EG");
    QString governate;
    QString regionCity;
    QString street;
    QString buildingNumber;
    QString postalCode;
    QString floor;
    QString room;
    QString landmark;
    QString additionalInformation;

    // True when any part other than the branch id and the country holds more than blanks.
    bool hasContent() const;

    static AddressDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const AddressDraft &, const AddressDraft &) = default;
};

struct PartyDraft
{
    PartyType type = PartyType::business;
    QString id; // registration number, national id or foreign id
    QString name;
    AddressDraft address;

    static PartyDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const PartyDraft &, const PartyDraft &) = default;
};

struct TaxDraft
{
    QString taxType; // "T1"
    QString subType;
    std::optional<Decimal> rate;   // a percentage
    std::optional<Decimal> amount; // for taxes charged as a fixed amount

    static TaxDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const TaxDraft &, const TaxDraft &) = default;
};

struct LineDraft
{
    QString id; // local: ties the line to its calculated line and to issue paths
    QString description;
    ItemType itemType = ItemType::egs;
    QString itemCode;
    QString internalCode;
    QString unitType = QStringLiteral("EA");
    std::optional<Decimal> quantity;
    QString currencySold = QStringLiteral("EGP");
    std::optional<Decimal> unitPrice;
    std::optional<Decimal> exchangeRate;
    std::optional<Decimal> discountRate;
    std::optional<Decimal> discountAmount;
    std::optional<Decimal> itemsDiscount;
    std::optional<Decimal> valueDifference;
    QList<TaxDraft> taxes;
    std::optional<QString> weightUnitType;
    std::optional<Decimal> weightQuantity;

    static LineDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const LineDraft &, const LineDraft &) = default;
};

struct DeliveryDraft
{
    QString approach;
    QString packaging;
    std::optional<DateTime> dateValidity;
    QString exportPort;
    QString countryOfOrigin;
    std::optional<Decimal> grossWeight;
    std::optional<Decimal> netWeight;
    QString terms;

    // True when every text is blank and no date or weight is given.
    bool isEmpty() const;

    static DeliveryDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const DeliveryDraft &, const DeliveryDraft &) = default;
};

struct PaymentDraft
{
    QString bankName;
    QString bankAddress;
    QString bankAccountNo;
    QString bankAccountIban;
    QString swiftCode;
    QString terms;

    // True when all six texts are blank.
    bool isEmpty() const;

    static PaymentDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const PaymentDraft &, const PaymentDraft &) = default;
};

struct InvoiceDraft
{
    QString id;
    DocumentTypeCode documentType = DocumentTypeCode::invoice;
    QString documentVersion = QStringLiteral("0.9");
    QString internalId;
    std::optional<DateTime> dateTimeIssued;
    QString activityCode;
    PartyDraft issuer;
    PartyDraft receiver;
    QStringList references; // UUIDs of the documents a note refers to
    QString purchaseOrderReference;
    QString purchaseOrderDescription;
    QString salesOrderReference;
    QString salesOrderDescription;
    QString proformaInvoiceNumber;
    std::optional<PaymentDraft> payment;
    std::optional<DeliveryDraft> delivery;
    std::optional<DateTime> serviceDeliveryDate;
    QList<LineDraft> lines;
    std::optional<Decimal> extraDiscountAmount;

    // The first line with exactly this id.
    std::optional<LineDraft> lineById(QStringView lineId) const;
    // The first line's currency in upper case; "EGP" without lines.
    QString soldCurrency() const;

    static InvoiceDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const InvoiceDraft &, const InvoiceDraft &) = default;
};

} // namespace ravlo

#define RAVLO_DECLARE_DRAFT_HASH(Type)                                                                            \
    template<>                                                                                                    \
    struct std::hash<ravlo::Type>                                                                                 \
    {                                                                                                             \
        std::size_t operator()(const ravlo::Type &value) const noexcept;                                          \
    };

RAVLO_DECLARE_DRAFT_HASH(AddressDraft)
RAVLO_DECLARE_DRAFT_HASH(PartyDraft)
RAVLO_DECLARE_DRAFT_HASH(TaxDraft)
RAVLO_DECLARE_DRAFT_HASH(LineDraft)
RAVLO_DECLARE_DRAFT_HASH(DeliveryDraft)
RAVLO_DECLARE_DRAFT_HASH(PaymentDraft)
RAVLO_DECLARE_DRAFT_HASH(InvoiceDraft)

#undef RAVLO_DECLARE_DRAFT_HASH
