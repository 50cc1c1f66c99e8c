#pragma once

#include "l10n/app_localizations.h"

#include <QString>

namespace ravlo {

// The two languages the tests read texts in, and the isolates that wrap values inside them: one
// definition for every test file, since files are compiled together in batches.
inline const AppLocalizations &ar = AppLocalizationsAr::instance();
inline const AppLocalizations &en = AppLocalizationsEn::instance();
inline const QString kFsi = QStringLiteral("\u2068");
inline const QString kPdi = QStringLiteral("\u2069");

} // namespace ravlo
