#pragma once

#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/domain_enums.h"
#include "domain/entities/invoice_draft.h"
#include "domain/receipts/receipt_codes.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>

// A receipt as the editors and the till hold it, before anything is calculated. The JSON written
// here is stored (saved drafts) and synced, so the key names and their order are a file format.
//
// Reading (fromJson) is strict: a wrong JSON type, a decimal that is not a decimal string, an
// unknown enumeration name or a missing id throws JsonFormatError naming the field by its whole
// path ("lines[1].taxes[0].rate"). A missing key and a null are alike: the field takes its
// default. Unknown keys are ignored. Writing (toJson) writes every field in declaration order,
// optional ones only when present; decimals as strings in plain form, enumerations by name.

namespace ravlo {

struct ReceiptBuyerDraft
{
    PartyType type = PartyType::person;
    QString id; // national id, registration number or other, by type
    QString name;
    QString mobileNumber;
    QString paymentNumber; // a payment reference such as a utility account number

    static ReceiptBuyerDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const ReceiptBuyerDraft &, const ReceiptBuyerDraft &) = default;
};

struct ReceiptDiscountDraft
{
    QString description;
    std::optional<Decimal> rate;   // a percentage
    std::optional<Decimal> amount; // in the receipt's currency

    // A positive rate wins over the amount; otherwise the amount (0 when absent) is the discount.
    bool byRate() const;

    static ReceiptDiscountDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const ReceiptDiscountDraft &, const ReceiptDiscountDraft &) = default;
};

struct ContractorDraft
{
    QString name;
    std::optional<Decimal> amount;
    std::optional<Decimal> rate;

    static ContractorDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const ContractorDraft &, const ContractorDraft &) = default;
};

struct BeneficiaryDraft
{
    std::optional<Decimal> amount;
    std::optional<Decimal> rate;

    static BeneficiaryDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const BeneficiaryDraft &, const BeneficiaryDraft &) = default;
};

struct ReceiptLineDraft
{
    QString id; // unique among the draft's lines; issue paths name lines by it
    std::optional<QString> productId; // catalogue origin; never part of the receipt document
    std::optional<QString> variantId;
    QString internalCode;
    QString description;
    ItemType itemType = ItemType::egs;
    QString itemCode;
    QString unitType = QStringLiteral("EA");
    std::optional<Decimal> quantity;
    std::optional<Decimal> unitPrice; // in the receipt's currency
    QList<ReceiptDiscountDraft> commercialDiscounts; // on the total sale
    QList<ReceiptDiscountDraft> itemDiscounts;       // on the net sale
    std::optional<ReceiptDiscountDraft> additionalCommercialDiscount; // applied after the list
    std::optional<ReceiptDiscountDraft> additionalItemDiscount;       // applied after the list
    std::optional<Decimal> valueDifference;
    QList<TaxDraft> taxes;

    static ReceiptLineDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const ReceiptLineDraft &, const ReceiptLineDraft &) = default;
};

struct ReceiptDraft
{
    QString id; // key of the saved draft
    ReceiptType type = ReceiptType::sale;
    QString currency = QStringLiteral("EGP"); // as typed; see currencyCode()
    std::optional<Decimal> exchangeRate;      // EGP per unit of the currency
    QString orderNameCode;
    std::optional<DeliveryMode> deliveryMode;
    std::optional<Decimal> grossWeight;
    std::optional<Decimal> netWeight;
    QString referenceUuid; // the sale a return refers to
    std::optional<ReturnReason> returnReason;
    std::optional<DateTime> salesIssuedDateTime; // when goods returned without reference were sold
    ReceiptBuyerDraft buyer;
    QList<ReceiptLineDraft> lines;
    QList<ReceiptDiscountDraft> extraDiscounts;
    PaymentMethod paymentMethod = PaymentMethod::cash;
    std::optional<ContractorDraft> contractor;
    std::optional<BeneficiaryDraft> beneficiary;

    // The currency trimmed and upper-cased: the one form the calculator, the validator and the
    // document read, so " egp" is the Egyptian pound everywhere.
    QString currencyCode() const;

    static ReceiptDraft fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const ReceiptDraft &, const ReceiptDraft &) = default;
};

} // namespace ravlo

#define RAVLO_DECLARE_RECEIPT_DRAFT_HASH(Type)                                                                    \
    template<>                                                                                                    \
    struct std::hash<ravlo::Type>                                                                                 \
    {                                                                                                             \
        std::size_t operator()(const ravlo::Type &value) const noexcept;                                          \
    };

RAVLO_DECLARE_RECEIPT_DRAFT_HASH(ReceiptBuyerDraft)
RAVLO_DECLARE_RECEIPT_DRAFT_HASH(ReceiptDiscountDraft)
RAVLO_DECLARE_RECEIPT_DRAFT_HASH(ContractorDraft)
RAVLO_DECLARE_RECEIPT_DRAFT_HASH(BeneficiaryDraft)
RAVLO_DECLARE_RECEIPT_DRAFT_HASH(ReceiptLineDraft)
RAVLO_DECLARE_RECEIPT_DRAFT_HASH(ReceiptDraft)

#undef RAVLO_DECLARE_RECEIPT_DRAFT_HASH
