#include "presentation/features/receipts/receipt_providers.h"

#include "core/logging/logger.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/rate_limiter.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace ravlo {

EtaEnvironment receiptEnvironment(const std::optional<ConnectionConfig> &connection)
{
    return connection ? connection->environment : EtaEnvironment::preprod();
}

ReceiptLineDraft defaultReceiptLine(const AppSettings &settings, const QString &id)
{
    ReceiptLineDraft line;
    line.id = id;
    line.itemType = ItemType::egs;
    line.unitType = settings.defaultUnitType;
    line.quantity = Decimal(1);
    line.taxes = {TaxDraft{settings.defaultTaxType, settings.defaultTaxSubtype, settings.effectiveTaxRate(),
                           std::nullopt}};
    return line;
}

ReceiptBacklog ReceiptBacklog::of(const QList<LocalReceipt> &receipts, const std::optional<QString> &thisSerial,
                                  const DateTime &now)
{
    ReceiptBacklog backlog;
    for (const LocalReceipt &r : receipts) {
        if (!r.handledHere(thisSerial))
            continue;
        switch (r.status) {
        case LocalReceiptStatus::pending:
        case LocalReceiptStatus::unknown:
        case LocalReceiptStatus::submitting:
            ++backlog.waiting;
            backlog.overdue += r.overdueAt(now) ? 1 : 0;
            backlog.dueSoon += r.dueSoonAt(now) ? 1 : 0;
            break;
        case LocalReceiptStatus::invalid:
            backlog.invalidUncorrected += r.correctedBy ? 0 : 1;
            break;
        default:
            break;
        }
    }
    return backlog;
}

// ---- ReceiptQueue

struct ReceiptQueue::Flight
{
    QPromise<void> promise;
};

ReceiptQueue::ReceiptQueue(RepositoryRead repository, std::shared_ptr<TimeSource> time, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_time(std::move(time))
{
}

ReceiptQueue::~ReceiptQueue() = default;

void ReceiptQueue::build()
{
    m_ticked.reset();
    m_periodic.reset();
    m_firstPass.reset();
    schedulePeriodic();
    m_firstPass = m_time->schedule(2s, [this] { run(); });
    setState({});
}

void ReceiptQueue::schedulePeriodic()
{
    m_periodic = m_time->schedule(60s, [this] {
        // The timer running this call must outlive it: it is dropped at the next tick.
        m_ticked = std::move(m_periodic);
        schedulePeriodic();
        run();
    });
}

void ReceiptQueue::setState(ReceiptQueueState state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

QFuture<void> ReceiptQueue::start()
{
    if (m_flight)
        return m_flight->promise.future();
    m_flight = std::make_shared<Flight>();
    m_flight->promise.start();
    QFuture<void> ended = m_flight->promise.future();
    // A pass may end before it first waits.
    pass(m_flight);
    return ended;
}

QCoro::Task<> ReceiptQueue::run()
{
    QFuture<void> flight = start();
    co_await flight;
}

QCoro::Task<> ReceiptQueue::pass(std::shared_ptr<Flight> flight)
{
    QPointer<ReceiptQueue> self(this);
    // Whatever happens below, the flight ends: later ticks and run() callers would wait on it for good.
    const auto finish = qScopeGuard([&] {
        if (self && m_flight == flight)
            m_flight.reset();
        flight->promise.finish();
    });
    setState({true, m_state.lastRun, m_state.lastReport});
    ReceiptSubmitReport report;
    try {
        const std::shared_ptr<ReceiptRepository> repository = m_repository();
        auto submit = repository->submitPending();
        report = co_await submit;
        auto refresh = repository->refresh();
        co_await refresh;
    } catch (...) {
        QString why = u"unknown error"_s;
        try {
            throw;
        } catch (const Failure &failure) {
            why = failure.toString();
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
        }
        Logger::get(u"ReceiptQueue").warning(u"Receipt queue run failed: "_s + why);
        report = ReceiptSubmitReport();
        report.failure = std::current_exception();
    }
    if (self) {
        if (m_flight == flight)
            m_flight.reset();
        setState({false, Clock::system().now(), report});
    }
}

// ---- ReceiptClients

namespace {

// Closes the client when the last holder lets go of it.
struct ClosingClient
{
    explicit ClosingClient(std::shared_ptr<EtaReceiptApiClient> made) : client(std::move(made)) {}
    ClosingClient(const ClosingClient &) = delete;
    ClosingClient &operator=(const ClosingClient &) = delete;
    ~ClosingClient() { client->close(); }

    const std::shared_ptr<EtaReceiptApiClient> client;
};

} // namespace

struct ReceiptClients::State
{
    std::shared_ptr<PosRepository> pos;
    EtaEnvironment environment;
    CredentialStore store;
    QString language;
    std::shared_ptr<TimeSource> time;
    EtaReceiptApiClient::Options options;
    QHash<QString, std::shared_ptr<EtaReceiptApiClient>> clients;
    // Moves on each change of the devices, so that a client made from older rows is not kept.
    quint64 generation = 0;
};

ReceiptClients::ReceiptClients(std::shared_ptr<PosRepository> pos, EtaEnvironment environment, CredentialStore store,
                               QString language, std::shared_ptr<TimeSource> time,
                               EtaReceiptApiClient::Options options)
    : m_state(std::make_shared<State>(State{std::move(pos), std::move(environment), std::move(store),
                                            std::move(language), std::move(time), std::move(options), {}, 0}))
{
    // The first list is the one the clients are made from; every later one is a change.
    auto first = std::make_shared<bool>(true);
    m_devices = m_state->pos->watchProfiles().listen([this, first](const QList<PosProfile> &) {
        if (!std::exchange(*first, false))
            devicesChanged();
    });
}

ReceiptClients::~ReceiptClients() = default;

QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> ReceiptClients::clientFor(QString serial)
{
    const std::shared_ptr<State> state = m_state;
    if (std::shared_ptr<EtaReceiptApiClient> known = state->clients.value(serial))
        co_return known;
    const quint64 generation = state->generation;
    auto readProfile = state->pos->profile(serial);
    const std::optional<PosProfile> profile = co_await readProfile;
    auto readCredentials = state->pos->credentials(serial);
    const std::optional<PosCredentials> credentials = co_await readCredentials;
    if (!profile || !credentials || !credentials->isComplete())
        co_return std::shared_ptr<EtaReceiptApiClient>();
    if (generation == state->generation) {
        if (std::shared_ptr<EtaReceiptApiClient> known = state->clients.value(serial))
            co_return known;
    }
    EtaReceiptApiClient::Options options = state->options;
    options.limiters = std::make_shared<RateLimiterRegistry>(state->time);
    auto closing = std::make_shared<ClosingClient>(EtaReceiptApiClient::create(
        state->language, *credentials, state->environment, *profile, state->store, std::move(options)));
    std::shared_ptr<EtaReceiptApiClient> client(closing, closing->client.get());
    if (generation == state->generation)
        state->clients.insert(serial, client);
    co_return client;
}

ReceiptClientLookup ReceiptClients::lookup(std::shared_ptr<ReceiptClients> clients)
{
    return [clients = std::move(clients)](QString serial) { return clients->clientFor(std::move(serial)); };
}

void ReceiptClients::setLanguage(const QString &language)
{
    m_state->language = language;
    for (const std::shared_ptr<EtaReceiptApiClient> &client : std::as_const(m_state->clients))
        client->setAcceptLanguage(language);
}

void ReceiptClients::devicesChanged()
{
    ++m_state->generation;
    m_state->clients.clear();
}

QCoro::Task<> testPosLogin(PosProfile profile, PosCredentials credentials, EtaEnvironment environment,
                           QString language, EtaReceiptApiClient::Options options)
{
    // The token obtained must never reach the OS key store.
    const CredentialStore store(std::make_shared<InMemorySecureStore>());
    options.limiters.reset();
    const std::shared_ptr<EtaReceiptApiClient> client = EtaReceiptApiClient::create(
        language, std::move(credentials), std::move(environment), std::move(profile), store, std::move(options));
    std::exception_ptr failed;
    try {
        auto login = client->login();
        co_await login;
    } catch (...) {
        failed = std::current_exception();
    }
    client->close();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace ravlo
