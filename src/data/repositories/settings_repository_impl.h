#pragma once

#include "domain/repositories/settings_repository.h"

namespace ravlo {

class AppDatabase;

// The user's preferences, each as one value of the key-value store under a fixed key. Holds no
// cache: every load reads the store again. A stored value that cannot be decoded loads as the
// default and stays stored as it was; errors of the store itself reach the caller.
class SettingsRepositoryImpl final : public SettingsRepository
{
public:
    explicit SettingsRepositoryImpl(AppDatabase &db);

    QCoro::Task<AppSettings> loadSettings() override;
    QCoro::Task<> saveSettings(AppSettings settings) override;

    QCoro::Task<IssuerProfile> loadIssuerProfile(QString environmentKey) override;
    QCoro::Task<> saveIssuerProfile(QString environmentKey, IssuerProfile profile) override;

    QCoro::Task<EditorMode> loadEditorMode(QString editor) override;
    QCoro::Task<> saveEditorMode(QString editor, EditorMode mode) override;

    QCoro::Task<SigningMethod> loadSigningMethod() override;
    QCoro::Task<> saveSigningMethod(SigningMethod method) override;

    QCoro::Task<SigningSettings> loadSigningSettings() override;
    QCoro::Task<> saveSigningSettings(SigningSettings settings) override;

    // "issuer_profile:" + environment key
    static QString profileKey(const QString &environmentKey);
    // "editor_mode:" + editor
    static QString editorModeKey(const QString &editor);

private:
    AppDatabase &m_db;
};

} // namespace ravlo
