#pragma once

#include <QString>

namespace ravlo {

// The search form of a text: Arabic diacritics and tatweel removed, the alef forms, ta marbuta and
// alef maqsura unified, then lower-cased. Normalise both the searched text and the query.
QString normalizeArabic(const QString &text);

} // namespace ravlo
