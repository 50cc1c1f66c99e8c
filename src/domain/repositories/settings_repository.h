#pragma once

#include "domain/entities/settings.h"
#include "domain/entities/signing_method.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace ravlo {

// The user's preferences. Every load falls back to the default value when nothing readable is
// stored.
class SettingsRepository
{
public:
    virtual ~SettingsRepository() = default;

    virtual QCoro::Task<AppSettings> loadSettings() = 0;
    virtual QCoro::Task<> saveSettings(AppSettings settings) = 0;

    virtual QCoro::Task<IssuerProfile> loadIssuerProfile(QString environmentKey) = 0;
    virtual QCoro::Task<> saveIssuerProfile(QString environmentKey, IssuerProfile profile) = 0;

    // editor: "invoice" or "receipt". `simple` when none is stored.
    virtual QCoro::Task<EditorMode> loadEditorMode(QString editor) = 0;
    virtual QCoro::Task<> saveEditorMode(QString editor, EditorMode mode) = 0;

    virtual QCoro::Task<SigningMethod> loadSigningMethod() = 0;
    virtual QCoro::Task<> saveSigningMethod(SigningMethod method) = 0;

    virtual QCoro::Task<SigningSettings> loadSigningSettings() = 0;
    virtual QCoro::Task<> saveSigningSettings(SigningSettings settings) = 0;
};

} // namespace ravlo
