/*
 * Turns a failed exchange with the authority into a Failure held in an exception pointer, and
 * decodes answer bodies for the error path and for the API operations alike. A transport error
 * first gives back a Failure it already carries, then is sorted by kind; one that holds a response
 * goes on to the response path. There the body is decoded, its shape sorted into info, identity
 * code or detail, and the failure picked from the identity code first and the HTTP status second.
 * Nothing is kept between calls except compiled patterns, and the clock is passed in because
 * date-based waits depend on the current time.
 */
#include "data/remote/eta_error_parser.h"

#include "core/errors/eta_error_info.h"
#include "core/errors/failure.h"
#include "core/json/json_reader.h"
#include "core/json/outside_json.h"
#include "core/logging/log_record.h"

#include <QRegularExpression>

#include <array>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

using Json = nlohmann::ordered_json;

// An "error" text found here marks the body as an identity-service answer even when
// "error_description" is missing. Matching is exact, including case.
constexpr std::array<std::u16string_view, 11> kIdentityCodes = {
    u"invalid_request",         u"invalid_client",       u"invalid_grant",
    u"unauthorized_client",     u"unsupported_grant_type", u"invalid_scope",
    u"invalid_posserial",       u"invalid_pososversion", u"invalid_posmodelframework",
    u"invalid_presharedkey",    u"invalid_clientsecret",
};

// A subset of kIdentityCodes. The three left out, invalid_request, unsupported_grant_type and
// invalid_scope, end up as AuthProblem::configuration instead of credentialsRejected.
constexpr std::array<std::u16string_view, 8> kCredentialsRejectedCodes = {
    u"invalid_client",       u"unauthorized_client",       u"invalid_grant",        u"invalid_posserial",
    u"invalid_pososversion", u"invalid_posmodelframework", u"invalid_presharedkey", u"invalid_clientsecret",
};

template<std::size_t N>
bool contains(const std::array<std::u16string_view, N> &list, const QString &code)
{
    for (const auto entry : list) {
        if (QStringView(entry) == code)
            return true;
    }
    return false;
}

bool isIdempotent(const QByteArray &method)
{
    // The match is on exact upper-case names, and a method not listed counts as unsafe to repeat.
    // That decides whether a lost connection is reported as offline or as an unknown outcome.
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS"
        || method == "TRACE";
}

// The text of a member that is text, a number or a boolean, trimmed; absent for anything else or
// blank text.
std::optional<QString> memberText(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    auto text = jsonScalarText(*it);
    if (!text)
        return std::nullopt;
    *text = text->trimmed();
    // Blank text counts as absent so that callers can fall back to another member.
    if (text->isEmpty())
        return std::nullopt;
    return text;
}

// What the body of an error answer says, by its shape.
struct BodyContent
{
    // Set for object-shaped errors. errorBody never sets it together with identityCode.
    std::optional<EtaErrorInfo> info;
    // Its presence alone makes failureFor return an AuthFailure, whatever the status.
    std::optional<QString> identityCode;
    std::optional<QString> detail;
};

// Four shapes are told apart: {"error":{...}} gives info from the inner object,
// {"error":"invalid_client"} gives an identity code, {"error":"x","message":"y"} gives only the
// detail "y", and an object without a usable "error" is read as the info itself. A missing or
// non-object body leaves all three members empty.
BodyContent errorBody(const std::optional<Json> &body)
{
    BodyContent content;
    if (!body || !body->is_object())
        return content;
    const auto error = body->find("error");
    if (error != body->end() && error->is_object()) {
        content.info = EtaErrorInfo::fromJson(*error);
    } else if (error != body->end() && error->is_string()) {
        const QString text = QString::fromStdString(error->get<std::string>());
        // The presence of "error_description" is enough, so a code outside kIdentityCodes is still
        // kept as an identity code and later reported as a configuration problem.
        if (body->contains("error_description") || EtaErrorParser::isIdentityCode(text)) {
            content.identityCode = text;
            content.detail = memberText(*body, "error_description");
        } else {
            // A plain error text is not treated as a code: it becomes the detail only when
            // "message" gives nothing.
            content.detail = memberText(*body, "message");
            if (!content.detail)
                content.detail = text;
        }
    } else {
        // Also reached when "error" is null, a number or an array; the whole body is then read as
        // the error object.
        content.info = EtaErrorInfo::fromJson(*body);
    }
    return content;
}

// Chooses the failure type in a fixed order: identity code, then exact status, then the range from
// 500 up, then everything else. retryAfter is used only for 429.
std::exception_ptr failureFor(int status, BodyContent content, std::optional<QString> correlationId,
                              std::optional<std::chrono::milliseconds> retryAfter)
{
    std::optional<QString> code = content.info ? content.info->code : std::nullopt;
    if (!code)
        code = content.identityCode;
    // A message from the info object wins over the detail; either may be absent.
    std::optional<QString> detail = content.detail;
    if (content.info && content.info->message)
        detail = content.info->message;

    // Must come before the status switch: invalid_client sent with status 400 has to become an
    // AuthFailure, not a RequestRejectedFailure.
    if (content.identityCode) {
        const bool rejected = EtaErrorParser::isCredentialsRejectedCode(*content.identityCode);
        return std::make_exception_ptr(AuthFailure(
            rejected ? AuthProblem::credentialsRejected : AuthProblem::configuration,
            rejected ? u"ETA rejected the client ID or secret"_s
                     : u"ETA identity service rejected the request ("_s + *content.identityCode + u')',
            FailureFields{content.identityCode, detail, correlationId, {}}));
    }

    const auto fields = [&](std::optional<QString> withCode) {
        return FailureFields{std::move(withCode), detail, correlationId, {}};
    };
    // Adds the code to the message only if there is one: "Not allowed" with code X reads "Not
    // allowed (X)".
    const auto withCode = [&](QString message) -> QString {
        return code ? message + u" ("_s + *code + u')' : message;
    };

    switch (status) {
    case 400:
        // An absent code compares unequal here, so a 400 without a code falls through to the plain
        // rejection.
        if (code == u"NotReady"_s)
            return std::make_exception_ptr(NotReadyFailure(u"ETA is still processing this document"_s, fields(code)));
        return std::make_exception_ptr(RequestRejectedFailure(withCode(u"ETA rejected the request"_s), fields(code)));
    case 401:
        // Carries only the correlation id; any code or detail in the body is dropped.
        return std::make_exception_ptr(AuthFailure(AuthProblem::sessionRejected, u"ETA refused the access token"_s,
                                                   FailureFields{{}, {}, correlationId, {}}));
    case 403:
        // The message shows only a code that was really sent, while the code field falls back to
        // "Forbidden" so that it is never empty.
        return std::make_exception_ptr(
            ForbiddenFailure(withCode(u"Not allowed"_s), fields(code.value_or(u"Forbidden"_s))));
    case 404:
        return std::make_exception_ptr(NotFoundFailure(u"Not found"_s, fields(code)));
    case 422:
        // A 422 without any code is taken as a duplicate, and the code field is then filled in as
        // "DuplicateSubmission". Any other code makes it an ordinary rejection.
        if (!code || *code == u"DuplicateSubmission"_s)
            return std::make_exception_ptr(DuplicateSubmissionFailure(
                u"The same submission was sent within the last 10 minutes"_s, fields(u"DuplicateSubmission"_s)));
        return std::make_exception_ptr(RequestRejectedFailure(withCode(u"ETA rejected the request"_s), fields(code)));
    case 429:
        return std::make_exception_ptr(ThrottledFailure(u"Too many requests to ETA"_s, retryAfter,
                                                        FailureFields{{}, {}, correlationId, {}}));
    case 503:
        return std::make_exception_ptr(ServerFailure(u"ETA is temporarily overloaded"_s, fields(code)));
    default:
        break;
    }
    if (status >= 500)
        return std::make_exception_ptr(
            ServerFailure(u"ETA server error ("_s + QString::number(status) + u')', fields(code)));
    // Takes every status below 500 without a case of its own, such as 409 or an unexpected 302.
    return std::make_exception_ptr(
        RequestRejectedFailure(u"Unexpected ETA response ("_s + QString::number(status) + u')', fields(code)));
}

// HTTP dates (RFC 9110, section 5.6.7): the preferred form and the two obsolete ones.
std::optional<DateTime> parseHttpDate(const QString &text, const Clock &clock)
{
    // Serves both as the alternation inside the patterns and as the lookup table of monthOf, so
    // each name must stay three letters long with one separator.
    static const QString months = u"Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec"_s;
    static const QRegularExpression imfFixdate(
        u"^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{2}) ("_s + months + u") (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"_s);
    static const QRegularExpression rfc850(
        u"^(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), (\\d{2})-("_s + months
        + u")-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) GMT$"_s);
    static const QRegularExpression asctime(u"^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) ("_s + months
                                            + u") ([ \\d]\\d) (\\d{2}):(\\d{2}):(\\d{2}) (\\d{4})$"_s);

    // Each entry takes four characters: "Mar" is found at 8, and 8 / 4 + 1 gives 3. The name comes
    // from a matched pattern, so it is always found.
    const auto monthOf = [](QStringView name) { return int(months.indexOf(name) / 4) + 1; };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (const auto m = imfFixdate.match(text); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = monthOf(m.capturedView(2));
        year = m.captured(3).toInt();
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.captured(6).toInt();
    } else if (const auto m = rfc850.match(text); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = monthOf(m.capturedView(2));
        // A two-digit year more than 50 years ahead means the past century.
        const int twoDigits = m.captured(3).toInt();
        const int currentYear = clock.nowUtc().fields().year;
        // With a current year of 2025, "94" first gives 2094, which is past 2075 and so becomes
        // 1994, while "30" stays 2030.
        year = currentYear - currentYear % 100 + twoDigits;
        if (year > currentYear + 50)
            year -= 100;
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.captured(6).toInt();
    } else if (const auto m = asctime.match(text); m.hasMatch()) {
        month = monthOf(m.capturedView(1));
        // This form pads a one-digit day with a space, so the capture can be " 6".
        day = m.captured(2).trimmed().toInt();
        hour = m.captured(3).toInt();
        minute = m.captured(4).toInt();
        second = m.captured(5).toInt();
        year = m.captured(6).toInt();
    } else {
        return std::nullopt;
    }
    // Second 60 is let through because a leap second is valid in an HTTP date.
    if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // A leap second is stored as second 59, so 23:59:60 becomes 23:59:59 instead of reaching the
    // next day.
    const DateTime moment = DateTime::utc(year, month, day, hour, minute, std::min(second, 59));
    // A day past the month's end would roll over into the next month: refuse it instead.
    if (moment.fields().day != day)
        return std::nullopt;
    return moment;
}

// A whole number with an optional sign; absurdly long ones saturate instead of overflowing.
std::optional<qint64> parseWholeSeconds(const QString &text)
{
    static const QRegularExpression whole(u"^[+-]?\\d+$"_s);
    // Text such as "1.5" or "12s" gives absent, which lets parseRetryAfter go on to try a date.
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    const bool negative = text.startsWith(u'-');
    // The largest count of seconds that can still be multiplied by 1000 in a qint64, since the
    // caller converts the result to milliseconds.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max() / 1000;
    qint64 value = 0;
    for (const QChar c : text) {
        if (!c.isDigit())
            continue;
        // The value is at most kMax before this step, so one more digit cannot overflow; the check
        // after it stops the loop before another is added.
        value = value * 10 + c.digitValue();
        if (value > kMax)
            return negative ? 0 : kMax;
    }
    return negative ? 0 : value;
}

} // namespace

bool EtaErrorParser::isIdentityCode(const QString &code) { return contains(kIdentityCodes, code); }

bool EtaErrorParser::isCredentialsRejectedCode(const QString &code) { return contains(kCredentialsRejectedCodes, code); }

std::exception_ptr EtaErrorParser::fromTransportError(const TransportError &error, const Clock &clock)
{
    // Built on demand, so the copy of the error is made only by a branch that attaches it as the
    // cause.
    const auto cause = [&] { return FailureFields{{}, {}, {}, std::make_exception_ptr(error)}; };

    // Rethrowing is the way to learn the type inside an exception pointer. The same pointer is
    // returned, which keeps the concrete failure type; anything else falls through to the kind.
    if (error.error()) {
        try {
            std::rethrow_exception(error.error());
        } catch (const Failure &) {
            return error.error();
        } catch (...) {
        }
    }

    switch (error.kind()) {
    // A time-out while connecting counts as offline, whereas send and receive time-outs count as
    // timeout, the problem also used below for an unknown outcome.
    case TransportErrorKind::connectionTimeout:
        return std::make_exception_ptr(NetworkFailure(NetworkProblem::offline, u"Connection to ETA timed out"_s, cause()));
    case TransportErrorKind::sendTimeout:
    case TransportErrorKind::receiveTimeout:
        return std::make_exception_ptr(NetworkFailure(NetworkProblem::timeout, u"ETA did not respond in time"_s, cause()));
    case TransportErrorKind::badCertificate:
        return std::make_exception_ptr(NetworkFailure(NetworkProblem::tls, u"ETA server certificate was rejected"_s, cause()));
    case TransportErrorKind::badResponse:
        if (error.response())
            return fromResponse(*error.response(), clock);
        return std::make_exception_ptr(UnexpectedFailure(u"Unexpected ETA response"_s, cause()));
    case TransportErrorKind::cancel:
        return std::make_exception_ptr(UnexpectedFailure(u"Request cancelled"_s, cause()));
    case TransportErrorKind::connectionError:
        return std::make_exception_ptr(NetworkFailure(
            NetworkProblem::offline, u"Cannot reach ETA \u2014 check your internet connection"_s, cause()));
    case TransportErrorKind::unknown:
        break;
    }

    // Used for the final message unless the carried exception offers a better text.
    QString underlying = error.message();
    if (error.error()) {
        try {
            std::rethrow_exception(error.error());
        } catch (const PlatformNetworkError &platform) {
            switch (platform.category()) {
            case PlatformNetworkError::Category::socket:
                // Lost after the whole request went out: the authority may have acted on it, so a
                // request that must not be repeated has an unknown outcome, as after a time-out.
                if (error.requestWritten() && !isIdempotent(error.request().method()))
                    return std::make_exception_ptr(
                        NetworkFailure(NetworkProblem::timeout, u"ETA did not respond in time"_s, cause()));
                // Reached when the request was not fully written or its method may be repeated, so
                // a PUT lost after writing is reported as offline too.
                return std::make_exception_ptr(NetworkFailure(NetworkProblem::offline, u"Cannot reach ETA"_s, cause()));
            case PlatformNetworkError::Category::protocol:
                return std::make_exception_ptr(NetworkFailure(NetworkProblem::offline, u"Cannot reach ETA"_s, cause()));
            case PlatformNetworkError::Category::tls:
                return std::make_exception_ptr(
                    NetworkFailure(NetworkProblem::tls, u"Secure connection to ETA failed"_s, cause()));
            case PlatformNetworkError::Category::other:
                underlying = errorText(platform);
                break;
            }
        } catch (const std::exception &other) {
            underlying = errorText(other);
        } catch (...) {
        }
    }
    return std::make_exception_ptr(UnexpectedFailure(u"Unexpected error: "_s + underlying));
}

std::exception_ptr EtaErrorParser::fromResponse(const HttpResponse &response, const Clock &clock)
{
    const int status = response.statusCode;
    const std::optional<QString> correlationId = response.header(u"correlationId"_s);
    const auto body = decodeBody(response.body);
    // Parsed for every status, though failureFor passes it on only for 429.
    const auto retryAfter = parseRetryAfter(response.header(u"retry-after"_s), clock);
    return failureFor(status, errorBody(body), correlationId, retryAfter);
}

std::optional<std::chrono::milliseconds> EtaErrorParser::parseRetryAfter(const std::optional<QString> &text,
                                                                         const Clock &clock)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    // Numbers are tried before dates: "120" gives 120000 ms.
    if (const auto seconds = parseWholeSeconds(trimmed))
        return std::chrono::seconds(*seconds);
    if (const auto moment = parseHttpDate(trimmed, clock)) {
        const auto wait = moment->since(clock.nowUtc());
        // A date already past gives a negative wait, which is raised to zero.
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(wait), std::chrono::milliseconds{0});
    }
    return std::nullopt;
}

std::optional<nlohmann::ordered_json> EtaErrorParser::decodeBody(const HttpResponse::Body &body)
{
    // Overload resolution picks the decoder for the alternative held, so each alternative of Body
    // needs a matching decodeBody.
    return std::visit([](const auto &value) { return decodeBody(value); }, body);
}

std::optional<nlohmann::ordered_json> EtaErrorParser::decodeBody(const QByteArray &bytes)
{
    return decodeBody(QString::fromUtf8(bytes));
}

std::optional<nlohmann::ordered_json> EtaErrorParser::decodeBody(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Kept in a named local because the view passed on points into its bytes.
    const QByteArray utf8 = trimmed.toUtf8();
    return parseOutsideJson(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// Undoes one layer of quoting: a JSON string holding {"a":1} comes back as that object, while a
// string holding plain words is decoded as JSON text and gives absent.
std::optional<nlohmann::ordered_json> EtaErrorParser::decodeBody(const nlohmann::ordered_json &value)
{
    // A decoded JSON text is still text: decode what it holds.
    if (value.is_string())
        return decodeBody(QString::fromStdString(value.get<std::string>()));
    return value;
}

} // namespace ravlo
