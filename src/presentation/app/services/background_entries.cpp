/*
 * Syncs the notifications when the poller entry is built and again at each tick of its timer. The
 * entry watches the API client, the poll minutes and the repository, so a change in one of them
 * stops the old timer, makes a new one and syncs at once. Every sync is a detached coroutine that
 * logs a std::exception instead of passing it on.
 */
#include "presentation/app/services/background_entries.h"

#include "presentation/app/host/startup.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/settings_entries.h"

#include <algorithm>
#include <chrono>

namespace ravlo {

namespace {

// A failed sync is only noted: the next tick tries again. Syncs may overlap; the repository
// ignores notifications it already has.
QCoro::Task<> syncNotifications(std::shared_ptr<NotificationRepository> repository)
{
    try {
        // The by-value parameter puts a reference to the repository in the coroutine's frame, so
        // it outlives a rebuild of the entry during this wait.
        co_await repository->sync();
    } catch (const std::exception &e) {
        Logger::get(u"App").info(QStringLiteral("Notification sync skipped: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

BackgroundEntries::BackgroundEntries(DataEntries &data, SettingsEntries &settings)
    : notificationPollerProvider(
          QStringLiteral("notificationPollerProvider"),
          [&data, &settings](BuildScope<std::shared_ptr<QTimer>> &s) -> std::shared_ptr<QTimer> {
              if (!s.watch(data.etaApiClientProvider))
                  return nullptr;
              const auto minutes = s.watch(settings.appSettingsProvider, [](const AsyncValue<AppSettings> &state) {
                  return state.value ? state.value->notificationPollMinutes : std::int64_t(5);
              });
              auto repository = s.watch(data.notificationRepositoryProvider);
              const auto syncOnce = [repository] { detach(syncNotifications(repository), Logger::get(u"App")); };
              syncOnce();
              auto timer = std::make_shared<QTimer>();
              // A stored 0 becomes 1 minute and 500 becomes 120; without the lower bound, a zero
              // interval would make the QTimer fire on every pass of the event loop.
              timer->setInterval(std::chrono::minutes(std::clamp<std::int64_t>(minutes, 1, 120)));
              QObject::connect(timer.get(), &QTimer::timeout, syncOnce);
              timer->start();
              s.onDispose([timer] { timer->stop(); });
              return timer;
          })
{
}

} // namespace ravlo
