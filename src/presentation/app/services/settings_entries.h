/*
 * Declares the entries that hold the settings controllers, built on the data entries; the editor
 * mode is a family, so each editor kind keeps its own state.
 */
#pragma once

#include "presentation/app/services/settings_controllers.h"

namespace ravlo {

struct DataEntries;

// The state holders of the user's settings.
struct SettingsEntries
{
    explicit SettingsEntries(DataEntries &data);

    StateEntry<AppSettingsController> appSettingsProvider;
    StateEntry<IssuerProfileController> issuerProfileProvider;
    StateEntry<SigningSettingsController> signingSettingsProvider;
    StateEntry<SigningMethodController> signingMethodProvider;
    Family<StateEntry<EditorModeController>, EditorKind> editorModeProvider;
};

} // namespace ravlo
