/*
 * Builds a fresh application for a test and lets the test reach it through the container's
 * providers, the rows of the database and a widget on screen. SetUp() makes the database and calls
 * start(), which builds the services from the members. A test that changes libraries or
 * tokenService resets hosted, then services, and calls start() again; the database and the key
 * store live on, which makes this a restart of the application.
 */
#pragma once

#include "data/local/in_memory_secure_store.h"
#include "presentation/app/services/app_services.h"
#include "widgets/screenshots.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/scripted_pin.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo::test {

// A container over a real SQLite file and an in-memory key store, with the fake cloud and its
// signer stations on loopback for when the installation has a cloud account.
class ServicesFixture : public ::testing::Test
{
protected:
    using Json = nlohmann::ordered_json;

    void SetUp() override
    {
        applyLook(Look{false, false}, nullptr);
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("app.db")));
        start();
    }

    void TearDown() override
    {
        hosted.reset();
        services.reset();
        applyLook(Look{}, nullptr);
        // Other holders may keep the database alive after the fixture lets go. The weak pointer
        // expires with the last of them, and the wait keeps dir from being removed while app.db is
        // still in use.
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000));
    }

    void start()
    {
        // The new services are built before the assignment drops the old ones, so callers reset
        // services first to keep two containers from sharing the database.
        services = std::make_unique<AppServices>(AppOverrides{
            .database = database,
            .codeTables = std::make_shared<const CodeTables>(CodeTables::fromJson(
                Json::array(), Json::array(), Json::array(), Json::array(), Json::array(), Json::array(), Json::object())),
            .pinPrompt = pins.prompt(),
            .secureStore = secrets,
            .knownPkcs11Libraries = libraries,
            .tokenService = tokenService});
    }

    Container &c() { return services->container(); }

    template<typename E>
    auto loaded(const E &entry)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry).isLoading(); }, 20000));
        return c().read(entry);
    }

    void addAccount()
    {
        const Json account{{"serviceUrl", cloud.url().toStdString()},
                           {"credential", cloud.credential().toStdString()},
                           {"deviceId", "device-a"}};
        runTask(secrets->write(QStringLiteral("cloud.installation"), QString::fromStdString(account.dump())));
        // The record was written straight to the key store, so the provider is told to read it
        // again.
        c().invalidate(services->cloud.cloudAccountProvider);
        EXPECT_TRUE(test::waitUntil([&] { return c().read(services->remoteSigning.remoteSigningAccountProvider).has_value(); },
                                    5000));
    }

    std::optional<QString> stored(const QString &key)
    {
        // Reads the table and not a provider, so a value found here has really been saved.
        return runTask(database->run([key](SqlSession &s) {
            return s.selectOne(QStringLiteral("SELECT value FROM key_values WHERE key = ?"), {key},
                               [](const SqlRow &r) { return r.text(0); });
        }));
    }

    // The widget in a small test window of the given width.
    template<typename W>
    W *host(std::unique_ptr<W> widget, int width = 900)
    {
        // Destroys the widget hosted before, so pointers from an earlier call no longer hold.
        hosted = std::move(widget);
        hosted->resize(width, 700);
        hosted->show();
        QApplication::processEvents();
        return static_cast<W *>(hosted.get());
    }

    // Declared first and so destroyed last, after the members that may use files in it.
    QTemporaryDir dir;
    FakeCloud cloud;
    std::shared_ptr<InMemorySecureStore> secrets = std::make_shared<InMemorySecureStore>();
    ScriptedPinPrompt pins;
    QList<KnownPkcs11Library> libraries;
    std::shared_ptr<TokenService> tokenService;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QWidget> hosted;
};

} // namespace ravlo::test
