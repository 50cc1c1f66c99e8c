#pragma once

#include "core/config/eta_environment.h"
#include "domain/entities/cloud_signing.h"
#include "domain/entities/settings.h"
#include "domain/entities/signing_method.h"
#include "domain/repositories/connection_repository.h"
#include "domain/repositories/settings_repository.h"
#include "presentation/app/container/kinds.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

// A stored setting: loaded through its repository; save() writes first and publishes the saved
// value afterwards, so a failed write reaches the caller and leaves the state as it was.
template<typename S>
class StoredValueController : public StateHolder<S>
{
public:
    using Load = std::function<QCoro::Task<S>()>;
    using Save = std::function<QCoro::Task<>(S)>;

    StoredValueController(Load load, Save save) : m_load(std::move(load)), m_save(std::move(save)) {}

    QCoro::Task<> save(S value)
    {
        QPointer<StateHolderSignals> self(this);
        auto write = m_save; // the operation keeps what it uses, whatever happens to this holder
        co_await write(value);
        if (self)
            this->setValue(std::move(value));
    }

protected:
    QCoro::Task<S> load() override
    {
        auto read = m_load;
        co_return co_await read();
    }

private:
    Load m_load;
    Save m_save;
};

class AppSettingsController final : public StoredValueController<AppSettings>
{
public:
    explicit AppSettingsController(std::shared_ptr<SettingsRepository> repository);

    // Saves the loaded settings with only the language replaced; writes nothing when the language
    // is already the given one. Fails when the settings could not be loaded.
    QCoro::Task<> setLanguage(AppLanguage language);
};

// The issuer profile of one environment: the controller is made again for each environment key.
class IssuerProfileController final : public StateHolder<IssuerProfile>
{
public:
    using Load = std::function<QCoro::Task<IssuerProfile>()>;
    using SaveTo = std::function<QCoro::Task<>(QString, IssuerProfile)>;

    IssuerProfileController(QString environmentKey, Load load, SaveTo save)
        : m_key(std::move(environmentKey)), m_load(std::move(load)), m_save(std::move(save))
    {
    }

    const QString &environmentKey() const { return m_key; }

    // Writes under this controller's environment and publishes the saved value.
    QCoro::Task<> save(IssuerProfile profile) { return saveTo(m_key, std::move(profile)); }

    // Writes under the given environment key; publishes only when it is this controller's own,
    // so a profile taken under another environment never shows as this one's.
    QCoro::Task<> saveTo(QString environmentKey, IssuerProfile profile);

protected:
    QCoro::Task<IssuerProfile> load() override;

private:
    QString m_key;
    Load m_load;
    SaveTo m_save;
};

using SigningSettingsController = StoredValueController<SigningSettings>;
using SigningMethodController = StoredValueController<SigningMethod>;

// The saved connection; it changes through the connection repository, after which its entry is
// invalidated.
class ConnectionController final : public StateHolder<std::optional<ConnectionConfig>>
{
public:
    explicit ConnectionController(std::shared_ptr<ConnectionRepository> repository)
        : m_repository(std::move(repository))
    {
    }

protected:
    QCoro::Task<std::optional<ConnectionConfig>> load() override;

private:
    std::shared_ptr<ConnectionRepository> m_repository;
};

enum class EditorKind { invoice, receipt };
QString editorKindName(EditorKind kind);
inline size_t qHash(EditorKind kind, size_t seed = 0) { return ::qHash(static_cast<int>(kind), seed); }

// The layout of one kind of editor: a change is published at once, then written; a failed write
// is logged and the new mode stays for the rest of the run.
class EditorModeController final : public StateHolder<EditorMode>
{
public:
    EditorModeController(std::shared_ptr<SettingsRepository> repository, EditorKind kind)
        : m_repository(std::move(repository)), m_kind(kind)
    {
    }

    QCoro::Task<> set(EditorMode mode);

protected:
    QCoro::Task<EditorMode> load() override;

private:
    std::shared_ptr<SettingsRepository> m_repository;
    EditorKind m_kind;
};

// The progress of the remote signing job now running, or none: set by the remote-signing
// repository each time it polls the job, watched by the screens that submit.
class CloudSigningProgressController final : public StateHolder<std::optional<CloudSigningProgress>>
{
public:
    void set(std::optional<CloudSigningProgress> progress) { setValue(std::move(progress)); }

protected:
    QCoro::Task<std::optional<CloudSigningProgress>> load() override;
};

} // namespace ravlo
