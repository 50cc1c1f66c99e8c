#pragma once

#include "l10n/app_localizations.h"

#include <QString>

class QObject;

namespace ravlo {

// How a view reaches the localisation of the window it belongs to: the root window installs it
// and every object below it finds it up its parent chain.
class L10nContext
{
public:
    // Installs the localisation for `root` and its descendants; views retranslate afterwards.
    static void install(QObject &root, const AppLocalizations &l10n);

    // The localisation installed on the nearest ancestor (or the object itself). A view outside
    // any installed tree is a programming error: this throws std::logic_error.
    static const AppLocalizations &l10n(const QObject *view);
    // The language code of the view's localisation, "ar" or "en"; for picking a bilingual
    // description of a code table entry.
    static QString languageCode(const QObject *view);
};

} // namespace ravlo
