// The raw parser on arbitrary text: it either returns a value or throws its format error, and a
// value written by the JSON writer parses again to the same text.
#include "core/json/eta_json_writer.h"
#include "core/json/raw_json_parser.h"

#include <cstdint>
#include <cstdlib>

using namespace ravlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    JsonValue parsed;
    try {
        parsed = RawJsonParser::parse(text);
    } catch (const RawJsonFormatError &e) {
        if (e.position() < 0 || e.position() > e.source().size())
            std::abort();
        return 0;
    }
    // Objects drop their null members when written, so the first round may differ; after it the
    // text is a fixed point.
    const QByteArray once = EtaJsonWriter::encode(parsed);
    const QByteArray twice = EtaJsonWriter::encode(RawJsonParser::parse(QString::fromUtf8(once)));
    if (once != twice)
        std::abort();
    return 0;
}
