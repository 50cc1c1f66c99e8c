#pragma once

#include "data/local/in_memory_secure_store.h"
#include "domain/services/invoice_test_tables.h"
#include "presentation/app/services/app_services.h"

#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::test {

// A container over a real SQLite file, an in-memory key store and a clock the test moves, with
// the fake authority on loopback saved as the connection, and helpers that store drafts.
class InvoicesFixture
{
public:
    using Json = nlohmann::ordered_json;

    InvoicesFixture()
    {
        // The same id and secret are saved by connect(), so the authority recognises the
        // application.
        authority.setClientCredentials(QStringLiteral("id"), QStringLiteral("secret"));
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("app.db")));
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                         .secureStore = std::make_shared<InMemorySecureStore>(),
                         .clock = &clock,
                         // No token driver is looked for: the tests set one up when they need a signer.
                         .knownPkcs11Libraries = QList<KnownPkcs11Library>()});
    }

    ~InvoicesFixture()
    {
        // The services share ownership of the database, so they must go before the wait below can
        // succeed.
        services.reset();
        // A weak pointer shows when the last owner has let go without being an owner itself. The
        // wait keeps the temporary directory from being removed under a database still in use.
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000)) << "detached work still holds the database";
        QTest::qWait(10);
    }

    Container &c() { return services->container(); }

    // Waits for an entry to finish loading and reads it once more for the result. After a timeout
    // the failure is recorded and the unfinished state is returned, so its value may be empty.
    template<typename E>
    auto loaded(const E &entry)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry).isLoading(); }, 5000));
        return c().read(entry);
    }

    void connect()
    {
        const QUrl here(authority.url());
        auto repository = c().read(services->data.connectionRepositoryProvider);
        runTask(repository->save(ConnectionConfig{EtaEnvironment::testing(here, here),
                                                  {QStringLiteral("id"), QStringLiteral("secret")}, {}}));
        // Invalidated after the save, so that a connection read earlier is dropped and the saved
        // one is loaded.
        c().invalidate(services->data.connectionProvider);
        loaded(services->data.connectionProvider);
    }

    QString env() { return c().read(services->data.environmentKeyProvider); }

    static AddressDraft cairo()
    {
        AddressDraft a;
        a.branchId = QStringLiteral("0");
        a.governate = QStringLiteral("Cairo");
        a.regionCity = QStringLiteral("Nasr City");
        a.street = QStringLiteral("Abbas El Akkad");
        a.buildingNumber = QStringLiteral("12");
        return a;
    }

    // A valid one-line draft of the given version, issued an hour before the clock's now.
    InvoiceDraft validDraft(const QString &id, const QString &internalId, const QString &version = QStringLiteral("0.9"))
    {
        InvoiceDraft d;
        d.id = id;
        d.internalId = internalId;
        d.documentVersion = version;
        d.dateTimeIssued = clock.now().toUtc().addSecs(-3600);
        d.activityCode = QStringLiteral("4620");
        d.issuer = PartyDraft{PartyType::business, QStringLiteral("100200300"), QStringLiteral("Seller Co"), cairo()};
        d.receiver = PartyDraft{PartyType::business, QStringLiteral("200300400"), QStringLiteral("Buyer Co"), cairo()};
        LineDraft line;
        line.id = QStringLiteral("L1");
        line.description = QStringLiteral("Widget");
        line.itemType = ItemType::egs;
        line.itemCode = QStringLiteral("EG-100200300-1");
        line.unitType = QStringLiteral("EA");
        line.quantity = Decimal(1);
        line.unitPrice = Decimal(100);
        // 14 percent on 1 × 100 makes 114.00, the total that store() assumes by default.
        line.taxes = {TaxDraft{QStringLiteral("T1"), QStringLiteral("V009"), Decimal(14), std::nullopt}};
        d.lines = {line};
        return d;
    }

    void store(const InvoiceDraft &draft, DraftStatus status = DraftStatus::draft,
               std::optional<QString> total = QStringLiteral("114.00"), DraftStatusUpdate update = {})
    {
        auto drafts = c().read(services->repositories.draftRepositoryProvider);
        // The draft is saved first and its status is set in a second step, which is skipped for a
        // plain draft without a submission id.
        runTask(drafts->save(env(), draft, total));
        if (status != DraftStatus::draft || update.submissionId)
            runTask(drafts->updateStatus(draft.id, status, update));
    }

    void sql(const QString &statement) { runTask(database->execute(statement)); }

    // Members are destroyed in reverse order: the services go before the clock whose address they
    // hold, and the database before the directory its file is in.
    ManualClock clock{DateTime::utc(2026, 3, 10, 10, 30, 0)};
    FakeAuthority authority;
    FakeInvoicingApi api{authority};
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
};

} // namespace ravlo::test
