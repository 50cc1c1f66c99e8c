#pragma once

#include "l10n/app_localizations.h"

#include <string_view>

namespace ravlo {

// The catalogue's table, for the renderer and for the check that no text is missing.
int messageCount();
// The form of a message, or an empty view when the message does not give that category.
std::u16string_view messageForm(int message, AppLanguage language, PluralCategory category);

} // namespace ravlo
