/*
 * Lets a test show a single page in a bare window, wait for the providers behind it and look
 * straight at the stored rows. SetUp builds the services over a database file of the test's own,
 * and TearDown releases window, services and database in that order. The replaceable parts are
 * read while SetUp runs, so a derived fixture has to fill them before calling it.
 */
#pragma once

#include "data/local/asset_code_table_repository.h"
#include "data/local/in_memory_secure_store.h"
#include "presentation/theme/fonts.h"
#include "presentation/app/services/app_services.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "support/run_task.h"
#include "widgets/screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo::test {

// A container over a real SQLite file and an in-memory key store, and a window with its message
// bar to host a page in. The dialogs of the platform answer from preloads.
class PageFixture : public ::testing::Test
{
protected:
    using Json = nlohmann::ordered_json;

    void SetUp() override
    {
        // The look stays in force beyond this fixture, so it is set explicitly here and put back
        // to the default in TearDown.
        applyLook(Look{false, false}, nullptr);
        NativeDialogs::reset();
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("ravlo.sqlite")));
        services = std::make_unique<AppServices>(AppOverrides{
            .database = database,
            .codeTables = tables(),
            .secureStore = secrets,
            .knownPkcs11Libraries = libraries,
            .entries = entries});
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        messages = new MessageHost(window.get());
    }

    // The page goes before the services it uses, and the services before the last reference to the
    // database held here.
    void TearDown() override
    {
        NativeDialogs::reset();
        window.reset();
        services.reset();
        applyLook(Look{}, nullptr);
        // Watches the database without keeping it alive. Work still finishing may hold it for a
        // moment; if it is not gone after ten seconds, something has kept a reference and the test
        // fails.
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000));
    }

    Container &c() { return services->container(); }

    // The shipped code tables, read once.
    static std::shared_ptr<const CodeTables> tables()
    {
        // Initialised on the first call and then shared by all tests of the process, which is why
        // the tables are const.
        static const auto shipped = [] {
            const CodeTableFiles f = AssetCodeTableRepository::readFiles(AppFonts::assetsFolder() + QStringLiteral("/eta_codes"));
            return std::make_shared<const CodeTables>(CodeTables::fromJson(f.taxTypes, f.unitTypes, f.activityCodes,
                                                                           f.countryCodes, f.currencyCodes,
                                                                           f.weightUnitTypes, f.arabicNames));
        }();
        return shipped;
    }

    template<typename E>
    auto loaded(const E &entry)
    {
        // When the time runs out the test is marked as failed but goes on, and the caller gets the
        // entry still loading.
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(entry).isLoading(); }, 20000));
        return c().read(entry);
    }

    // The page filling the window, shown.
    template<typename W>
    W *host(W *page)
    {
        // Hands ownership to the window. Qt hides a widget whose parent changes, so the page needs
        // its own show() below.
        page->setParent(window.get());
        page->setGeometry(window->rect());
        window->show();
        page->show();
        QApplication::processEvents();
        return page;
    }

    // Reads the table directly, past the repositories, and is empty when the key has no row.
    std::optional<QString> stored(const QString &key)
    {
        return runTask(database->run([key](SqlSession &s) {
            return s.selectOne(QStringLiteral("SELECT value FROM key_values WHERE key = ?"), {key},
                               [](const SqlRow &r) { return r.text(0); });
        }));
    }

    QString message() const { return messages->currentText().value_or(QString()); }

    // The open dialog of that object name, if any.
    static QDialog *dialog(const QString &name)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // A dialog that was closed but not yet deleted is still listed by Qt, so only visible
            // ones count.
            if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->isVisible())
                return d;
        }
        return nullptr;
    }
    template<typename T>
    static T *waitForDialog(const QString &name)
    {
        // The result is the first child of the wanted type inside the dialog, not the dialog. It
        // is null when no dialog opens within five seconds or it has no such child.
        QDialog *found = nullptr;
        (void)test::waitUntil([&] { return (found = dialog(name)) != nullptr; }, 5000);
        return found ? found->findChild<T *>() : nullptr;
    }

    // Declared before the database so that it is destroyed after it, and the folder is removed
    // last.
    QTemporaryDir dir;
    // Further entries a fixture replaces, set before this SetUp runs.
    std::function<std::vector<Override>(AppServices &)> entries;
    std::shared_ptr<InMemorySecureStore> secrets = std::make_shared<InMemorySecureStore>();
    // No token driver is looked for unless a test names one.
    QList<KnownPkcs11Library> libraries;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QWidget> window;
    // Owned by the window, and gone with it in TearDown.
    MessageHost *messages = nullptr;
};

} // namespace ravlo::test
