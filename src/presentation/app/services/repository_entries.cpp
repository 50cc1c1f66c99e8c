/*
 * Builds the repositories on the database and, above them, the observable lists and counts. Each
 * repository entry watches what its constructor needs, and the stream entries watch a repository
 * and hand its stream to `holding` together with the repository. The environment key arrives in
 * two ways: the document, document type and code repositories receive it when built, while drafts,
 * submissions and notifications receive it as an argument of each list query. The builders refer
 * to the other entries by reference or through `this`, so those structs must stay in place while
 * the entries are in use.
 */
#include "presentation/app/services/repository_entries.h"

#include "data/repositories/code_repository_impl.h"
#include "data/repositories/document_repository_impl.h"
#include "data/repositories/document_type_repository_impl.h"
#include "data/repositories/draft_repository_impl.h"
#include "data/repositories/receiver_repository_impl.h"
#include "data/repositories/submission_repository_impl.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/app/services/root_entries.h"

namespace ravlo {

namespace {

// A function with a by-value parameter rather than a coroutine lambda: parameters live in the
// coroutine frame, while a lambda's captures live in the lambda object and could be gone before
// the answer arrives.
QCoro::Task<QList<EgsCodeRequest>> myCodesOf(std::shared_ptr<CodeRepository> repository)
{
    // No repository ends as a loaded, empty list, so an observer sees neither an error nor endless
    // loading.
    if (!repository)
        co_return {};
    co_return co_await repository->myCodes();
}

} // namespace

RepositoryEntries::RepositoryEntries(RootEntries &root, DataEntries &data)
    : submissionRepositoryProvider(QStringLiteral("submissionRepositoryProvider"),
                                   [&root, &data](auto &s) -> std::shared_ptr<SubmissionRepository> {
                                       auto db = s.watch(root.appDatabaseProvider);
                                       // The repository is given `*db`, not the shared pointer, so
                                       // the database must outlive it; `over` receives both for
                                       // that reason. The API client may be null, as the test in
                                       // myCodesProvider shows. No environment key is passed here,
                                       // so the queries below have to supply it.
                                       return over(db, new SubmissionRepositoryImpl(*db, s.watch(data.etaApiClientProvider),
                                                                                    *s.watch(root.clockProvider)));
                                   }),
      draftRepositoryProvider(QStringLiteral("draftRepositoryProvider"),
                              [&root](auto &s) -> std::shared_ptr<DraftRepository> {
                                  auto db = s.watch(root.appDatabaseProvider);
                                  // Needs neither the client nor the environment key, so a change
                                  // of connection gives no cause to build it again.
                                  return over(db, new DraftRepositoryImpl(*db, *s.watch(root.clockProvider)));
                              }),
      documentRepositoryProvider(QStringLiteral("documentRepositoryProvider"),
                                 [&root, &data](auto &s) -> std::shared_ptr<DocumentRepository> {
                                     auto db = s.watch(root.appDatabaseProvider);
                                     // The key is part of the construction, so another environment
                                     // means another repository, and callers do not pass a key
                                     // themselves.
                                     return over(db, new DocumentRepositoryImpl(*db, s.watch(data.etaApiClientProvider),
                                                                                s.watch(data.environmentKeyProvider),
                                                                                *s.watch(root.clockProvider)));
                                 }),
      documentTypeRepositoryProvider(QStringLiteral("documentTypeRepositoryProvider"),
                                     [&root, &data](auto &s) -> std::shared_ptr<DocumentTypeRepository> {
                                         auto db = s.watch(root.appDatabaseProvider);
                                         return over(db, new DocumentTypeRepositoryImpl(
                                                             *db, s.watch(data.etaApiClientProvider),
                                                             s.watch(data.environmentKeyProvider), *s.watch(root.clockProvider)));
                                     }),
      codeRepositoryProvider(QStringLiteral("codeRepositoryProvider"),
                             [&root, &data](auto &s) -> std::shared_ptr<CodeRepository> {
                                 auto db = s.watch(root.appDatabaseProvider);
                                 // This is built with a null client too; whoever needs the service
                                 // has to test the client first.
                                 return over(db, new CodeRepositoryImpl(*db, s.watch(data.etaApiClientProvider),
                                                                        s.watch(data.environmentKeyProvider),
                                                                        *s.watch(root.clockProvider)));
                             }),
      receiverRepositoryProvider(QStringLiteral("receiverRepositoryProvider"),
                                 [&root](auto &s) -> std::shared_ptr<ReceiverRepository> {
                                     auto db = s.watch(root.appDatabaseProvider);
                                     return over(db, new ReceiverRepositoryImpl(*db, *s.watch(root.clockProvider)));
                                 }),
      draftsProvider(streamEntry<QList<DraftSummary>>(QStringLiteral("draftsProvider"), [this, &data](auto &s) {
          auto repository = s.watch(draftRepositoryProvider);
          // The key is watched here because the draft repository does not know it. When the key
          // changes, the entry opens a new stream for the new environment's drafts.
          return holding(s, repository, repository->watchDraftSummaries(s.watch(data.environmentKeyProvider)));
      })),
      localSubmissionsProvider(streamEntry<QList<LocalSubmission>>(QStringLiteral("localSubmissionsProvider"),
                                                                   [this, &data](auto &s) {
                                                                       auto repository = s.watch(submissionRepositoryProvider);
                                                                       return holding(s, repository,
                                                                                      repository->watchLocal(
                                                                                          s.watch(data.environmentKeyProvider)));
                                                                   })),
      submissionHighlightsProvider(streamEntry<SubmissionHighlights>(
          QStringLiteral("submissionHighlightsProvider"), [this, &data](auto &s) {
              auto repository = s.watch(submissionRepositoryProvider);
              // The limit passed is 5, however many submissions are stored: with 12 of them it is
              // still 5.
              return holding(s, repository,
                             repository->watchHighlights(s.watch(data.environmentKeyProvider), newestHighlighted));
          })),
      localSubmissionProvider([this](const QString &id) {
          // Each id gets an entry of its own. The id is captured by value, since the reference
          // parameter is valid only during this call while the builder can run later. The inner
          // optional tells a submission that does not exist from one still loading.
          return streamEntry<std::optional<LocalSubmission>>(QStringLiteral("localSubmissionProvider"), [this, id](auto &s) {
              auto repository = s.watch(submissionRepositoryProvider);
              // The id alone selects the submission; no environment key takes part.
              return holding(s, repository, repository->watchOne(id));
          });
      }),
      notificationsProvider(streamEntry<QList<AppNotification>>(QStringLiteral("notificationsProvider"), [&data](auto &s) {
          // This repository belongs to the data entries, not to this struct, but is watched in the
          // same way.
          auto repository = s.watch(data.notificationRepositoryProvider);
          return holding(s, repository, repository->watch(s.watch(data.environmentKeyProvider)));
      })),
      unreadNotificationCountProvider(streamEntry<int>(QStringLiteral("unreadNotificationCountProvider"), [&data](auto &s) {
          auto repository = s.watch(data.notificationRepositoryProvider);
          // The count has its own stream, so a screen that shows only the number need not observe
          // the whole list.
          return holding(s, repository, repository->watchUnreadCount(s.watch(data.environmentKeyProvider)));
      })),
      savedReceiversProvider(streamEntry<QList<SavedReceiver>>(QStringLiteral("savedReceiversProvider"), [this](auto &s) {
          auto repository = s.watch(receiverRepositoryProvider);
          // No key is passed, so the saved receivers are not narrowed to one environment here.
          return holding(s, repository, repository->watchAll());
      })),
      myCodesProvider(futureEntry<QList<EgsCodeRequest>>(
          QStringLiteral("myCodesProvider"), [this, &data](auto &s) -> QCoro::Task<QList<EgsCodeRequest>> {
              // The client is tested before the code repository is watched, so without one that
              // repository is not asked for at all. Because the client itself is watched, the list
              // is read again once a client appears.
              if (!s.watch(data.etaApiClientProvider))
                  return myCodesOf(nullptr);
              // The lambda is no coroutine: it passes the shared pointer on and returns the task,
              // and myCodesOf keeps the repository alive until the codes are read.
              return myCodesOf(s.watch(codeRepositoryProvider));
          }))
{
}

} // namespace ravlo
