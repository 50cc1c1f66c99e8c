#include "presentation/features/invoices/invoice_entries.h"

#include "domain/services/invoice_validator.h"
#include "presentation/app/services/app_services.h"

#include <QPointer>
#include <QTimer>

namespace ravlo {

// What the problem counts were computed with, and the counts by draft id with the change time of
// the draft they were computed for.
struct DraftProblemCache
{
    struct Inputs
    {
        const void *calculator = nullptr;
        const void *tables = nullptr;
        std::optional<AppSettings> settings;
        const void *signer = nullptr;
        bool signerAvailable = false;
        qint64 minute = 0;
        friend bool operator==(const Inputs &, const Inputs &) = default;
    };
    struct Count
    {
        DateTime updatedAt;
        int errors = 0;
    };

    Inputs inputs;
    quint64 generation = 0;
    QHash<QString, Count> counts;
};

namespace {

qint64 minuteOf(const DateTime &t)
{
    return t.toUtc().microsSinceEpoch() / 60'000'000;
}

int errorCount(const QList<ValidationIssue> &issues)
{
    return int(std::count_if(issues.begin(), issues.end(),
                             [](const ValidationIssue &i) { return i.severity == IssueSeverity::error; }));
}

} // namespace

InvoiceEntries::InvoiceEntries(AppServices &services)
    : signAndSendProvider(QStringLiteral("signAndSendProvider"),
                          [&services](auto &s) {
                              auto controller = std::make_shared<SignAndSendController>(services);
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

              // The date checks depend on the time: the counts are made again when the minute turns.
              auto timer = std::make_shared<QTimer>();
              timer->setSingleShot(true);
              const qint64 intoMinute = now.toUtc().microsSinceEpoch() / 1000 % 60'000;
              timer->setInterval(int(60'000 - intoMinute) + 5);
              Container *container = &s.container();
              QObject::connect(timer.get(), &QTimer::timeout, container->context(),
                               [container, this] { container->invalidate(draftProblemsProvider); });
              timer->start();
              s.onDispose([timer] { timer->stop(); });

              DraftProblemCache::Inputs inputs{calculator.get(), tables.get(), settings.value, signer.get(),
                                                signer->isAvailable(), minuteOf(now)};
              auto cache = m_problemCache;
              if (!(cache->inputs == inputs)) {
                  cache->inputs = inputs;
                  cache->counts.clear();
                  ++cache->generation;
              }
              const quint64 generation = cache->generation;
              ValidationContext context{.codeTables = *tables, .now = now};
              if (settings.value)
                  context.receiverIdThreshold = settings.value->effectiveReceiverIdThreshold();
              context.signerAvailable = inputs.signerAvailable;
              auto repository = s.read(services.repositories.draftRepositoryProvider);

              return [](QList<DraftSummary> list, std::shared_ptr<DraftProblemCache> cache, quint64 generation,
                        std::shared_ptr<const InvoiceCalculator> calculator, std::shared_ptr<const CodeTables> tables,
                        ValidationContext context,
                        std::shared_ptr<DraftRepository> repository) -> QCoro::Task<DraftProblems> {
                  DraftProblems problems;
                  for (const DraftSummary &d : list) {
                      if (d.status != DraftStatus::draft)
                          continue;
                      const auto known = cache->counts.constFind(d.id);
                      if (known != cache->counts.constEnd() && known->updatedAt.isAtSameMomentAs(d.updatedAt)) {
                          problems.insert(d.id, known->errors);
                          continue;
                      }
                      auto finding = repository->find(d.id);
                      const std::optional<DraftRecord> record = co_await finding;
                      if (!record)
                          continue;
                      const int errors =
                          errorCount(InvoiceValidator::validate(record->draft, calculator->calculate(record->draft), context));
                      problems.insert(d.id, errors);
                      if (cache->generation == generation)
                          cache->counts.insert(d.id, {d.updatedAt, errors});
                  }
                  Q_UNUSED(tables)
                  co_return problems;
              }(drafts.value.value_or(QList<DraftSummary>()), cache, generation, calculator, tables, context,
                repository);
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
