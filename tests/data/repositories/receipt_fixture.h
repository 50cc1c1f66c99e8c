#pragma once

#include "data/local/database/database_fixture.h"

#include "../../domain/receipts/receipt_fixtures.h"
#include "core/utils/clock.h"
#include "data/local/credential_store.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_receipt_api_client.h"
#include "data/repositories/pos_repository_impl.h"
#include "data/repositories/receipt_repository_impl.h"
#include "domain/receipts/issue_receipt.h"

#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/test_secrets.h"

#include <QUrl>

#include <memory>

namespace ravlo::test {

// A fresh database file with the POS and receipt repositories of one environment over it, a
// manual clock, credentials kept in memory and the fake authority's receipt API. Each device
// gets a client of the fake (with its rate limits and retries on a virtual time) once it has
// credentials.
class ReceiptRepositoryTest : public DatabaseTest
{
protected:
    ReceiptRepositoryTest()
    {
        time->setAutoAdvance(true);
        authority.setClientCredentials(QStringLiteral("pos-client"), QStringLiteral("pos-secret"));
    }

    std::shared_ptr<AppDatabase> database()
    {
        // The test owns the database; the repositories share it without owning it.
        return std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &db());
    }

    std::shared_ptr<PosRepositoryImpl> &pos()
    {
        if (!m_pos)
            m_pos = PosRepositoryImpl::create(database(), credentials, environment, clock);
        return m_pos;
    }

    std::shared_ptr<ReceiptRepositoryImpl> &repository()
    {
        if (!m_repository) {
            ReceiptRepositoryImpl::Options options;
            options.clock = &clock;
            options.maxBatchReceipts = maxBatchReceipts;
            options.maxBatchBytes = maxBatchBytes;
            m_repository = ReceiptRepositoryImpl::create(
                database(), environment, pos(),
                [this](QString serial) { return clientFor(std::move(serial)); }, options);
        }
        return m_repository;
    }

    IssueReceiptUseCase useCase() { return IssueReceiptUseCase(invoiceCodeTables(), repository(), clock); }

    // The device's client, made once, when its profile and complete credentials are stored.
    QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> clientFor(QString serial)
    {
        ++lookups;
        if (const auto known = clients.constFind(serial); known != clients.cend())
            co_return *known;
        auto readProfile = pos()->profile(serial);
        const std::optional<PosProfile> profile = co_await readProfile;
        auto readCredentials = pos()->credentials(serial);
        const std::optional<PosCredentials> stored = co_await readCredentials;
        if (!profile || !stored || !stored->isComplete())
            co_return std::shared_ptr<EtaReceiptApiClient>();
        EtaReceiptApiClient::Options options;
        options.limiters = std::make_shared<RateLimiterRegistry>(time);
        options.clock = &clock;
        options.random = [](qint64 max) { return max; };
        options.receiveTimeout = receiveTimeout;
        auto client = EtaReceiptApiClient::create(QStringLiteral("en"), *stored, environment, *profile, credentials,
                                                  std::move(options));
        clients.insert(serial, client);
        co_return client;
    }

    static PosCredentials deviceCredentials()
    {
        return {QStringLiteral("pos-client"), QString::fromLatin1(secrets::posClientSecret),
                QString::fromLatin1(secrets::posPresharedKey)};
    }

    // A device "POS-1" (the fixtures' profile) with credentials, unless told otherwise.
    PosProfile addDevice(const QString &serial = QStringLiteral("POS-1"), bool withCredentials = true)
    {
        PosProfile profile = receiptProfile();
        profile.serial = serial;
        runTask(pos()->save(profile, withCredentials ? std::optional(deviceCredentials()) : std::nullopt));
        return profile;
    }

    // Issues the fixtures' sale (or `draft`) on the device.
    LocalReceipt issueOn(const PosProfile &profile, const ReceiptDraft &draft = saleReceipt())
    {
        return runTask(useCase().issue(draft, profile, std::nullopt));
    }

    LocalReceipt stored(const QString &uuid) { return runTask(repository()->find(uuid)).value(); }
    LocalReceiptStatus statusOf(const QString &uuid) { return stored(uuid).status; }

    QList<RecordedRequest> submissions() const
    {
        return authority.requests(QStringLiteral("/api/v1/receiptsubmissions"));
    }

    FakeAuthority authority;
    FakeReceiptApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    std::shared_ptr<ManualTimeSource> time = std::make_shared<ManualTimeSource>();
    EtaEnvironment environment = EtaEnvironment::testing(QUrl(authority.url()), QUrl(authority.url()));
    CredentialStore credentials{std::make_shared<InMemorySecureStore>()};
    int maxBatchReceipts = 500;
    qsizetype maxBatchBytes = 0x180000;
    std::chrono::milliseconds receiveTimeout{60'000};
    int lookups = 0;
    QHash<QString, std::shared_ptr<EtaReceiptApiClient>> clients;

private:
    std::shared_ptr<PosRepositoryImpl> m_pos;
    std::shared_ptr<ReceiptRepositoryImpl> m_repository;
};

} // namespace ravlo::test
