#include "data/remote/http_response.h"

#include "core/json/outside_json.h"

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
        // A body that is not JSON after all, or nests too deep to decode safely, stays text, so
        // that error parsing can still see it.
        if (auto parsed = parseOutsideJson(std::string_view(raw.constData(), std::size_t(raw.size()))))
            return std::move(*parsed);
    }
    return QString::fromUtf8(raw);
}

} // namespace ravlo
