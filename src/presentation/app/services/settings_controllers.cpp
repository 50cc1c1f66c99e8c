/*
 * Implements how settings are loaded, changed and published. Operations copy what they need from
 * the controller before they suspend, because it can be destroyed while a write is under way.
 * Language and issuer profile are written first and published after; the editor mode goes the
 * other way round.
 */
#include "presentation/app/services/settings_controllers.h"

#include "core/logging/logger.h"

#include <QCoro/QCoroSignal>

namespace ravlo {

AppSettingsController::AppSettingsController(std::shared_ptr<SettingsRepository> repository)
    : StoredValueController<AppSettings>([repository] { return repository->loadSettings(); },
                                         [repository](AppSettings s) { return repository->saveSettings(std::move(s)); })
{
}

QCoro::Task<> AppSettingsController::setLanguage(AppLanguage language)
{
    QPointer<StateHolderSignals> self(this);
    // The signal can fire while the state is still loading, so the test is repeated after each
    // one.
    while (self && state().isLoading())
        co_await qCoro(self.data(), &StateHolderSignals::changed);
    if (!self)
        co_return;
    // Must come before the value is dereferenced below.
    if (state().hasError())
        std::rethrow_exception(state().error);
    if (state().value->language == language)
        co_return;
    AppSettings changed = *state().value;
    changed.language = language;
    co_await save(std::move(changed));
}

QCoro::Task<> IssuerProfileController::saveTo(QString environmentKey, IssuerProfile profile)
{
    QPointer<StateHolderSignals> self(this);
    auto write = m_save;
    // Compared before the key is moved away, and while this controller surely still exists.
    const bool own = environmentKey == m_key;
    co_await write(std::move(environmentKey), profile);
    if (self && own)
        this->setValue(std::move(profile));
}

QCoro::Task<IssuerProfile> IssuerProfileController::load()
{
    auto read = m_load;
    co_return co_await read();
}

QCoro::Task<std::optional<CloudSigningProgress>> CloudSigningProgressController::load()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<ConnectionConfig>> ConnectionController::load()
{
    auto repository = m_repository;
    co_return co_await repository->load();
}

QString editorKindName(EditorKind kind)
{
    // The name is the key under which the mode is stored, so changing it would lose the saved
    // choice.
    return kind == EditorKind::invoice ? QStringLiteral("invoice") : QStringLiteral("receipt");
}

QCoro::Task<EditorMode> EditorModeController::load()
{
    auto repository = m_repository;
    co_return co_await repository->loadEditorMode(editorKindName(m_kind));
}

QCoro::Task<> EditorModeController::set(EditorMode mode)
{
    // The write below runs even when the mode is unchanged, so choosing it again retries a failed
    // save.
    if (!state().value || *state().value != mode)
        setValue(mode);
    auto repository = m_repository;
    const auto name = editorKindName(m_kind);
    try {
        co_await repository->saveEditorMode(name, mode);
    } catch (const std::exception &e) {
        Logger::get(u"App").warning(QStringLiteral("Saving the editor mode failed: ") + QString::fromUtf8(e.what()),
                                    e);
    }
}

} // namespace ravlo
