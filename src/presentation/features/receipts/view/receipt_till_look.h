/*
 * Gives the till its price font and the two-letter code of the interface language.
 */
#pragma once

#include "presentation/theme/fonts.h"
#include "presentation/widgets/themed_widget.h"

#include <QFont>
#include <QString>

namespace ravlo::till {

// Prices: Poppins with its own digits.
inline QFont priceFont(qreal size, int weight = 600)
{
    return AppFonts::make({AppFonts::poppins(), AppFonts::sansArabic()}, size, weight);
}

// Anything but English comes out as ar.
inline QString languageCode() { return activeL10n().isEnglish() ? QStringLiteral("en") : QStringLiteral("ar"); }

} // namespace ravlo::till
