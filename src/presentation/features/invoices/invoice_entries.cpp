/*
 * Builds the entries that the invoices screens watch, with most of the work in the drafts' problem
 * counts. That entry gathers the drafts, calculator, code tables, settings and signer, and
 * compares them with the inputs of the kept counts. It then hands the drafts and a checking
 * function to DraftProblemCounts. The cache sits outside the entry's build, so counts last from
 * one build to the next while the inputs stay equal. A timer starts the next build when the minute
 * turns.
 */
#include "presentation/features/invoices/invoice_entries.h"

#include "domain/services/draft_problem_counts.h"
#include "domain/services/invoice_validator.h"
#include "presentation/app/services/app_services.h"

#include <QPointer>
#include <QTimer>

namespace ravlo {

// What the problem counts were computed with, and the counts kept for those inputs.
struct DraftProblemCache
{
    // The pointers are compared by address and never followed, so a replaced object counts as a
    // change even if its content is the same.
    struct Inputs
    {
        const void *repository = nullptr;
        const void *calculator = nullptr;
        const void *tables = nullptr;
        // What the counts take from the settings: a change of language or look counts nothing again.
        std::optional<Decimal> receiverIdThreshold;
        const void *signer = nullptr;
        bool signerAvailable = false;
        friend bool operator==(const Inputs &, const Inputs &) = default;
    };

    Inputs inputs;
    // Null until the first build of the problem counts.
    std::shared_ptr<DraftProblemCounts> counts;
};

// The build functions keep the address of the services, and the problem counts also keep this
// object's, so both must stay in place while the container can run them.
InvoiceEntries::InvoiceEntries(AppServices &services)
    : signAndSendProvider(QStringLiteral("signAndSendProvider"),
                          [&services](auto &s) {
                              auto controller = std::make_shared<SignAndSendController>(services);
                              // The listener holds the controller weakly, so it doesn't keep it
                              // alive. Progress that comes after the controller is gone is
                              // ignored.
                              std::weak_ptr<SignAndSendController> weak = controller;
                              s.listen(services.signing.cloudSigningProgressProvider,
                                       std::function<void(const AsyncValue<std::optional<CloudSigningProgress>> &)>(
                                           [weak](const auto &progress) {
                                               if (auto c = weak.lock())
                                                   c->progressChanged(progress.value.value_or(std::nullopt));
                                           }));
                              return controller;
                          }),
      draftProblemsProvider(futureEntry<DraftProblems>(
          QStringLiteral("draftProblemsProvider"),
          [this, &services](BuildScope<AsyncValue<DraftProblems>> &s) -> QCoro::Task<DraftProblems> {
              const auto drafts = s.watch(services.repositories.draftsProvider);
              const auto calculator = s.watch(services.signing.invoiceCalculatorProvider);
              const auto tables = s.watch(services.root.codeTablesProvider);
              const auto settings = s.watch(services.settings.appSettingsProvider);
              const auto signer = s.watch(services.signing.documentSignerProvider);
              const Clock *clock = s.read(services.root.clockProvider);
              const DateTime now = clock->now();

              // The date checks depend on the time: when the minute turns the counts are made again, from
              // what is kept of each draft.
              auto timer = std::make_shared<QTimer>();
              timer->setSingleShot(true);
              // Milliseconds since the minute began. At 42.5 seconds past, this is 42500 and the
              // timer runs for 17505 ms; the extra 5 ms make it fire just after the turn, not just
              // before.
              const qint64 intoMinute = now.toUtc().microsSinceEpoch() / 1000 % 60'000;
              timer->setInterval(int(60'000 - intoMinute) + 5);
              Container *container = &s.container();
              // With the container's context as receiver, Qt drops the connection when that object
              // is destroyed, so the raw container pointer isn't used after it.
              QObject::connect(timer.get(), &QTimer::timeout, container->context(),
                               [container, this] { container->invalidate(draftProblemsProvider); });
              timer->start();
              // This callback also owns the timer, which would otherwise be destroyed when the
              // build returns and never fire.
              s.onDispose([timer] { timer->stop(); });

              auto repository = s.read(services.repositories.draftRepositoryProvider);
              std::optional<Decimal> threshold;
              if (settings.value)
                  threshold = settings.value->effectiveReceiverIdThreshold();
              DraftProblemCache::Inputs inputs{repository.get(), calculator.get(), tables.get(), threshold,
                                                signer.get(), signer->isAvailable()};
              // Counts made with other inputs are dropped, and so is a count still under way for them.
              auto cache = m_problemCache;
              // The time is not among the inputs, so a build at the turn of the minute keeps the
              // same counts object and passes it the new time below.
              if (!cache->counts || !(cache->inputs == inputs)) {
                  cache->inputs = inputs;
                  cache->counts = std::make_shared<DraftProblemCounts>(repository);
              }
              ValidationContext context{.codeTables = *tables, .now = now};
              // Until the settings have a value, the context keeps its own default threshold.
              if (threshold)
                  context.receiverIdThreshold = *threshold;
              context.signerAvailable = inputs.signerAvailable;
              // Runs on the pool's threads: holds the calculator and the tables the context refers to.
              DraftProblemCounts::Counter counter = [calculator, tables, context](const InvoiceDraft &draft) {
                  return DraftProblemCounts::tallyOf(
                      draft, InvoiceValidator::validate(draft, calculator->calculate(draft), context));
              };
              // While the drafts load the result is an empty table, which makes no draft ready.
              // The lambda captures nothing, so its coroutine doesn't depend on the temporary
              // closure.
              if (!drafts.value)
                  return []() -> QCoro::Task<DraftProblems> { co_return DraftProblems(); }();
              return cache->counts->counts(*drafts.value, std::move(counter), now);
          },
          EntryOptions{.autoDispose = true})),
      draftSelectionProvider(QStringLiteral("draftSelectionProvider"),
                             [](auto &) { return std::make_shared<DraftSelection>(); },
                             EntryOptions{.autoDispose = true}),
      invoiceCsvActionsProvider(QStringLiteral("invoiceCsvActionsProvider"),
                                [](auto &) { return std::make_shared<InvoiceCsvActions>(); }),
      m_problemCache(std::make_shared<DraftProblemCache>())
{
}

} // namespace ravlo
