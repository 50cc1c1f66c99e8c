#pragma once

#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_editor_controller.h"

#include "../../../domain/receipts/receipt_fixtures.h"
#include "data/local/in_memory_secure_store.h"
#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/run_task.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace ravlo::test {

// The container over a real SQLite file and an in-memory key store, real timers, a manual clock,
// and the fake authority's receipt API as the connection. Every write of a receipt draft is
// counted by a trigger in the file.
class ReceiptEditorTest : public ::testing::Test
{
protected:
    ReceiptEditorTest()
    {
        authority.setClientCredentials(QStringLiteral("pos-client"), QString::fromLatin1(secrets::posClientSecret));
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("app.db")));
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                         .secureStore = std::make_shared<InMemorySecureStore>(),
                         .clock = &clock});
        const QUrl here(authority.url());
        auto connections = c().read(services->data.connectionRepositoryProvider);
        runTask(connections->save(ConnectionConfig{EtaEnvironment::testing(here, here),
                                                   {QStringLiteral("id"), QString::fromLatin1(secrets::clientSecret)},
                                                   {}}));
        c().invalidate(services->data.connectionProvider);
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->data.connectionProvider).isLoading(); }, 5000));
        sql(QStringLiteral("CREATE TABLE draft_writes (id TEXT)"));
        sql(QStringLiteral("CREATE TRIGGER count_draft_inserts AFTER INSERT ON receipt_drafts "
                           "BEGIN INSERT INTO draft_writes VALUES (NEW.id); END"));
        sql(QStringLiteral("CREATE TRIGGER count_draft_updates AFTER UPDATE ON receipt_drafts "
                           "BEGIN INSERT INTO draft_writes VALUES (NEW.id); END"));
    }

    // Work nobody awaits (a write started by closing an editor, a queue pass) holds the database;
    // the test ends only once all of it has finished.
    ~ReceiptEditorTest() override
    {
        watching.clear();
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000)) << "detached work still holds the database";
        QTest::qWait(10);
    }

    Container &c() { return services->container(); }
    ReceiptEntries &r() { return services->receipts; }

    void sql(const QString &statement) { runTask(database->execute(statement)); }
    std::int64_t count(const QString &query) { return runTask(database->selectInteger(query)).value_or(-1); }
    std::int64_t draftWrites() { return count(QStringLiteral("SELECT COUNT(*) FROM draft_writes")); }
    std::int64_t storedReceipts() { return count(QStringLiteral("SELECT COUNT(*) FROM pos_receipts")); }

    // This device's profile with credentials, as the settings page saves it.
    PosProfile saveDevice(PosProfile profile = receiptProfile())
    {
        profile.thisDevice = true;
        auto pos = c().read(r().posRepositoryProvider);
        runTask(pos->save(profile, PosCredentials{QStringLiteral("pos-client"),
                                                  QString::fromLatin1(secrets::posClientSecret),
                                                  QString::fromLatin1(secrets::posPresharedKey)}));
        const auto profiles = runTask(pos->profiles());
        for (const PosProfile &p : profiles) {
            if (p.serial == profile.serial)
                return p;
        }
        ADD_FAILURE() << "the device was not stored";
        return profile;
    }

    // A receipt stored as issued on the device.
    LocalReceipt storeReceipt(const ReceiptDraft &draft, const PosProfile &device)
    {
        return runTask(c().read(r().issueReceiptProvider)->issue(draft, device, std::nullopt));
    }

    const StateEntry<ReceiptEditorController> &entry(const ReceiptEditorArgs &args)
    {
        return services->editors.receiptEditorProvider(args);
    }

    // Watches the editor's entry as a screen would and waits for its first state or failure.
    std::shared_ptr<ReceiptEditorController> open(const ReceiptEditorArgs &args)
    {
        const auto &e = entry(args);
        watching[key(args)] = c().listen<AsyncValue<ReceiptEditorState>>(e, [](const auto &) {});
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(e).isLoading(); }, 5000));
        return c().read(e.holder());
    }

    // The failure a start ended with; null when it did not fail.
    std::exception_ptr startFailure(const ReceiptEditorArgs &args)
    {
        open(args);
        return c().read(entry(args)).error;
    }

    // Stops watching; the entry goes one event-loop turn later.
    void close(const ReceiptEditorArgs &args)
    {
        watching.erase(key(args));
        QTest::qWait(20);
    }

    static const ReceiptEditorState &state(const std::shared_ptr<ReceiptEditorController> &controller)
    {
        static const ReceiptEditorState none;
        const ReceiptEditorState *s = controller->current();
        EXPECT_TRUE(s);
        return s ? *s : none;
    }

    std::optional<SavedReceiptDraft> storedDraft(const QString &id)
    {
        return runTask(c().read(r().receiptDraftRepositoryProvider)->find(id));
    }

    static std::string key(const ReceiptEditorArgs &args)
    {
        return QString(QString::number(int(args.mode)) + u'|' + args.id.value_or(QStringLiteral("-"))).toStdString();
    }

    FakeAuthority authority;
    FakeReceiptApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    std::map<std::string, Subscription> watching;
};

} // namespace ravlo::test
