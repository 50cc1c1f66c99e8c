/*
 * Answers every question about receipt industries and types from two constant tables, each indexed
 * directly by the enum's value. The industry table holds the sale and return codes and the field
 * rules, and the type table links a type to its industry and return flags. Going from an industry
 * to a type passes through the code: its row gives the text, which is looked up in the type code
 * list. Parsing a code searches the same kind of list. Nothing here is mutable, so calls can come
 * in any order.
 */
#include "domain/receipts/receipt_codes.h"

#include <cstddef>

namespace ravlo {

namespace {

constexpr FieldRule n = FieldRule::none;
constexpr FieldRule o = FieldRule::optional;
constexpr FieldRule r = FieldRule::required;

// Rows are filled by position, and six of the fields share one type. Reordering the fields without
// reordering the table columns would still compile but give industries the wrong rules.
struct IndustryRow
{
    std::u16string_view saleCode;
    std::u16string_view returnCode;
    FieldRule orderNameCode;
    FieldRule deliveryMode;
    FieldRule weights;
    FieldRule syndicateLicense;
    FieldRule contractor;
    FieldRule paymentNumber;
};

// In the order of ReceiptIndustry.
constexpr std::array<IndustryRow, 11> kIndustries = {{
    {u"S", u"R", o, o, o, o, o, o},   // general
    {u"SC", u"RC", o, r, n, n, n, o}, // coffeeRestaurant
    {u"SS", u"RS", n, n, n, n, n, o}, // generalServices
    {u"SR", u"RR", n, r, n, n, n, o}, // retail
    {u"ST", u"RT", n, n, n, n, n, o}, // transportation
    {u"SB", u"RB", n, n, n, n, n, o}, // banking
    {u"SE", u"RE", n, n, n, n, n, o}, // education
    {u"SN", u"RN", n, o, n, n, n, o}, // entertainment
    {u"SP", u"RP", n, n, n, r, o, o}, // professional
    {u"SH", u"RH", o, n, o, n, n, o}, // shipping
    {u"SU", u"RU", n, o, n, n, n, r}, // utility
}};
// Compares only the number of rows. Two swapped rows would pass, so a new industry must go in the
// same position here, in the enum and in its names.
static_assert(kIndustries.size() == EnumNames<ReceiptIndustry>::values.size());

// Both flags are plain bools filled by position. A type without a reference is also marked as a
// return.
struct TypeRow
{
    ReceiptIndustry industry;
    bool isReturn;
    bool withoutReference;
};

using I = ReceiptIndustry;

// In the order of ReceiptType; the codes live in EnumNames<ReceiptType>::codes.
constexpr std::array<TypeRow, 23> kTypes = {{
    {I::general, false, false},
    {I::general, true, false},
    {I::general, true, true},
    {I::coffeeRestaurant, false, false},
    {I::coffeeRestaurant, true, false},
    {I::generalServices, false, false},
    {I::generalServices, true, false},
    {I::retail, false, false},
    {I::retail, true, false},
    {I::transportation, false, false},
    {I::transportation, true, false},
    {I::banking, false, false},
    {I::banking, true, false},
    {I::education, false, false},
    {I::education, true, false},
    {I::entertainment, false, false},
    {I::entertainment, true, false},
    {I::professional, false, false},
    {I::professional, true, false},
    {I::shipping, false, false},
    {I::shipping, true, false},
    {I::utility, false, false},
    {I::utility, true, false},
}};
static_assert(kTypes.size() == EnumNames<ReceiptType>::values.size());

// The index is not range-checked, so the value must be a declared enumerator.
const IndustryRow &row(ReceiptIndustry industry)
{
    return kIndustries[static_cast<std::size_t>(industry)];
}

const TypeRow &row(ReceiptType type)
{
    return kTypes[static_cast<std::size_t>(type)];
}

// The length is passed explicitly because a string view need not end in a null character.
QString text(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// The first type, in declaration order, with this code.
ReceiptType typeWithCode(std::u16string_view code)
{
    const auto &codes = EnumNames<ReceiptType>::codes;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Whole codes are compared, so "R" stops at saleReturn and does not match "RWR".
        if (codes[i] == code)
            return static_cast<ReceiptType>(i);
    }
    return ReceiptType::sale; // unreachable: every industry's codes are in the table
}

// Returns the enumerator at the position of the matching code, so codes must stay parallel to the
// enum. For example, " rwr " becomes "RWR", found at index 2, which is returnWithoutReference.
template<CodedEnum E>
std::optional<E> byCode(QStringView text)
{
    const QString wanted = text.trimmed().toString().toUpper();
    if (wanted.isEmpty())
        return std::nullopt;
    const auto &codes = EnumNames<E>::codes;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (QStringView(codes[i].data(), qsizetype(codes[i].size())) == wanted)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace

QString saleCode(ReceiptIndustry industry)
{
    return text(row(industry).saleCode);
}

QString returnCode(ReceiptIndustry industry)
{
    return text(row(industry).returnCode);
}

FieldRule orderNameCodeRule(ReceiptIndustry industry)
{
    return row(industry).orderNameCode;
}

FieldRule deliveryModeRule(ReceiptIndustry industry)
{
    return row(industry).deliveryMode;
}

FieldRule weightsRule(ReceiptIndustry industry)
{
    return row(industry).weights;
}

FieldRule syndicateLicenseRule(ReceiptIndustry industry)
{
    return row(industry).syndicateLicense;
}

FieldRule contractorRule(ReceiptIndustry industry)
{
    return row(industry).contractor;
}

FieldRule paymentNumberRule(ReceiptIndustry industry)
{
    return row(industry).paymentNumber;
}

// For coffeeRestaurant the row gives "SC", found at index 3 of the type codes, which is
// ReceiptType::coffeeRestaurant.
ReceiptType saleType(ReceiptIndustry industry)
{
    return typeWithCode(row(industry).saleCode);
}

ReceiptType returnType(ReceiptIndustry industry)
{
    return typeWithCode(row(industry).returnCode);
}

ReceiptIndustry industry(ReceiptType type)
{
    return row(type).industry;
}

bool isReturn(ReceiptType type)
{
    return row(type).isReturn;
}

bool withoutReference(ReceiptType type)
{
    return row(type).withoutReference;
}

// A return is mapped through its industry: utilityReturn gives utility, then "SU", then
// ReceiptType::utility. A sale type comes back unchanged.
ReceiptType saleType(ReceiptType type)
{
    return saleType(row(type).industry);
}

bool withContractor(PaymentMethod method)
{
    return method == PaymentMethod::cashWithContractor || method == PaymentMethod::visaWithContractor;
}

std::optional<ReceiptType> tryParseReceiptType(QStringView text)
{
    return byCode<ReceiptType>(text);
}

std::optional<PaymentMethod> tryParsePaymentMethod(QStringView text)
{
    return byCode<PaymentMethod>(text);
}

std::optional<DeliveryMode> tryParseDeliveryMode(QStringView text)
{
    return byCode<DeliveryMode>(text);
}

std::optional<ReturnReason> tryParseReturnReason(QStringView text)
{
    return byCode<ReturnReason>(text);
}

// An override is returned exactly as stored, even when empty. Types without one fall back to the
// standard code.
QString ReceiptTypeCodes::of(ReceiptType type) const
{
    const auto it = overrides.find(type);
    return it != overrides.end() ? it->second : code(type);
}

} // namespace ravlo
