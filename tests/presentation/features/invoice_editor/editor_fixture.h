/*
 * Gives the editor tests a working set of app services and helpers that drive an editor the way a
 * screen does. A test prepares its data with connect(), saveProfile(), store() or cacheSchema(),
 * opens an editor by its arguments, and compares the controller's state with what stored() reads
 * back from the database. The subscriptions in watching keep opened entries in use until close()
 * or the destructor drops them. Teardown lets go of subscriptions, services and database in that
 * order and then waits for work still running.
 */
#pragma once

#include "data/local/in_memory_secure_store.h"
#include "domain/services/invoice_test_tables.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"

#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace ravlo::test {

// A container over a real SQLite file and an in-memory key store, the fake authority on loopback
// (saved as the connection once connect() is called), and the issuer's profile saved.
class EditorTest : public ::testing::Test
{
protected:
    using Json = nlohmann::ordered_json;

    EditorTest()
    {
        // connect() saves this same pair as the connection's credentials, so the two places must
        // change together.
        authority.setClientCredentials(QStringLiteral("id"), QStringLiteral("secret"));
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("app.db")));
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                         .secureStore = std::make_shared<InMemorySecureStore>()});
    }

    // Work that nobody awaits (a write started by closing an editor, a tracking loop waiting for
    // its next poll) holds the database; the test ends only once all of it has finished, so that
    // none of it outlives the test.
    ~EditorTest() override
    {
        // Subscriptions go before the services they came from, and the fixture's own database
        // pointer goes after both, so that the weak pointer then expires as soon as the remaining
        // work lets go.
        watching.clear();
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000)) << "detached work still holds the database";
        // Watchers of what just finished deliver their last signal.
        QTest::qWait(10);
    }

    Container &c() { return services->container(); }

    // Waits out the loading state and returns what the entry holds then, which may be an error as
    // well as a value.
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

    void saveProfile()
    {
        IssuerProfile profile;
        profile.rin = QStringLiteral("100200300");
        profile.name = QStringLiteral("Seller Co");
        profile.branches = {IssuerBranch{QStringLiteral("0"), QStringLiteral("Main"), cairo()}};
        profile.activityCodes = {QStringLiteral("4620")};
        // The first load has to be over before the holder saves, so that the two do not overlap.
        loaded(services->settings.issuerProfileProvider);
        runTask(c().read(services->settings.issuerProfileProvider.holder())->save(profile));
    }

    const StateEntry<InvoiceEditorController> &entry(const EditorArgs &args)
    {
        return services->editors.invoiceEditorProvider(args);
    }

    // Watches the editor's entry as a screen would, and waits for its first state.
    std::shared_ptr<InvoiceEditorController> open(const EditorArgs &args)
    {
        const auto &e = entry(args);
        // The new subscription exists before the assignment replaces an earlier one of the same
        // key, so opening equal arguments twice leaves no moment in which the entry is unwatched.
        watching[key(args)] = c().listen<AsyncValue<EditorState>>(e, [](const auto &) {});
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(e).isLoading(); }, 5000));
        return c().read(e.holder());
    }

    // Stops watching; the entry goes one event-loop turn later.
    void close(const EditorArgs &args)
    {
        watching.erase(key(args));
        QTest::qWait(20);
    }

    // A missing state is reported as a test failure and answered with an empty one, so the caller
    // can go on without a null pointer. The result is a reference and not a copy; ask again after
    // a change.
    static const EditorState &state(const std::shared_ptr<InvoiceEditorController> &controller)
    {
        static const EditorState none;
        const EditorState *s = controller->current();
        EXPECT_TRUE(s);
        return s ? *s : none;
    }

    std::optional<DraftRecord> stored(const QString &id)
    {
        return runTask(c().read(services->repositories.draftRepositoryProvider)->find(id));
    }

    void store(const InvoiceDraft &draft, DraftStatus status = DraftStatus::draft)
    {
        auto drafts = c().read(services->repositories.draftRepositoryProvider);
        runTask(drafts->save(env(), draft));
        if (status != DraftStatus::draft)
            runTask(drafts->updateStatus(draft.id, status));
    }

    void sql(const QString &statement) { runTask(database->execute(statement)); }

    // Replacing lets a test swap the schema of a type and version midway. The text is stored
    // unchecked, so malformed JSON can be cached on purpose.
    void cacheSchema(const QString &type, const QString &version, const QString &schemaJson)
    {
        runTask(database->execute(QStringLiteral("INSERT OR REPLACE INTO cached_schemas (env, type_name, version_name, "
                                                 "schema_json, fetched_at) VALUES (?, ?, ?, ?, ?)"),
                                  {env(), type, version, schemaJson, Clock::system().nowUtc()}));
    }

    // A complete, valid receiver and line on the draft.
    static InvoiceDraft completed(InvoiceDraft d)
    {
        d.receiver = PartyDraft{PartyType::business, QStringLiteral("200300400"), QStringLiteral("Buyer Co"), cairo()};
        LineDraft &line = d.lines.first();
        line.description = QStringLiteral("Widget");
        line.itemCode = QStringLiteral("EG-100200300-1");
        line.unitPrice = Decimal(100);
        return d;
    }

    // For a document created from its type alone, the key is a bar, the type and four more bars.
    // An absent value and an empty one look the same here.
    static std::string key(const EditorArgs &args)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6")
            .arg(args.draftId.value_or(QString()), valueName(args.type), args.referenceUuid.value_or(QString()),
                 args.copyDraftId.value_or(QString()), args.copyDocumentUuid.value_or(QString()),
                 args.receiverId.value_or(QString()))
            .toStdString();
    }

    // Declaration order matters: api refers to authority, and since members are destroyed in
    // reverse, the temporary directory outlives the database opened in it.
    FakeAuthority authority;
    FakeInvoicingApi api{authority};
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    std::map<std::string, Subscription> watching;
};

} // namespace ravlo::test
