#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/date_time.h"
#include "core/utils/watch_stream.h"
#include "data/local/credential_store.h"
#include "data/remote/eta_receipt_api_client.h"
#include "data/remote/time_source.h"
#include "data/repositories/receipt_repository_impl.h"
#include "domain/entities/settings.h"
#include "domain/receipts/local_receipt.h"
#include "domain/receipts/receipt_records.h"
#include "domain/repositories/pos_repository.h"
#include "domain/repositories/receipt_repository.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// What the receipt entries of the service container hold: each is built here so that the
// container only wires it.

namespace ravlo {

// The environment of the receipt engine and the catalogue: the saved connection's, else the
// built-in pre-production one.
EtaEnvironment receiptEnvironment(const std::optional<ConnectionConfig> &connection);

// The blank receipt line of the user's defaults: one unit, EGS, and the default tax at the
// effective rate.
ReceiptLineDraft defaultReceiptLine(const AppSettings &settings, const QString &id = {});

// The receipts that still need this device, counted for the dashboard, the till and the frame.
struct ReceiptBacklog
{
    qsizetype waiting = 0; // pending, unknown or submitting
    qsizetype overdue = 0;
    qsizetype dueSoon = 0;
    qsizetype invalidUncorrected = 0;

    // Over the receipts this device handles (the serial of this device, none without one) at `now`.
    static ReceiptBacklog of(const QList<LocalReceipt> &receipts, const std::optional<QString> &thisSerial,
                             const DateTime &now);

    friend bool operator==(const ReceiptBacklog &, const ReceiptBacklog &) = default;
};

struct ReceiptQueueState
{
    bool running = false;
    std::optional<DateTime> lastRun; // local time the last pass ended
    std::optional<ReceiptSubmitReport> lastReport;
};

// Sends the stored receipts in the background: a pass 2 s after each build and one every 60 s,
// never two at once. A pass sends what is pending and then refreshes the states; its failure is
// logged and reported, never thrown.
class ReceiptQueue final : public QObject
{
    Q_OBJECT

public:
    // The repository is read afresh at the start of every pass.
    using RepositoryRead = std::function<std::shared_ptr<ReceiptRepository>()>;

    ReceiptQueue(RepositoryRead repository, std::shared_ptr<TimeSource> time, QObject *parent = nullptr);
    // Disposal: the timers stop; a pass under way ends without touching the queue.
    ~ReceiptQueue() override;
    ReceiptQueue(const ReceiptQueue &) = delete;
    ReceiptQueue &operator=(const ReceiptQueue &) = delete;

    // Run by the container at the first use and at every rebuild: restarts both timers and clears
    // the state, but a pass under way goes on and still records its outcome.
    void build();
    const ReceiptQueueState &state() const { return m_state; }

    // Starts a pass, or joins the one under way; ends when that pass ends.
    QCoro::Task<> run();
    QCoro::Task<> kick() { return run(); }

Q_SIGNALS:
    void changed();

private:
    struct Flight;

    QFuture<void> start();
    QCoro::Task<> pass(std::shared_ptr<Flight> flight);
    void schedulePeriodic();
    void setState(ReceiptQueueState state);

    RepositoryRead m_repository;
    std::shared_ptr<TimeSource> m_time;
    std::unique_ptr<TimeSource::Timer> m_periodic;
    std::unique_ptr<TimeSource::Timer> m_ticked;
    std::unique_ptr<TimeSource::Timer> m_firstPass;
    std::shared_ptr<Flight> m_flight;
    ReceiptQueueState m_state;
};

// The receipt API client of each device, made at its first use from the device's profile and
// complete credentials, each with rate limits of its own. A change of the devices (a save, a
// removal, a chain head moved by issuing) drops the clients; a dropped client is closed once the
// last operation holding it has ended, so a batch under way is never cut off.
class ReceiptClients final
{
public:
    // The base options of every client; its limiter registry is replaced by a new one per client
    // on `time`.
    ReceiptClients(std::shared_ptr<PosRepository> pos, EtaEnvironment environment, CredentialStore store,
                   QString language, std::shared_ptr<TimeSource> time = TimeSource::system(),
                   EtaReceiptApiClient::Options options = {});
    ~ReceiptClients();
    ReceiptClients(const ReceiptClients &) = delete;
    ReceiptClients &operator=(const ReceiptClients &) = delete;

    // Null without a profile or complete credentials.
    QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> clientFor(QString serial);
    // The lookup a receipt repository takes; it holds these clients alive.
    static ReceiptClientLookup lookup(std::shared_ptr<ReceiptClients> clients);
    // Live clients follow at once.
    void setLanguage(const QString &language);
    void devicesChanged();

private:
    struct State;
    std::shared_ptr<State> m_state;
    WatchSubscription m_devices;
};

// A throw-away login with a device's profile and credentials, for the connection test: the token
// goes to a key store of its own, and the client is closed whatever happens. Failures reach the
// caller unchanged.
QCoro::Task<> testPosLogin(PosProfile profile, PosCredentials credentials, EtaEnvironment environment,
                           QString language, EtaReceiptApiClient::Options options = {});

} // namespace ravlo
