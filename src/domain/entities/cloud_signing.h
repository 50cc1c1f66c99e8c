#pragma once

#include "core/utils/date_time.h"
#include "core/utils/enum_names.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace ravlo {

// A signer station of the company: another computer that holds the eSeal token and signs and
// sends the submissions handed to it through the cloud service. Stations are known by name.
struct CloudSigner
{
    QString name;
    bool online = false;
    std::optional<DateTime> lastSeenAt;
    // The station's own state; absent or "ready" means ready to sign.
    std::optional<QString> state;
    std::optional<QString> certificateSubject;
    std::optional<QString> certificateRin;
    std::optional<DateTime> certificateNotAfter;
    std::optional<DateTime> lastSignedAt;
    std::optional<QString> lastSignedBy;

    bool isReady() const { return online && (!state || *state == u"ready"); }

    // The stored form, where the last known status is kept between runs: the field names as keys,
    // date-times as UTC ISO 8601 text. Reading is strict: a "name" or another text field of
    // another JSON type throws JsonFormatError; "online" is true only for the literal true, and an
    // unreadable date-time reads as none.
    nlohmann::ordered_json toJson() const;
    static CloudSigner fromJson(const nlohmann::ordered_json &json);

    friend bool operator==(const CloudSigner &, const CloudSigner &) = default;
};

// The company's signer stations, in the service's order.
struct CloudSigningStatus
{
    QList<CloudSigner> signers;

    // The first ready station, else the first one; none without stations.
    std::optional<CloudSigner> primary() const
    {
        for (const auto &signer : signers) {
            if (signer.isReady())
                return signer;
        }
        return signers.isEmpty() ? std::nullopt : std::optional(signers.first());
    }

    friend bool operator==(const CloudSigningStatus &, const CloudSigningStatus &) = default;
};

// The state of a signing job; its wire code is its name. Never reorder.
enum class CloudJobStatus { pending, claimed, submitting, completed, failed, unknown, cancelled, expired };

template<>
struct EnumNames<CloudJobStatus>
{
    static constexpr std::u16string_view typeName = u"CloudJobStatus";
    static constexpr std::array<std::u16string_view, 8> values = {
        u"pending", u"claimed", u"submitting", u"completed", u"failed", u"unknown", u"cancelled", u"expired",
    };
};

// The status whose name equals the text exactly (letter case counts); anything else is `unknown`.
inline CloudJobStatus parseCloudJobStatus(const std::optional<QString> &text)
{
    return text ? enumByName<CloudJobStatus>(*text).value_or(CloudJobStatus::unknown) : CloudJobStatus::unknown;
}

// One signing job as the service reports it.
struct CloudSigningJob
{
    QString id;
    CloudJobStatus status = CloudJobStatus::unknown;
    int documentCount = 0;
    int signedCount = 0;
    // The station working on the job.
    std::optional<QString> signer;
    // The authority's answer to the submission, once the station has it.
    std::optional<int> httpStatus;
    std::optional<QString> body;
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;

    friend bool operator==(const CloudSigningJob &, const CloudSigningJob &) = default;
};

// The progress stage shown while a job runs.
enum class CloudSigningStage { waiting, signing, sending, answered };

template<>
struct EnumNames<CloudSigningStage>
{
    static constexpr std::u16string_view typeName = u"CloudSigningStage";
    static constexpr std::array<std::u16string_view, 4> values = {u"waiting", u"signing", u"sending", u"answered"};
};

struct CloudSigningProgress
{
    CloudSigningStage stage = CloudSigningStage::waiting;
    int documentCount = 0;
    int signedCount = 0;
    std::optional<QString> signer;

    friend bool operator==(const CloudSigningProgress &, const CloudSigningProgress &) = default;
};

} // namespace ravlo
