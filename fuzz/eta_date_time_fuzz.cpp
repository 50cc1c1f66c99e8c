// Feeds arbitrary texts to the authority's date-time parser; a parsed value must be UTC and inside
// the accepted range.
#include "core/json/eta_date_time.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ravlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto parsed = parseEtaDateTime(text)) {
        if (!parsed->isUtc())
            std::abort();
        const std::int64_t micros = parsed->microsSinceEpoch();
        if (micros < -8'640'000'000'000'000'000 || micros > 8'640'000'000'000'000'000)
            std::abort();
        (void)parsed->toIso8601();
    }
    return 0;
}
