/*
 * Writes a signer station's last known status as a JSON object and reads it back. Both directions
 * use the same keys, so a key changed on one side only would lose that field on the next read.
 */
#include "domain/entities/cloud_signing.h"

#include "core/json/eta_date_time.h"
#include "core/json/strict_json.h"

namespace ravlo {

namespace {

// Stored times are written by toJson; one that cannot be read back is dropped, not refused.
std::optional<DateTime> storedTime(const OrderedJson &json, const char *key)
{
    const std::optional<QString> text = strict::optionalString(json, key);
    // Empty text counts as no time, like a missing key.
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<DateTime> time = parseIso8601DateTime(*text);
    // The result is in UTC whatever offset the text carried.
    return time ? std::optional(time->toUtc()) : std::nullopt;
}

} // namespace

nlohmann::ordered_json CloudSigner::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["name"] = toJsonText(name);
    json["online"] = online;
    putUtcTime(json, "lastSeenAt", lastSeenAt);
    putOptionalText(json, "state", state);
    putOptionalText(json, "certificateSubject", certificateSubject);
    putOptionalText(json, "certificateRin", certificateRin);
    putUtcTime(json, "certificateNotAfter", certificateNotAfter);
    putUtcTime(json, "lastSignedAt", lastSignedAt);
    putOptionalText(json, "lastSignedBy", lastSignedBy);
    return json;
}

CloudSigner CloudSigner::fromJson(const nlohmann::ordered_json &json)
{
    // Comes first, so that the reads below deal only with missing or mistyped members of a real
    // object.
    strict::requireObject(json, "CloudSigner");
    CloudSigner signer;
    signer.name = strict::stringOr(json, "name", QString());
    const auto online = json.find("online");
    // The type is tested before get<bool>, which throws on anything but a boolean. A missing key,
    // null, 1 or the text "true" therefore all read as offline.
    signer.online = online != json.end() && online->is_boolean() && online->get<bool>();
    signer.lastSeenAt = storedTime(json, "lastSeenAt");
    signer.state = strict::optionalString(json, "state");
    signer.certificateSubject = strict::optionalString(json, "certificateSubject");
    signer.certificateRin = strict::optionalString(json, "certificateRin");
    signer.certificateNotAfter = storedTime(json, "certificateNotAfter");
    signer.lastSignedAt = storedTime(json, "lastSignedAt");
    signer.lastSignedBy = strict::optionalString(json, "lastSignedBy");
    return signer;
}

} // namespace ravlo
