// Feeds arbitrary bytes to the tolerant reader and exercises every accessor on what it reads,
// including nested readers and texts that hold JSON again.
#include "core/json/eta_json_writer.h"
#include "core/json/json_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ravlo;

namespace {

void exercise(const JsonReader &reader, int depth)
{
    if (depth > 4)
        return;
    for (auto it = reader.raw().begin(); it != reader.raw().end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const QStringView alias = u"Value";
        (void)reader.value(key, {alias});
        (void)reader.string(key);
        (void)reader.nonEmpty(key, {alias});
        (void)reader.integer(key);
        (void)reader.decimal(key);
        (void)reader.boolean(key);
        (void)reader.dateTime(key);
        (void)reader.strings(key);
        (void)reader.has(key.toUpper());
        if (auto nested = reader.object(key))
            exercise(*nested, depth + 1);
        for (const JsonReader &element : reader.objects(key))
            exercise(element, depth + 1);
    }
    // Whatever was read can be handed to the writer: it either writes valid JSON or refuses a
    // double.
    try {
        const QByteArray out = EtaJsonWriter::encode(JsonValue::fromJson(reader.raw()));
        if (!JsonReader::Json::accept(out.constData(), out.constData() + out.size()))
            std::abort();
    } catch (const std::invalid_argument &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (auto reader = JsonReader::tryFromUtf8(bytes))
        exercise(*reader, 0);
    (void)JsonReader::tryFrom(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return 0;
}
