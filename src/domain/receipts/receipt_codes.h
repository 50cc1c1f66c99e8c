#pragma once

#include "core/utils/enum_names.h"

#include <QString>
#include <QStringView>

#include <map>
#include <optional>

// The authority's e-receipt code lists. Every enumeration is stored by its value name in the
// system's own JSON (drafts, POS profiles) and written to receipt documents by its code; the two
// must not be mixed up. Declaration order is part of the stored meaning: never reorder.

namespace ravlo {

// How an industry treats one of the optional receipt fields.
enum class FieldRule { none, optional, required };

enum class ReceiptIndustry {
    general,
    coffeeRestaurant,
    generalServices,
    retail,
    transportation,
    banking,
    education,
    entertainment,
    professional,
    shipping,
    utility,
};

enum class ReceiptType {
    sale,
    saleReturn,
    returnWithoutReference,
    coffeeRestaurant,
    coffeeRestaurantReturn,
    generalServices,
    generalServicesReturn,
    retail,
    retailReturn,
    transportation,
    transportationReturn,
    banking,
    bankingReturn,
    education,
    educationReturn,
    entertainment,
    entertainmentReturn,
    professional,
    professionalReturn,
    shipping,
    shippingReturn,
    utility,
    utilityReturn,
};

enum class PaymentMethod {
    cash,
    visa,
    cashWithContractor,
    visaWithContractor,
    vouchers,
    promotion,
    giftCard,
    points,
    others,
};

enum class DeliveryMode { fromCompany, transportByOthers, transportedByCompany };

// Why a return has no reference to an earlier sale.
enum class ReturnReason { international, beforeAdoption };

template<>
struct EnumNames<FieldRule>
{
    static constexpr std::u16string_view typeName = u"FieldRule";
    static constexpr std::array<std::u16string_view, 3> values = {u"none", u"optional", u"required"};
};

template<>
struct EnumNames<ReceiptIndustry>
{
    static constexpr std::u16string_view typeName = u"ReceiptIndustry";
    static constexpr std::array<std::u16string_view, 11> values = {
        u"general",   u"coffeeRestaurant", u"generalServices", u"retail",       u"transportation", u"banking",
        u"education", u"entertainment",    u"professional",    u"shipping",     u"utility"};
};

template<>
struct EnumNames<ReceiptType>
{
    static constexpr std::u16string_view typeName = u"ReceiptType";
    static constexpr std::array<std::u16string_view, 23> values = {
        u"sale",
        u"saleReturn",
        u"returnWithoutReference",
        u"coffeeRestaurant",
        u"coffeeRestaurantReturn",
        u"generalServices",
        u"generalServicesReturn",
        u"retail",
        u"retailReturn",
        u"transportation",
        u"transportationReturn",
        u"banking",
        u"bankingReturn",
        u"education",
        u"educationReturn",
        u"entertainment",
        u"entertainmentReturn",
        u"professional",
        u"professionalReturn",
        u"shipping",
        u"shippingReturn",
        u"utility",
        u"utilityReturn",
    };
    static constexpr std::array<std::u16string_view, 23> codes = {
        u"S",  u"R",  u"RWR", u"SC", u"RC", u"SS", u"RS", u"SR", u"RR", u"ST", u"RT", u"SB",
        u"RB", u"SE", u"RE",  u"SN", u"RN", u"SP", u"RP", u"SH", u"RH", u"SU", u"RU"};
};

template<>
struct EnumNames<PaymentMethod>
{
    static constexpr std::u16string_view typeName = u"PaymentMethod";
    static constexpr std::array<std::u16string_view, 9> values = {
        u"cash",      u"visa",     u"cashWithContractor", u"visaWithContractor", u"vouchers",
        u"promotion", u"giftCard", u"points",             u"others"};
    static constexpr std::array<std::u16string_view, 9> codes = {u"C",  u"V",  u"CC", u"VC", u"VO",
                                                                 u"PR", u"GC", u"P",  u"O"};
};

template<>
struct EnumNames<DeliveryMode>
{
    static constexpr std::u16string_view typeName = u"DeliveryMode";
    static constexpr std::array<std::u16string_view, 3> values = {u"fromCompany", u"transportByOthers",
                                                                  u"transportedByCompany"};
    static constexpr std::array<std::u16string_view, 3> codes = {u"FC", u"TO", u"TC"};
};

template<>
struct EnumNames<ReturnReason>
{
    static constexpr std::u16string_view typeName = u"ReturnReason";
    static constexpr std::array<std::u16string_view, 2> values = {u"international", u"beforeAdoption"};
    static constexpr std::array<std::u16string_view, 2> codes = {u"I", u"B"};
};

// ---- industries

// The codes of the industry's sale and return types ("SC", "RC").
QString saleCode(ReceiptIndustry industry);
QString returnCode(ReceiptIndustry industry);

// Which optional receipt fields the industry uses.
FieldRule orderNameCodeRule(ReceiptIndustry industry);
FieldRule deliveryModeRule(ReceiptIndustry industry);
FieldRule weightsRule(ReceiptIndustry industry);
FieldRule syndicateLicenseRule(ReceiptIndustry industry);
FieldRule contractorRule(ReceiptIndustry industry);
FieldRule paymentNumberRule(ReceiptIndustry industry);

// The industry's sale type, and its return type (for general: saleReturn, never the return
// without reference).
ReceiptType saleType(ReceiptIndustry industry);
ReceiptType returnType(ReceiptIndustry industry);

// ---- receipt types (the code is code(type))

ReceiptIndustry industry(ReceiptType type);
bool isReturn(ReceiptType type);
bool withoutReference(ReceiptType type);
// The sale type of the type's industry: what the sale referred to by a return must be.
ReceiptType saleType(ReceiptType type);

// ---- payment methods

bool withContractor(PaymentMethod method);

// ---- reading codes back: the text is trimmed and upper-cased; a null, empty or unknown text
// gives none.

std::optional<ReceiptType> tryParseReceiptType(QStringView text);
std::optional<PaymentMethod> tryParsePaymentMethod(QStringView text);
std::optional<DeliveryMode> tryParseDeliveryMode(QStringView text);
std::optional<ReturnReason> tryParseReturnReason(QStringView text);

// The code written for each receipt type; a type in `overrides` is written with that code.
struct ReceiptTypeCodes
{
    std::map<ReceiptType, QString> overrides;

    QString of(ReceiptType type) const;

    friend bool operator==(const ReceiptTypeCodes &, const ReceiptTypeCodes &) = default;
};

} // namespace ravlo
