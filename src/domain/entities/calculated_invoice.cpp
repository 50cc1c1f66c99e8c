/*
 * Provides the shared empty invoice and finds a calculated line by its draft line's id, searching
 * in order and returning a copy.
 */
#include "domain/entities/calculated_invoice.h"

namespace ravlo {

const CalculatedInvoice &CalculatedInvoice::empty()
{
    static const CalculatedInvoice instance;
    return instance;
}

std::optional<CalculatedLine> CalculatedInvoice::line(QStringView lineId) const
{
    for (const CalculatedLine &calculated : lines) {
        if (calculated.lineId == lineId)
            return calculated;
    }
    return std::nullopt;
}

} // namespace ravlo
