#pragma once

#include "domain/entities/invoice_draft.h"
#include "domain/receipts/receipt_codes.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ravlo {

// The login of one point-of-sale device at the authority. Lives only in the OS key store.
struct PosCredentials
{
    QString clientId;
    QString clientSecret;
    QString presharedKey;

    // All three are non-blank.
    bool isComplete() const;
    // Shows the client id only: "PosCredentials(id, ***, ***)".
    QString toString() const;

    friend bool operator==(const PosCredentials &, const PosCredentials &) = default;
};

// A point-of-sale device, stored whole as JSON. The key names and their order are a stored format.
struct PosProfile
{
    QString serial; // as registered with the authority
    QString label;
    QString osVersion;
    QString modelFramework;
    QString rin;
    QString companyTradeName;
    QString branchCode = QStringLiteral("0");
    AddressDraft branchAddress;
    QString activityCode;
    ReceiptIndustry industry = ReceiptIndustry::general;
    QString syndicateLicenseNumber;
    QString receiptNumberPrefix;
    PaymentMethod defaultPaymentMethod = PaymentMethod::cash;
    std::optional<DeliveryMode> defaultDeliveryMode;
    bool thisDevice = false; // the stored row's flag prevails over this one

    // Strict: "serial" must be a string; any other member takes its default when missing or null,
    // and a value of the wrong type or an unknown enumeration name throws JsonFormatError.
    static PosProfile fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const PosProfile &, const PosProfile &) = default;
};

// The head of a device's receipt chain.
struct PosChainState
{
    QString lastUuid; // empty when the device has issued none
    std::int64_t nextSequence = 1;

    QString toString() const;

    friend bool operator==(const PosChainState &, const PosChainState &) = default;
};

} // namespace ravlo

template<>
struct std::hash<ravlo::PosCredentials>
{
    std::size_t operator()(const ravlo::PosCredentials &value) const noexcept;
};
template<>
struct std::hash<ravlo::PosProfile>
{
    std::size_t operator()(const ravlo::PosProfile &value) const noexcept;
};
template<>
struct std::hash<ravlo::PosChainState>
{
    std::size_t operator()(const ravlo::PosChainState &value) const noexcept;
};
