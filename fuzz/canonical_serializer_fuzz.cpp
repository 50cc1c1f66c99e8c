// The canonical text of parsed documents: it is produced or refused with ArgumentError, and the
// UTF-16 and UTF-8 forms agree (apart from lone surrogates, which only the UTF-16 form keeps).
#include "core/errors/argument_error.h"
#include "domain/services/canonical_serializer.h"

#include <cstdint>
#include <cstdlib>

using namespace ravlo;

namespace {

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    JsonValue parsed;
    try {
        parsed = RawJsonParser::parse(input);
    } catch (const RawJsonFormatError &) {
        return 0;
    }
    const auto *document = std::get_if<JsonObject>(&parsed.storage());
    if (!document)
        return 0;
    QString text;
    QByteArray bytes;
    try {
        text = CanonicalSerializer::serializeDocument(*document);
    } catch (const ArgumentError &) {
        // Both forms refuse the same documents.
        try {
            CanonicalSerializer::serializeDocumentUtf8(*document);
        } catch (const ArgumentError &) {
            return 0;
        }
        std::abort();
    }
    bytes = CanonicalSerializer::serializeDocumentUtf8(*document);
    if (!hasLoneSurrogate(text) && text.toUtf8() != bytes)
        std::abort();
    // No structural characters of JSON appear outside tokens: the text starts with a quote.
    if (!text.isEmpty() && text.front() != u'"')
        std::abort();
    return 0;
}
