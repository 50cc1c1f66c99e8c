/*
 * Gives the catalogue tests a themed window and a complete set of app services, with a few entries
 * replaced by answers the test controls. The constructor opens the database, installs the
 * overrides and waits for the first product list; the helpers write through the repository and
 * then wait until the watched providers agree. Tasks that need an answer from the screen are
 * started with start(), kept in drivers and read through a Pending. The destructor takes things
 * down in a fixed order so that the database is released before its folder is removed.
 */
#pragma once

#include "presentation/app/services/app_services.h"
#include "presentation/features/products/catalogue_entries.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"

#include "data/local/in_memory_secure_store.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/run_task.h"
#include "support/test_secrets.h"
#include "widgets/booted_window.h"
#include "widgets/pending_task.h"
#include "widgets/screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ravlo::test {

// The catalogue's screens over a real SQLite file, connected to the fake authority (whose code
// requests the editors read), in a themed window with a message bar. The cloud flag, the new-code
// dialog and the CSV actions are the test's own.
class CatalogueTest : public ::testing::Test
{
protected:
    // The checks here are EXPECT, since gtest's ASSERT macros cannot be used in a constructor or
    // destructor.
    CatalogueTest()
    {
        database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("app.db")));
        services = std::make_unique<AppServices>(AppOverrides{
            .database = database,
            .codeTables = shippedTables(),
            .secureStore = std::make_shared<InMemorySecureStore>(),
            .entries = [this](AppServices &s) {
                return std::vector<Override>{
                    s.catalogue.catalogueSyncedProvider.overrideWithBuilder([this](auto &) { return synced; }),
                    s.catalogue.requestCodeDialogProvider.overrideWith(
                        [this](QWidget *, RequestCodeArgs args) -> QCoro::Task<std::optional<NewEgsCodeRequest>> {
                            // Stands in for the new-code dialog: it keeps the arguments for the
                            // test to inspect and answers at once with dialogAnswer, which is none
                            // unless the test sets it.
                            dialogArgs = args;
                            co_return dialogAnswer;
                        }),
                    s.catalogue.catalogueCsvActionsProvider.overrideWith(CatalogueCsvActions{
                        [this](QWidget *) -> QCoro::Task<> {
                            // The four actions only add their word, so csvRuns shows which buttons
                            // were used and in what order.
                            csvRuns << QStringLiteral("import");
                            co_return;
                        },
                        [this](QWidget *) -> QCoro::Task<> {
                            csvRuns << QStringLiteral("export");
                            co_return;
                        },
                        [this](QWidget *) -> QCoro::Task<> {
                            csvRuns << QStringLiteral("template");
                            co_return;
                        },
                        [this](QWidget *) -> QCoro::Task<> {
                            csvRuns << QStringLiteral("request");
                            co_return;
                        }}),
                };
            }});
        // Gives the fake authority an empty list to answer with until a test supplies code
        // requests.
        setCodes(nlohmann::ordered_json::array());
        applyLook(Look{false, false}, &window);
        messages = new MessageHost(&window);
        // A minute is long enough for a message to remain on the bar until the test reads it.
        messages->setDisplayTime(std::chrono::milliseconds(60000));
        window.resize(1000, 800);
        window.show();
        window.activateWindow();
        // The lists the screens watch are kept alive as the screens keep them.
        watches.push_back(c().listen<AsyncValue<QList<Product>>>(services->receipts.productsProvider, [](const auto &) {}));
        watches.push_back(
            c().listen<AsyncValue<QList<ProductCategory>>>(services->receipts.productCategoriesProvider, [](const auto &) {}));
        // The first load is asynchronous; waiting here lets tests start with a loaded list, even
        // if it is empty.
        EXPECT_TRUE(test::waitUntil([&] { return c().read(services->receipts.productsProvider).value.has_value(); }, 20000));
    }

    // Works from the outside in: dialogs are rejected so that their tasks can finish, then the
    // tasks, the subscriptions and the services go, and the database reference comes last.
    ~CatalogueTest() override
    {
        for (auto *dialog : window.findChildren<QDialog *>())
            dialog->reject();
        QApplication::processEvents();
        drivers.clear();
        watches.clear();
        services.reset();
        // After the fixture's own reference is dropped, another holder may still keep the database
        // for a moment. The weak pointer shows when the last one has let go. The temporary folder
        // is a member and is removed only after this body, so by then the file is no longer in
        // use.
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000));
        applyLook(Look{}, nullptr);
    }

    Container &c() { return services->container(); }
    std::shared_ptr<CatalogRepository> catalog() { return c().read(services->receipts.catalogRepositoryProvider); }

    // Connects to the fake authority, so that the code requests are fetched from it.
    void connect()
    {
        const QUrl here(authority.url());
        auto connections = c().read(services->data.connectionRepositoryProvider);
        runTask(connections->save(ConnectionConfig{EtaEnvironment::testing(here, here),
                                                   {QStringLiteral("test-client"), QString::fromLatin1(secrets::clientSecret)},
                                                   {}}));
        // The repository was written directly, so the provider has to be told to read the
        // connection again.
        c().invalidate(services->data.connectionProvider);
        EXPECT_TRUE(test::waitUntil([&] { return c().read(services->data.erpConnectedProvider); }, 20000));
        watches.push_back(
            c().listen<AsyncValue<QList<EgsCodeRequest>>>(services->repositories.myCodesProvider, [](const auto &) {}));
        // Loading also ends when the request fails, so this only shows that an answer came, not
        // that codes were received.
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->repositories.myCodesProvider).isLoading(); }, 20000));
    }

    // The authority's list of the taxpayer's code requests.
    void setCodes(const nlohmann::ordered_json &entries)
    {
        // Wraps the entries in an object under "result", the shape in which the fake sends its
        // list.
        api.setReply(FakeInvoicingApi::Endpoint::myCodeRequests, FakeReply::json(200, nlohmann::ordered_json{{"result", entries}}));
    }
    // Builds one code request. For "EG-1" and no name, the id is "R-EG-1" and the name "Name
    // EG-1". active is true whatever the status.
    static nlohmann::ordered_json codeEntry(const std::string &itemCode, const char *status = "Approved",
                                            const std::string &name = {})
    {
        return nlohmann::ordered_json{{"codeUsageRequestID", "R-" + itemCode}, {"codeTypeName", "EGS"},
                                      {"itemCode", itemCode}, {"codeNamePrimaryLang", name.empty() ? "Name " + itemCode : name},
                                      {"status", status}, {"active", true}};
    }

    void setSynced(bool on)
    {
        // The flag must change before the provider is invalidated, because the override reads it
        // when it is rebuilt.
        synced = on;
        c().invalidate(services->catalogue.catalogueSyncedProvider);
        settle();
    }

    static void settle()
    {
        // Handling one event can post another, so several passes are made. This does not wait for
        // time to pass or for background work; waitUntil is used for those.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }

    // Waits until the watched catalogue shows what the repository holds.
    void waitForCatalogue()
    {
        // Reads the stored lists once and waits for both providers to equal them. A provider that
        // has not loaded has no value, which does not equal even an empty list, so the wait cannot
        // end too early.
        const QList<Product> stored = runTask(catalog()->products());
        const QList<ProductCategory> categories = runTask(catalog()->categories());
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return c().read(services->receipts.productsProvider).value == stored &&
                       c().read(services->receipts.productCategoriesProvider).value == categories;
            },
            5000));
        settle();
    }

    // Sets only what the screens need: an English name, a unit and a place on the till. The Arabic
    // name stays unset, and without a category id the product is uncategorised.
    Product product(const QString &id, const QString &name, std::optional<QString> categoryId = std::nullopt,
                    const QString &itemCode = {})
    {
        Product p;
        p.id = id;
        p.nameEn = name;
        p.unitType = QStringLiteral("EA");
        p.itemCode = itemCode;
        p.categoryId = std::move(categoryId);
        p.onTill = true;
        return p;
    }
    // Both languages get the same name, so a test finds it whichever language is shown.
    static ProductCategory category(const QString &id, const QString &name, std::optional<QString> parent = std::nullopt,
                                    std::uint32_t colour = 0xFF3B82F6)
    {
        ProductCategory cat;
        cat.id = id;
        cat.nameEn = name;
        cat.nameAr = name;
        cat.parentId = std::move(parent);
        cat.color = colour;
        return cat;
    }
    // Returns once the screens' lists include the change, so a test can open an editor straight
    // afterwards. The overload below does the same for one category.
    void store(const QList<Product> &products)
    {
        runTask(catalog()->saveProducts(products));
        waitForCatalogue();
    }
    void store(const ProductCategory &cat)
    {
        runTask(catalog()->saveCategory(cat));
        waitForCatalogue();
    }
    // Reads from the repository, not from the watched list, so it shows what was really saved.
    // None means there is no product with that id.
    std::optional<Product> stored(const QString &id)
    {
        for (const Product &p : runTask(catalog()->products())) {
            if (p.id == id)
                return p;
        }
        return std::nullopt;
    }

    // The dialog shown over the window, if any.
    ModalDialog *dialog(const QString &name = {}) const
    {
        // A dialog that was closed may still be a child of the window, so hidden ones are passed
        // over.
        for (auto *d : window.findChildren<ModalDialog *>(name)) {
            if (d->isVisible())
                return d;
        }
        return nullptr;
    }
    // Answers the confirmation dialog shown.
    void answerConfirm(bool yes)
    {
        // A failed ASSERT leaves only this helper; the calling test continues.
        ASSERT_TRUE(test::waitUntil([&] { return dialog(QStringLiteral("confirmDialog")) != nullptr; }, 3000));
        auto *d = dialog(QStringLiteral("confirmDialog"));
        QTest::mouseClick(d->findChild<QPushButton *>(yes ? QStringLiteral("action") : QStringLiteral("cancel")),
                          Qt::LeftButton);
        settle();
    }
    std::optional<QString> message() const { return messages->currentText(); }

    // Runs a task that the test then answers through the screen.
    template<typename T>
    std::shared_ptr<Pending<T>> start(QCoro::Task<T> task)
    {
        auto pending = std::make_shared<Pending<T>>();
        // The task must stay alive until the screen answers it, possibly well after this call.
        // drivers holds it until the fixture is destroyed.
        drivers.push_back(std::make_unique<QCoro::Task<>>(collect(std::move(task), pending)));
        settle();
        return pending;
    }
    // The form for tasks without a result. A monostate is stored on success, so tests can tell
    // success from failure in the same way as for other tasks.
    std::shared_ptr<Pending<std::monostate>> start(QCoro::Task<> task)
    {
        auto pending = std::make_shared<Pending<std::monostate>>();
        // The lambda captures nothing and takes its state as parameters. Parameters are kept in
        // the coroutine's frame, while captures would belong to the local lambda, which is gone
        // when this method returns with the task still suspended.
        auto wrap = [](QCoro::Task<> t, std::shared_ptr<Pending<std::monostate>> out) -> QCoro::Task<> {
            try {
                co_await std::move(t);
                out->value.emplace();
            } catch (...) {
                out->error = std::current_exception();
            }
            // Set last, so a test that sees done also finds the value or the error in place.
            out->done = true;
        };
        drivers.push_back(std::make_unique<QCoro::Task<>>(wrap(std::move(task), pending)));
        settle();
        return pending;
    }

    // Declared first and therefore destroyed last, after the members that work with files in it.
    QTemporaryDir dir;
    FakeAuthority authority;
    FakeInvoicingApi api{authority};
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    // Returned by the overridden provider. Changing it alone does not rebuild that provider;
    // setSynced() does both.
    bool synced = false;
    std::optional<RequestCodeArgs> dialogArgs;
    std::optional<NewEgsCodeRequest> dialogAnswer;
    QStringList csvRuns;
    QWidget window;
    MessageHost *messages = nullptr;
    std::vector<Subscription> watches;
    std::vector<std::unique_ptr<QCoro::Task<>>> drivers;
};

} // namespace ravlo::test
