/*
 * Sets up and tears down the application around a receipt view under test. The constructor runs in
 * a fixed order: PDF fonts and fake credentials first, then database and services, then a saved
 * connection that has to finish loading, then the device and the window. Tests call issue() to
 * store a receipt through the real provider, place() to show a view, and until() or settle() to
 * let queued work finish. The destructor undoes this from the views down to the database.
 */
#pragma once

#include "presentation/app/services/app_services.h"
#include "presentation/features/receipts/receipt_pdf.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/message_host.h"

#include "../../domain/receipts/receipt_fixtures.h"
#include "data/local/in_memory_secure_store.h"
#include "widgets/screenshots.h"
#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/run_task.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::test {

// The container over a real SQLite file, an in-memory key store, a manual clock and the fake
// authority's receipt API, with this device's POS stored; views go into a themed window that has
// a message bar.
class ReceiptDisplayTest : public ::testing::Test
{
protected:
    ReceiptDisplayTest()
    {
        ReceiptPdfFonts::setFolder(AppFonts::assetsFolder() + QStringLiteral("/fonts/pdf"));
        authority.setClientCredentials(QStringLiteral("pos-client"), QString::fromLatin1(secrets::posClientSecret));
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("app.db")));
        services = std::make_unique<AppServices>(AppOverrides{.database = database,
                                                              .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                                                              .secureStore = std::make_shared<InMemorySecureStore>(),
                                                              .clock = &clock});
        // Both addresses of the environment are the fake's own, so whichever one a request uses,
        // it ends there.
        const QUrl here(authority.url());
        auto connections = c().read(services->data.connectionRepositoryProvider);
        runTask(connections->save(ConnectionConfig{EtaEnvironment::testing(here, here),
                                                   {QStringLiteral("id"), QString::fromLatin1(secrets::clientSecret)},
                                                   {}}));
        // The provider may have been read before the save, so it is made to load again. The wait
        // that follows keeps the later steps from running against a connection that is still
        // loading.
        c().invalidate(services->data.connectionProvider);
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->data.connectionProvider).isLoading(); }, 20000));
        device = saveDevice(QStringLiteral("POS-1"), true);
        applyLook(Look{false, false}, &window);
        messages = new MessageHost(&window);
        window.resize(900, 800);
        window.show();
    }

    ~ReceiptDisplayTest() override
    {
        // Views go first, while the container they were built on still exists. The message bar is
        // spared here and goes with the window, its parent.
        for (QWidget *w : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != messages)
                delete w;
        QApplication::processEvents();
        services.reset();
        // The weak pointer shows when the last owner has let go of the database, which may be
        // after services.reset() returns. Waiting for that closes the SQLite file before the
        // temporary folder is removed.
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000));
        applyLook(Look{}, nullptr);
    }

    Container &c() { return services->container(); }
    ReceiptEntries &r() { return services->receipts; }

    PosProfile saveDevice(const QString &serial, bool thisDevice)
    {
        PosProfile profile = receiptProfile();
        profile.serial = serial;
        profile.thisDevice = thisDevice;
        auto pos = c().read(r().posRepositoryProvider);
        runTask(pos->save(profile, PosCredentials{QStringLiteral("pos-client"), QString::fromLatin1(secrets::posClientSecret),
                                                  QString::fromLatin1(secrets::posPresharedKey)}));
        // The serial is saved as given but returned trimmed, so " POS-2 " comes back as "POS-2".
        profile.serial = serial.trimmed();
        return profile;
    }

    // Issues on the device saved by the constructor. The draft is held by reference only until
    // runTask returns the stored receipt.
    LocalReceipt issue(const ReceiptDraft &draft = saleReceipt())
    {
        return runTask(c().read(r().issueReceiptProvider)->issue(draft, device, std::nullopt));
    }

    void sql(const QString &statement) { runTask(database->execute(statement)); }

    // Places a view in the window at a width and lets it settle.
    template<typename W>
    W *place(W *view, int width = 900, int height = 800)
    {
        view->setParent(&window);
        view->setGeometry(0, 0, width, height);
        view->show();
        settle();
        return view;
    }

    static void settle()
    {
        // Handling one event can post another, such as a layout request followed by a paint, so a
        // single pass would not be enough.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Until the condition holds, the event loop turning (for the database and the fake).
    static bool until(const std::function<bool()> &condition, int ms = 10000)
    {
        return test::waitUntil(condition, ms);
    }

    // Declaration order matters: api refers to authority, and the services are given the address
    // of clock, so both have to be built earlier and destroyed later than their users.
    FakeAuthority authority;
    FakeReceiptApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    PosProfile device;
    QWidget window;
    MessageHost *messages = nullptr;
};

} // namespace ravlo::test
