#pragma once

#include "core/utils/clock.h"
#include "data/remote/http_response.h"
#include "data/remote/transport_error.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <optional>

namespace ravlo {

// The one place where a failed exchange with the authority becomes a Failure. Stateless; nothing
// here throws on any body, header or status.
//
// Failures are returned as exception pointers so that their concrete kind survives:
// `std::rethrow_exception(EtaErrorParser::fromTransportError(error))` throws the right kind.
class EtaErrorParser
{
public:
    // A Failure already carried inside the error (from the token manager) comes back unchanged.
    static std::exception_ptr fromTransportError(const TransportError &error, const Clock &clock = Clock::system());
    // The Failure for an error answer: status, "correlationId" header, body shape, "retry-after".
    static std::exception_ptr fromResponse(const HttpResponse &response, const Clock &clock = Clock::system());

    // Whole seconds (negative ones as zero) or an HTTP date (time until then, past ones as zero);
    // absent for no text and for anything else.
    static std::optional<std::chrono::milliseconds> parseRetryAfter(const std::optional<QString> &text,
                                                                    const Clock &clock = Clock::system());

    // The decoded JSON of an answer body: bytes as UTF-8 (malformed sequences replaced), text
    // trimmed and decoded; empty or malformed text gives absent; decoded JSON comes back as is.
    static std::optional<nlohmann::ordered_json> decodeBody(const HttpResponse::Body &body);
    static std::optional<nlohmann::ordered_json> decodeBody(const QByteArray &bytes);
    static std::optional<nlohmann::ordered_json> decodeBody(const QString &text);
    static std::optional<nlohmann::ordered_json> decodeBody(const nlohmann::ordered_json &value);

    // Identity-service error codes, and those of them that mean the credentials were refused.
    static bool isIdentityCode(const QString &code);
    static bool isCredentialsRejectedCode(const QString &code);
};

} // namespace ravlo
