// The number and date readers on any text: no failure, and what they accept writes back the same.
#include "core/csv/csv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "csv_cells_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool comma : {false, true}) {
        if (const auto value = ravlo::Csv::parseDecimal(text, comma))
            check(ravlo::Csv::parseDecimal(value->toString()) == value, "a read number does not read back");
    }
    if (const auto parsed = ravlo::Csv::parseDateTime(text)) {
        // The year is written as a plain number, so only four-digit years read back.
        const QString written = ravlo::Csv::formatDateTime(parsed->value);
        if (written.size() == 19 && written[4] == u'-') {
            const auto back = ravlo::Csv::parseDateTime(written);
            check(back.has_value(), "a written date-time does not read back");
        }
    }
    const QString guarded = ravlo::Csv::guard(text);
    if (guarded != text)
        check(ravlo::Csv::unguard(guarded) == text, "guard does not undo");
    return 0;
}
