#include "data/remote/http_response.h"

namespace ravlo {

namespace {

bool declaresJson(const QString &contentType)
{
    // application/json, text/json, application/problem+json and the like; parameters ignored.
    const QString mime = contentType.section(u';', 0, 0).trimmed().toLower();
    return mime == u"application/json" || mime == u"text/json" || mime.endsWith(u"+json");
}

} // namespace

HttpResponse::Body HttpResponse::decodeBody(const QByteArray &raw, const QString &contentType, ResponseType wanted)
{
    if (wanted == ResponseType::bytes)
        return raw;
    if (declaresJson(contentType)) {
        // A body that is not JSON after all stays text, so that error parsing can still see it.
        auto parsed = nlohmann::ordered_json::parse(raw.cbegin(), raw.cend(), nullptr, false);
        if (!parsed.is_discarded())
            return parsed;
    }
    return QString::fromUtf8(raw);
}

} // namespace ravlo
