/*
 * Wires the receipt feature together as container entries that build their values from one
 * another. The database, clock and receipt environment feed the repositories, whose streams feed
 * the lists of profiles, receipts, drafts and products; the backlog, recent items and starter
 * products are derived from those lists. Entries watch what should rebuild them, and read what
 * they need only at the moment of a call. Objects that can be kept longer than the container, such
 * as the login tester and the queue, check that it still exists before reading from it.
 */
#include "presentation/features/receipts/receipt_entries.h"

#include "core/errors/failure.h"
#include "data/repositories/catalog_repository_impl.h"
#include "data/repositories/pos_repository_impl.h"
#include "data/repositories/receipt_draft_repository_impl.h"
#include "data/repositories/receipt_repository_impl.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/app/services/repository_entries.h"
#include "presentation/app/services/root_entries.h"
#include "presentation/app/services/settings_entries.h"
#include "presentation/features/receipts/catalog_providers.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace ravlo {

namespace {

// The co_return makes this a coroutine, so the exception is stored in the task and reaches whoever
// awaits it, as a failed login test would, instead of being thrown out of the call itself.
QCoro::Task<> outlivedContainer()
{
    throw UnexpectedFailure(QStringLiteral("The connection test outlived its container"));
    co_return;
}

} // namespace

// The builders capture this and the entry groups by reference. Those groups must therefore outlive
// this object's use, and the object must stay at its address as long as a container can still run
// a builder. Builders also name members declared later, so none may run before construction ends.
ReceiptEntries::ReceiptEntries(RootEntries &root, DataEntries &data, SettingsEntries &settings,
                               RepositoryEntries &repositories)
    : receiptEnvironmentProvider(QStringLiteral("receiptEnvironmentProvider"),
                                 [&data](auto &s) {
                                     // Two kinds of absence fold into one: a connection with no
                                     // value yet and a loaded value that holds no connection both
                                     // reach receiptEnvironment as none, so there is an
                                     // environment to build on in either case.
                                     return s.watch(data.connectionProvider, [](const AsyncValue<std::optional<ConnectionConfig>> &v) {
                                         return receiptEnvironment(v.value ? *v.value : std::nullopt);
                                     });
                                 }),
      posRepositoryProvider(QStringLiteral("posRepositoryProvider"),
                            [this, &root, &data](auto &s) -> std::shared_ptr<PosRepository> {
                                // Since the environment is watched, a change of it leads to a new
                                // repository, and from there to new profile streams and to
                                // everything that watches them.
                                return PosRepositoryImpl::create(s.watch(root.appDatabaseProvider),
                                                                 *s.watch(data.credentialStoreProvider),
                                                                 s.watch(receiptEnvironmentProvider),
                                                                 *s.watch(root.clockProvider));
                            }),
      posProfilesProvider(streamEntry<QList<PosProfile>>(QStringLiteral("posProfilesProvider"), [this](auto &s) {
          auto repository = s.watch(posRepositoryProvider);
          return holding(s, repository, repository->watchProfiles());
      })),
      thisPosProvider(QStringLiteral("thisPosProvider"),
                      [this](auto &s) -> std::optional<PosProfile> {
                          // The first profile marked thisDevice wins, as when an editor starts; a
                          // device without one gives none, not an error.
                          for (const PosProfile &profile : listOf(s.watch(posProfilesProvider))) {
                              if (profile.thisDevice)
                                  return profile;
                          }
                          return std::nullopt;
                      }),
      receiptClientsProvider(QStringLiteral("receiptClientsProvider"),
                             [this, &root, &data](BuildScope<std::shared_ptr<ReceiptClients>> &s) {
                                 // The language is read here, not watched: a change of language is
                                 // passed to the existing clients by the listener below instead of
                                 // replacing them. The watched values do cause a new set of
                                 // clients.
                                 auto clients = std::make_shared<ReceiptClients>(
                                     s.watch(posRepositoryProvider), s.watch(receiptEnvironmentProvider),
                                     *s.watch(data.credentialStoreProvider),
                                     languageCode(s.read(data.appLanguageProvider)), s.watch(root.timeSourceProvider));
                                 // The listener holds only a weak pointer, so it does not keep the
                                 // clients alive; a language change that arrives after they are
                                 // gone does nothing.
                                 std::weak_ptr<ReceiptClients> weak = clients;
                                 s.listen(data.appLanguageProvider,
                                          std::function<void(const AppLanguage &)>([weak](const AppLanguage &language) {
                                              if (auto live = weak.lock())
                                                  live->setLanguage(languageCode(language));
                                          }));
                                 return clients;
                             }),
      receiptRepositoryProvider(QStringLiteral("receiptRepositoryProvider"),
                                [this, &root](auto &s) -> std::shared_ptr<ReceiptRepository> {
                                    ReceiptRepositoryOptions options;
                                    // Only the clock is set; the other options keep their
                                    // defaults.
                                    options.clock = s.watch(root.clockProvider);
                                    return ReceiptRepositoryImpl::create(
                                        s.watch(root.appDatabaseProvider), s.watch(receiptEnvironmentProvider),
                                        s.watch(posRepositoryProvider), ReceiptClients::lookup(s.watch(receiptClientsProvider)),
                                        options);
                                }),
      issueReceiptProvider(QStringLiteral("issueReceiptProvider"),
                           [this, &root](auto &s) {
                               return std::make_shared<IssueReceiptUseCase>(*s.watch(root.codeTablesProvider),
                                                                            s.watch(receiptRepositoryProvider),
                                                                            *s.watch(root.clockProvider));
                           }),
      localReceiptsProvider(streamEntry<QList<LocalReceipt>>(QStringLiteral("localReceiptsProvider"), [this](auto &s) {
          auto repository = s.watch(receiptRepositoryProvider);
          return holding(s, repository, repository->watch());
      })),
      localReceiptProvider([this](const QString &uuid) {
          // Makes one entry for each uuid asked for. The uuid is copied into the builder, because
          // the parameter is a reference that may be gone by the time the builder runs.
          return Entry<std::optional<LocalReceipt>>(QStringLiteral("localReceiptProvider"),
                                                    [this, uuid](auto &s) -> std::optional<LocalReceipt> {
                                                        // Searches the watched list instead of querying the
                                                        // repository, so the value follows each change of
                                                        // the list and becomes none when the receipt is not
                                                        // in it.
                                                        for (const LocalReceipt &r : listOf(s.watch(localReceiptsProvider))) {
                                                            if (r.uuid == uuid)
                                                                return r;
                                                        }
                                                        return std::nullopt;
                                                    });
      }),
      receiptBacklogProvider(QStringLiteral("receiptBacklogProvider"),
                             [this, &root](auto &s) {
                                 // The backlog is worked out from the receipts, this device's
                                 // serial, if it has a profile, and the time of this build. A
                                 // change of a watched value recomputes it; the passing of time
                                 // alone does not.
                                 const auto receipts = listOf(s.watch(localReceiptsProvider));
                                 const auto device = s.watch(thisPosProvider);
                                 const Clock &clock = *s.watch(root.clockProvider);
                                 return ReceiptBacklog::of(receipts, device ? std::optional(device->serial) : std::nullopt,
                                                           clock.now());
                             }),
      receiptDraftRepositoryProvider(QStringLiteral("receiptDraftRepositoryProvider"),
                                     [this, &root](auto &s) -> std::shared_ptr<ReceiptDraftRepository> {
                                         return ReceiptDraftRepositoryImpl::create(s.watch(root.appDatabaseProvider),
                                                                                   s.watch(receiptEnvironmentProvider),
                                                                                   *s.watch(root.clockProvider));
                                     }),
      receiptDraftsProvider(streamEntry<QList<SavedReceiptDraft>>(QStringLiteral("receiptDraftsProvider"), [this](auto &s) {
          auto repository = s.watch(receiptDraftRepositoryProvider);
          return holding(s, repository, repository->watch());
      })),
      posLoginTesterProvider(QStringLiteral("posLoginTesterProvider"),
                             [this, &data](auto &s) {
                                 // The environment and the language are read at each call.
                                 // A tester kept past its container finds no container to read.
                                 QPointer<QObject> alive(s.container().context());
                                 // A raw pointer that may be followed only after alive has been
                                 // tested, since it does not notice the container's end itself.
                                 Container *container = &s.container();
                                 return PosLoginTester([this, &data, alive, container](PosProfile profile,
                                                                                       PosCredentials credentials) {
                                     // Tested at each call, before the two reads below. Both reads
                                     // happen while the arguments are prepared, so the test works
                                     // with the environment and language of that moment, even if
                                     // they change while it runs.
                                     if (!alive)
                                         return outlivedContainer();
                                     return testPosLogin(std::move(profile), std::move(credentials),
                                                         container->read(receiptEnvironmentProvider),
                                                         languageCode(container->read(data.appLanguageProvider)));
                                 });
                             }),
      receiptQueueProvider(QStringLiteral("receiptQueueProvider"),
                           [this, &root](BuildScope<std::shared_ptr<ReceiptQueue>> &s) {
                               // The result is not used: the watch is there so that a new
                               // repository runs this builder again, which calls build() on the
                               // queue once more.
                               s.watch(receiptRepositoryProvider);
                               // A rebuild takes over the queue of the previous build, so its
                               // state and the connections made to it survive a change of
                               // repository. Only the first build finds no previous value and
                               // creates one.
                               std::shared_ptr<ReceiptQueue> queue = s.previous() ? *s.previous() : nullptr;
                               if (!queue) {
                                   // Each pass reads the repository in force then; a queue held past its
                                   // container finds none and only logs its failed pass.
                                   QPointer<QObject> alive(s.container().context());
                                   Container *container = &s.container();
                                   // The queue is given a function instead of a repository. With a
                                   // fixed repository, a queue kept across rebuilds would go on
                                   // working with the one it was created with.
                                   queue = std::make_shared<ReceiptQueue>(
                                       [this, alive, container]() -> std::shared_ptr<ReceiptRepository> {
                                           if (!alive)
                                               throw std::logic_error("The receipt queue outlived its container");
                                           return container->read(receiptRepositoryProvider);
                                       },
                                       s.watch(root.timeSourceProvider));
                               }
                               // Runs after the first build and after every rebuild, for a new
                               // queue and a kept one alike.
                               queue->build();
                               return queue;
                           }),
      receiptQueueStateProvider(QStringLiteral("receiptQueueStateProvider"),
                                [this](BuildScope<ReceiptQueueState> &s) {
                                    auto queue = s.watch(receiptQueueProvider);
                                    auto publish = s.publisher();
                                    // The queue is both sender and context, so the raw pointer in
                                    // the lambda is used only while the queue itself is emitting.
                                    // Capturing the shared pointer instead would let the
                                    // connection keep its own queue alive.
                                    auto connection = QObject::connect(queue.get(), &ReceiptQueue::changed, queue.get(),
                                                                       [publish, raw = queue.get()] { publish(raw->state()); });
                                    // The queue can outlast this build, so its connection has to
                                    // be cut; otherwise each rebuild would add another one and a
                                    // single change would be published several times.
                                    s.onDispose([connection] { QObject::disconnect(connection); });
                                    // Gives the state at the time of the build; later states
                                    // arrive through publish.
                                    return queue->state();
                                }),
      recentReceiptItemsProvider(
          QStringLiteral("recentReceiptItemsProvider"),
          [this](BuildScope<QList<ReceiptLineDraft>> &s) {
              const QList<LocalReceipt> receipts = listOf(s.watch(localReceiptsProvider));
              // With no receipts the items are emptied at once, without a pool run and without
              // keeping the previous ones.
              if (receipts.isEmpty())
                  return QList<ReceiptLineDraft>();
              // Reading up to a hundred receipts' texts holds the UI thread too long (the till opens
              // with them): they are read on the pool, and the items known before stay until then.
              // A watcher owned by the container's context, not then(context): Qt 6.4 asserts when
              // that context is gone before the pool's work ends, as on closing right after a sale.
              auto publish = s.publisher();
              // As a child of the container's context the watcher is destroyed with it, and its
              // finished handler then no longer runs, so nothing is published into a closed
              // container.
              auto *watcher = new QFutureWatcher<QList<ReceiptLineDraft>>(s.container().context());
              // Connected before setFuture, so that even work that ends at once is noticed.
              QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, publish] {
                  // A failed read leaves the items known before.
                  if (watcher->future().resultCount() > 0)
                      publish(watcher->result());
                  // The watcher is the sender of the signal being handled, so it is deleted later
                  // from the event loop, not inside its own handler. Each build creates its own
                  // watcher, which would otherwise stay until the context ends.
                  watcher->deleteLater();
              });
              // The receipts are captured by value and nothing else is, so the pool thread touches
              // neither this object nor the container.
              watcher->setFuture(QtConcurrent::run([receipts] { return recentItemsOf(receipts); }));
              // The builder returns without waiting for the pool: on the first build that is an
              // empty list, on later ones the items published before.
              return s.previous().value_or(QList<ReceiptLineDraft>());
          }),
      catalogRepositoryProvider(QStringLiteral("catalogRepositoryProvider"),
                                [this, &root](auto &s) -> std::shared_ptr<CatalogRepository> {
                                    auto db = s.watch(root.appDatabaseProvider);
                                    return over(db, new CatalogRepositoryImpl(*db, s.watch(receiptEnvironmentProvider),
                                                                              *s.watch(root.clockProvider)));
                                }),
      productsProvider(streamEntry<QList<Product>>(QStringLiteral("productsProvider"), [this](auto &s) {
          auto repository = s.watch(catalogRepositoryProvider);
          return holding(s, repository, repository->watchProducts());
      })),
      productCategoriesProvider(streamEntry<QList<ProductCategory>>(QStringLiteral("productCategoriesProvider"), [this](auto &s) {
          auto repository = s.watch(catalogRepositoryProvider);
          return holding(s, repository, repository->watchCategories());
      })),
      newItemCodesProvider(QStringLiteral("newItemCodesProvider"),
                           [this, &repositories](auto &s) {
                               // The products are passed as an optional value, so newItemCodes can
                               // tell a list that is not loaded from an empty one. The user's own
                               // codes come through listOf as a plain list.
                               return newItemCodes(s.watch(productsProvider).value,
                                                   listOf(s.watch(repositories.myCodesProvider)));
                           }),
      starterProductsProvider(QStringLiteral("starterProductsProvider"),
                              [this, &settings](auto &s) {
                                  // Built from four watched sources, so the suggestions are worked
                                  // out again when, for example, the recent items arrive from the
                                  // pool. Until the settings have a value, default ones stand in.
                                  return starterProducts(s.watch(productsProvider).value, s.watch(recentReceiptItemsProvider),
                                                         s.watch(settings.appSettingsProvider).value.value_or(AppSettings()),
                                                         s.watch(newItemCodesProvider));
                              }),
      starterProductCountProvider(QStringLiteral("starterProductCountProvider"),
                                  [this](auto &s) { return s.watch(starterProductsProvider).size(); }),
      m_settings(settings),
      m_repositories(repositories)
{
}

// Takes the suggestions as they are at the call; later changes of the entry do not affect the
// running task. The ravlo:: prefix is needed because the plain name would find this member, not
// the free function.
QCoro::Task<qsizetype> ReceiptEntries::addStarterProducts(Container &container) const
{
    return ravlo::addStarterProducts(container.read(catalogRepositoryProvider), container.read(starterProductsProvider));
}

// Hands the work to the free function of the same name, with the repositories and settings in
// force at the call. The container is not kept alive by the task, so the callback has to check for
// it.
QCoro::Task<qsizetype> ReceiptEntries::addNewItemCodes(Container &container) const
{
    QPointer<QObject> alive(container.context());
    Container *held = &container;
    // Points at the entry itself, so the callback does not need this object's pointer; the
    // repository entries must still exist when it runs.
    const auto *myCodes = &m_repositories.myCodesProvider;
    return ravlo::addNewItemCodes(container.read(m_repositories.codeRepositoryProvider),
                                  container.read(catalogRepositoryProvider), container.read(receiptRepositoryProvider),
                                  container.read(m_settings.appSettingsProvider).value.value_or(AppSettings()),
                                  [alive, held, myCodes] {
                                      // Invalidating makes the list of codes load afresh instead
                                      // of staying as it was before the call. If the container has
                                      // closed in the meantime, there is no list left to refresh
                                      // and the callback does nothing.
                                      if (alive)
                                          held->invalidate(*myCodes);
                                  });
}

} // namespace ravlo
