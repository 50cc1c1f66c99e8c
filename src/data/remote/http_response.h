#pragma once

#include "data/remote/http_request.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <variant>

namespace ravlo {

// An answer of the server. `body` is the decoded JSON when the server declared JSON and the text
// parses, the text otherwise, and the bytes when the request asked for bytes; `rawBody` always
// holds the bytes as received.
struct HttpResponse
{
    using Body = std::variant<QString, nlohmann::ordered_json, QByteArray>;

    HttpRequest request;
    int statusCode = 0;
    QString reasonPhrase;
    HttpHeaders headers;
    QByteArray rawBody;
    Body body;

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    std::optional<QString> header(const QString &name) const { return headers.value(name); }

    bool hasJson() const { return std::holds_alternative<nlohmann::ordered_json>(body); }
    bool hasText() const { return std::holds_alternative<QString>(body); }
    bool hasBytes() const { return std::holds_alternative<QByteArray>(body); }
    const nlohmann::ordered_json &json() const { return std::get<nlohmann::ordered_json>(body); }
    const QString &text() const { return std::get<QString>(body); }
    const QByteArray &bytes() const { return std::get<QByteArray>(body); }

    // The body the way the server's declared content type and the request's wish ask for.
    static Body decodeBody(const QByteArray &raw, const QString &contentType, ResponseType wanted);
};

} // namespace ravlo
