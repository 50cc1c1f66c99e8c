/*
 * Drives the receipt search and the exports tab as live widgets, from mouse clicks and key presses
 * down to the HTTP requests a fake authority records. The fixture wires services to a database
 * file, a settable clock and a stored connection, and each test then saves its own devices and
 * scripts the fake's replies. Results arrive asynchronously, so tests poll with a time limit
 * before they check rows, messages or recorded requests. Two tests need less: one calls the row's
 * static text functions, and one drives the request form directly under a fixed time zone.
 */
#include "presentation/features/receipt_list/view/eta_receipt_search.h"
#include "presentation/features/receipt_list/view/receipt_exports_tab.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/widgets/date_time_fields.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include "../../domain/receipts/receipt_fixtures.h"
#include "data/local/in_memory_secure_store.h"
#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/run_task.h"
#include "support/scoped_time_zone.h"
#include "support/test_secrets.h"
#include "widgets/screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// The container over a real SQLite file and the fake authority's receipt API, with a device that
// has its login stored; the views in a themed window with a message bar.
class AuthorityTabsTest : public ::testing::Test
{
protected:
    // The connection is saved first and its provider invalidated after, so the next read takes up
    // the saved one; a view created before loading ends would start from the loading state. Both
    // environment addresses point at the fake, which keeps requests on this machine. Messages stay
    // for 60 seconds because tests poll for their text and must not miss one that has already
    // faded.
    AuthorityTabsTest()
    {
        authority.setClientCredentials(u"pos-client"_s, QString::fromLatin1(secrets::posClientSecret));
        database = std::make_shared<AppDatabase>(dir.filePath(u"app.db"_s));
        services = std::make_unique<AppServices>(AppOverrides{.database = database,
                                                              .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                                                              .secureStore = std::make_shared<InMemorySecureStore>(),
                                                              .clock = &clock});
        const QUrl here(authority.url());
        auto connections = c().read(services->data.connectionRepositoryProvider);
        runTask(connections->save(ConnectionConfig{EtaEnvironment::testing(here, here),
                                                   {u"id"_s, QString::fromLatin1(secrets::clientSecret)}, {}}));
        c().invalidate(services->data.connectionProvider);
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->data.connectionProvider).isLoading(); }, 5000));
        applyLook(Look{false, false}, &window);
        messages = new MessageHost(&window);
        messages->setDisplayTime(std::chrono::milliseconds(60000));
        window.resize(900, 800);
        window.show();
    }

    // Teardown runs from users to used: the views go first because they hold references into the
    // services, then the services, then the database. The message bar is spared since the window
    // owns it. Work still in flight may hold the database for a while, so a weak pointer shows
    // when the last owner has let go; only then may the temporary directory, destroyed after this
    // body, take the file away. The last call puts the application's look back for the next test.
    ~AuthorityTabsTest() override
    {
        for (QWidget *w : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != messages)
                delete w;
        QApplication::processEvents();
        services.reset();
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000));
        applyLook(Look{}, nullptr);
    }

    Container &c() { return services->container(); }

    // Stores a device and returns only once the profiles provider lists its serial, so a view
    // placed afterwards sees it at once. With withKeys false the profile is saved without
    // credentials, which is how a test gets a device that cannot log in.
    void saveDevice(const QString &serial, bool thisDevice, bool withKeys = true)
    {
        PosProfile profile = receiptProfile();
        profile.serial = serial;
        profile.thisDevice = thisDevice;
        std::optional<PosCredentials> keys;
        if (withKeys)
            keys = PosCredentials{u"pos-client"_s, QString::fromLatin1(secrets::posClientSecret),
                                  QString::fromLatin1(secrets::posPresharedKey)};
        runTask(c().read(services->receipts.posRepositoryProvider)->save(profile, keys));
        EXPECT_TRUE(test::waitUntil([&] {
            const auto v = c().read(services->receipts.posProfilesProvider);
            return v.value && std::any_of(v.value->begin(), v.value->end(), [&](const PosProfile &p) { return p.serial == serial; });
        }, 5000));
    }

    // For tests that save no device: waits until the empty list is a loaded result and not merely
    // a pending one.
    void waitForProfiles()
    {
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->receipts.posProfilesProvider).isLoading(); }, 5000));
    }

    // The window becomes the parent and so the owner: the destructor deletes the view, and callers
    // must not. Views placed in the same test share one geometry and lie on top of each other.
    template<typename W>
    W *place(W *view)
    {
        view->setParent(&window);
        view->setGeometry(0, 0, 900, 800);
        view->show();
        settle();
        return view;
    }

    // Several rounds, because handling one event can post another. This only drains what is ready;
    // anything that depends on a reply needs waitUntil.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // A page of `count` receipts numbered from `first`, of `totalPages`.
    static FakeReply page(int first, int count, std::optional<int> totalPages)
    {
        // Each uuid is the number padded on the left to 64 characters, so 10 becomes 62 letters a
        // followed by "10". Uuids therefore differ whenever the numbers do, and the receipt number
        // "R-10" can be checked against the row's title.
        Json receipts = Json::array();
        for (int i = first; i < first + count; ++i) {
            const QString uuid = QString::number(i).rightJustified(64, u'a');
            receipts.push_back(Json{{"uuid", uuid.toStdString()},
                                    {"receiptNumber", ("R-" + std::to_string(i))},
                                    {"status", "Valid"},
                                    {"typeCode", "S"},
                                    {"totalAmount", 10.5},
                                    {"dateTimeIssued", "2024-02-29T10:00:00Z"}});
        }
        Json body{{"receipts", receipts}};
        // With no count given, the reply has no metadata object at all, which differs from a count
        // of zero.
        if (totalPages)
            body["metadata"] = Json{{"totalPages", *totalPages}};
        return FakeReply::json(200, body);
    }

    // The search and recent requests so far: (path end, PageNo, FreeText).
    QList<std::tuple<QString, QString, QString>> pageRequests() const
    {
        // Only the last path segment is kept, "recent" or "search". A parameter that was not sent
        // becomes a null string, and since Qt compares null and empty strings as equal, these
        // tuples do not tell a missing parameter from an empty one.
        QList<std::tuple<QString, QString, QString>> out;
        for (const RecordedRequest &r : authority.requestsUnder(u"/api/v1/receipts/"_s))
            out.append({r.path.section(u'/', -1), r.queryValue(u"PageNo"_s).value_or(QString()),
                        r.queryValue(u"FreeText"_s).value_or(QString())});
        return out;
    }

    std::optional<QString> message() const { return messages->currentText(); }

    // The order of these members matters, as they are destroyed from the bottom up. The receipt
    // API refers to the authority, the services hold a pointer to the clock, and the database file
    // lies in the directory, so each of these is declared before its user.
    FakeAuthority authority;
    FakeReceiptApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    QWidget window;
    // Owned by the window through Qt's parent link, hence a plain pointer with no delete.
    MessageHost *messages = nullptr;
};

// ---- the authority search

TEST_F(AuthorityTabsTest, SearchPagesThroughTheAuthorityOneRequestPerPageAndQuery)
{
    // Follows one view through latest receipts, load more, a text search and back to the latest,
    // and checks the complete list of requests so that a needless fetch fails the test.
    saveDevice(u"POS-1"_s, true);
    const auto pages = [](const RecordedRequest &r) {
        // A request without PageNo counts as page 1. Page 1 holds R-10 to R-12, page 2 R-20 to
        // R-22 and page 3 R-30 to R-32, so a row's number tells which page it came from.
        const int no = r.queryValue(u"PageNo"_s).value_or(u"1"_s).toInt();
        return page(no * 10, 3, 3);
    };
    api.setHandler(FakeReceiptApi::Endpoint::recent, pages);
    api.setHandler(FakeReceiptApi::Endpoint::search, pages);
    auto *s = place(new EtaReceiptSearch(*services));
    ASSERT_TRUE(test::waitUntil([&] { return s->tiles().size() == 3; }, 10000));
    EXPECT_EQ(s->caption()->text(), u"Latest receipts on ETA"_s);
    EXPECT_EQ(s->tiles()[0]->shownTitle(), u"R-10"_s);
    ASSERT_NE(s->loadMoreButton(), nullptr);

    // Each click appends one page of three rows to those already shown: 3 becomes 6, then 9.
    for (int shown : {6, 9}) {
        QTest::mouseClick(s->loadMoreButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return s->tiles().size() == shown; }, 10000));
    }
    // The last of three pages: no more to load.
    EXPECT_EQ(s->loadMoreButton(), nullptr);
    // Index 4 is the second row of the second page, R-21, so the selection is tried on a row that
    // came from a later page.
    s->setOpenUuid(s->tiles()[4]->summary().uuid); // a rebuild fetches nothing again
    settle();
    EXPECT_TRUE(s->tiles()[4]->selected());
    const QList<std::tuple<QString, QString, QString>> latest{
        {u"recent"_s, u"1"_s, QString()}, {u"recent"_s, u"2"_s, QString()}, {u"recent"_s, u"3"_s, QString()}};
    EXPECT_EQ(pageRequests(), latest);

    // Typing alone searches nothing; Enter does, from page 1, with the text as typed.
    const QString query = u" a+b&c=d عربي "_s;
    // The characters +, & and = have meaning in a query string, so they arrive intact only if the
    // text is percent-encoded. The expected value further down shows that the blanks at both ends
    // are dropped while the inner one stays.
    s->searchField()->setText(query);
    settle();
    EXPECT_EQ(pageRequests().size(), 3);
    QTest::keyClick(s->searchField(), Qt::Key_Return);
    // Both conditions are needed: the request is recorded before its rows arrive, and until then
    // the nine old rows may still be there.
    ASSERT_TRUE(test::waitUntil([&] { return pageRequests().size() == 4 && s->tiles().size() == 3; }, 10000));
    EXPECT_EQ(pageRequests().last(), std::make_tuple(u"search"_s, u"1"_s, u"a+b&c=d عربي"_s));
    EXPECT_EQ(s->pagesShown(), 1);
    EXPECT_EQ(s->caption()->text(), u"ETA searches valid and cancelled receipts from about the last month."_s);

    // Blanks only are the latest receipts again, fetched anew since the old pages were dropped.
    s->searchField()->setText(u"   "_s);
    // An all-blank text trims to an empty query, and that selects the recent endpoint instead of a
    // search for nothing.
    QTest::keyClick(s->searchField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return pageRequests().size() == 5; }, 10000));
    EXPECT_EQ(pageRequests().last(), std::make_tuple(u"recent"_s, u"1"_s, QString()));
    EXPECT_EQ(s->query(), QString());
}

TEST_F(AuthorityTabsTest, AFailingLaterPageIsRetriedAlone)
{
    // A failure on page 2 must leave page 1 on screen, and the retry must ask for page 2 only.
    saveDevice(u"POS-1"_s, true);
    // The flag is shared through a pointer because the lambda captures by value and is not
    // mutable; the pointed-to flag can still be cleared, and any copy of the handler sees the
    // change.
    auto failNext = std::make_shared<bool>(true);
    api.setHandler(FakeReceiptApi::Endpoint::recent, [failNext](const RecordedRequest &r) {
        const int no = r.queryValue(u"PageNo"_s).value_or(u"1"_s).toInt();
        // Only the first request for page 2 fails. The next one falls through to a normal page of
        // two rows, which brings the total from 2 to 4.
        if (no == 2 && *failNext) {
            *failNext = false;
            return FakeReply::json(400, Json{{"error", Json{{"code", "BadRequest"}, {"message", "boom"}}}});
        }
        return page(no * 10, 2, 4);
    });
    auto *s = place(new EtaReceiptSearch(*services));
    ASSERT_TRUE(test::waitUntil([&] { return s->loadMoreButton() != nullptr; }, 10000));
    QTest::mouseClick(s->loadMoreButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return s->footerError() != nullptr; }, 20000));
    EXPECT_EQ(s->tiles().size(), 2); // page 1 stays
    auto *error = static_cast<ErrorView *>(s->footerError());
    ASSERT_NE(error->retryButton(), nullptr);
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return s->tiles().size() == 4; }, 10000));
    // Every page other than 1 is counted in second. Exactly one request for page 1 proves that the
    // retry did not start over; page 2 needs at least the failed request and the repeated one.
    int first = 0, second = 0;
    for (const auto &[path, no, text] : pageRequests())
        (no == u"1"_s ? first : second) += 1;
    EXPECT_EQ(first, 1);
    EXPECT_GE(second, 2);
}

TEST_F(AuthorityTabsTest, WithoutAPosNothingIsAskedAndWithoutKeysTheSentenceShows)
{
    // The profiles must have loaded as an empty list first, since the set-up prompt is the answer
    // to "no device" and not to "not known yet".
    waitForProfiles();
    auto *s = place(new EtaReceiptSearch(*services));
    auto *e = place(new ReceiptExportsTab(*services));
    settle();
    EXPECT_TRUE(s->needsPos());
    // isVisibleTo asks whether the prompt would show if its view does, so the other view lying on
    // top makes no difference.
    EXPECT_TRUE(s->needsPosView()->isVisibleTo(s));
    EXPECT_TRUE(e->needsPosView()->isVisibleTo(e));
    EXPECT_EQ(s->needsPosView()->view()->title(), u"Set up this point of sale"_s);
    QTest::mouseClick(s->needsPosView()->button(), Qt::LeftButton);
    EXPECT_EQ(c().read(services->shell.routerProvider)->location(), u"/settings?section=pos"_s);
    // Proving that nothing is sent needs a pause in which a stray request could still turn up.
    QTest::qWait(100);
    EXPECT_TRUE(authority.requestsUnder(u"/api/"_s).isEmpty());

    // The same search view is reused: once a device exists, the prompt gives way by itself, and
    // the missing keys surface as an error in the body.
    saveDevice(u"POS-1"_s, true, false);
    ASSERT_TRUE(test::waitUntil([&] { return s->body()->showing() == AsyncValueView::Showing::error; }, 10000));
    EXPECT_FALSE(s->needsPosView()->isVisibleTo(s));
    auto *error = s->body()->findChild<ErrorView *>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->sentence().contains(u"ETA"_s)) << error->sentence().toStdString();
}

TEST_F(AuthorityTabsTest, TheRowShowsNumberOrUuidTypeAndTotal)
{
    const AppLocalizations &en = appLocalizations(AppLanguage::en);
    // Starts with the sparsest row: without a receipt number the uuid serves as title, and the
    // type code is printed as it came. The subtitle begins with a dash in both halves of the test.
    EtaReceiptSummary s;
    s.uuid = u"u1"_s;
    s.typeCode = u"ZZ"_s;
    s.totalAmount = Decimal(12);
    EXPECT_EQ(EtaReceiptTile::title(s), u"u1"_s);
    EXPECT_EQ(EtaReceiptTile::subtitle(s, en), Formats::join({u"—"_s, u"ZZ"_s}));
    EXPECT_EQ(EtaReceiptTile::total(s), Formats::money(Decimal(12), u"EGP"_s));
    s.receiptNumber = u"R-9"_s;
    // Now the other sources: the number wins over the uuid, the type name stands in for the absent
    // code, the receiver joins the subtitle, and a missing total becomes a dash and not a zero.
    s.typeCode.reset();
    s.typeName = u"Sale"_s;
    s.receiverName = u"Mona"_s;
    s.totalAmount.reset();
    EXPECT_EQ(EtaReceiptTile::title(s), u"R-9"_s);
    EXPECT_EQ(EtaReceiptTile::subtitle(s, en), Formats::join({u"—"_s, u"Sale"_s, u"Mona"_s}));
    EXPECT_EQ(EtaReceiptTile::total(s), u"—"_s);
}

// ---- the export packages

TEST_F(AuthorityTabsTest, PackagesListDownloadAndNotReady)
{
    saveDevice(u"POS-1"_s, true);
    // One package for each outcome: p1 is complete and current, p2 complete but expired, p3
    // unfinished. Only p1 may offer a download. p2 also lacks type, format and dates, which gives
    // the empty title checked below.
    const Json packages = Json::array({
        Json{{"packageId", "p1"}, {"status", "Complete"}, {"type", "Full"}, {"format", "JSON"},
             {"dateFrom", "2024-02-01T00:00:00Z"}, {"dateTo", "2024-02-28T00:00:00Z"}, {"isExpired", false}},
        Json{{"packageId", "p2"}, {"status", "Complete"}, {"isExpired", true}},
        Json{{"packageId", "p3"}, {"status", "InProgress"}},
    });
    // The length is spelled out because the zero byte would end a plain C string: six bytes of
    // header and five of "bytes" make 11. The literal is split so that the b is not read as
    // another hex digit of \xff. Neither special byte would survive being handled as text.
    const QByteArray zip("PK\x03\x04\x00\xff" "bytes", 11);
    // One answer per click: first 204 with no content, then the file. The queue is shared by the
    // two registered copies of the handler, and a download beyond these two would get a 500.
    auto answers = std::make_shared<QList<FakeReply>>(QList<FakeReply>{FakeReply::empty(204), FakeReply::text(200, zip)});
    // The download's path pattern takes the list's path too.
    const auto answer = [answers, packages](const RecordedRequest &r) {
        // The end of the path decides between list and download, so it doesn't matter which of the
        // two endpoints the fake matches.
        if (r.path.endsWith(u"/requests"_s))
            return FakeReply::json(200, Json{{"result", packages}});
        return answers->isEmpty() ? FakeReply::empty(500) : answers->takeFirst();
    };
    api.setHandler(FakeReceiptApi::Endpoint::packageRequests, answer);
    api.setHandler(FakeReceiptApi::Endpoint::downloadPackage, answer);
    auto *tab = place(new ReceiptExportsTab(*services));
    ASSERT_TRUE(test::waitUntil([&] { return tab->tiles().size() == 3; }, 10000));
    const QList<PackageTile *> tiles = tab->tiles();
    EXPECT_NE(tiles[0]->downloadButton(), nullptr);
    EXPECT_EQ(tiles[1]->downloadButton(), nullptr); // expired
    EXPECT_EQ(tiles[2]->downloadButton(), nullptr); // still being prepared
    EXPECT_EQ(PackageTile::title(tiles[1]->package(), appLocalizations(AppLanguage::en)), QString());

    // The rows are made again when the look changes: the first one is looked up at each step.
    const auto first = [&] { return tab->tiles().value(0); };
    // The 204 has to turn into a message and not into an empty saved file. The wait after it lets
    // the row leave its downloading state before the second click.
    QTest::mouseClick(first()->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return message() == u"ETA is still preparing this export."_s; }, 30000));
    ASSERT_TRUE(test::waitUntil([&] { return first() && !first()->downloading(); }, 30000));

    const QString path = dir.filePath(u"saved.zip"_s);
    // Answers the save dialog in advance, so no native window opens and blocks the test.
    NativeDialogs::preloadSaveFileName(path);
    QTest::mouseClick(first()->downloadButton(), Qt::LeftButton);
    // The file may exist before all of its bytes are written, so the row must also have finished
    // downloading before the content is read.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path) && first() && !first()->downloading(); }, 30000));
    EXPECT_EQ(NativeDialogs::lastSaveName(), u"receipts-p1.zip"_s);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), zip);
}

TEST_F(AuthorityTabsTest, TheRequestCoversWholeLocalDays)
{
    // Local days depend on the zone, so it is fixed for the whole test. It is declared before the
    // form and therefore outlives it.
    const ScopedTimeZone cairo("Africa/Cairo");
    saveDevice(u"POS-1"_s, true);
    clock.set(DateTime::utc(2024, 5, 15, 9, 0, 0));
    // Lives on the stack without a parent, so it is gone before the fixture takes the services
    // down.
    RequestPackageForm form(*services);
    // The initial values: the first of the month to today, issued by us, full, JSON, any POS.
    ReceiptPackageRequest initial = form.request();
    EXPECT_EQ(initial.type, PackageType::full);
    EXPECT_EQ(initial.format, PackageFormat::json);
    EXPECT_EQ(initial.party, PackageParty::issuer);
    // Cairo is at UTC+3 in May: 1 May 00:00 is 30 April 21:00 UTC, and the last second of 15 May
    // is 20:59:59 UTC.
    EXPECT_EQ(initial.dateFrom.toUtc(), DateTime::utc(2024, 4, 30, 21, 0, 0));
    EXPECT_EQ(initial.dateTo.toUtc(), DateTime::utc(2024, 5, 15, 20, 59, 59));
    EXPECT_EQ(initial.posSerial, std::nullopt);
    EXPECT_EQ(form.posField(), nullptr); // one device: no POS field

    // 26 April 2024 begins at 01:00 in Cairo; 31 October 2024 has two 23:59:59, the later counts.
    form.setFrom(DateTime::local(2024, 4, 26));
    form.setTo(DateTime::local(2024, 10, 31));
    const ReceiptPackageRequest r = form.request();
    // The skipped hour makes 26 April start at 01:00 at UTC+3, which is 22:00 UTC on the 25th. The
    // repeated hour ends at UTC+2, so the later 23:59:59 is 21:59:59 UTC; taking the earlier one
    // would lose the day's last hour.
    EXPECT_EQ(r.dateFrom.toUtc(), DateTime::utc(2024, 4, 25, 22, 0, 0));
    EXPECT_EQ(r.dateTo.toUtc(), DateTime::utc(2024, 10, 31, 21, 59, 59));

    // Type and format go together.
    form.setType(PackageType::summary);
    form.setFormat(PackageFormat::csv);
    EXPECT_EQ(form.request().format, PackageFormat::csv);
    // Going back to full turns the chosen CSV into JSON, and asking for CSV while full is selected
    // has no effect. The second format choice cannot be tapped then either.
    form.setType(PackageType::full);
    EXPECT_EQ(form.request().format, PackageFormat::json);
    form.setFormat(PackageFormat::csv);
    EXPECT_EQ(form.request().format, PackageFormat::json);
    EXPECT_FALSE(form.formatChoice()->tappable(1));

    // A start after the end is refused; equal days are fine.
    form.setFrom(DateTime::local(2024, 5, 10));
    form.setTo(DateTime::local(2024, 5, 9));
    EXPECT_FALSE(form.valid());
    EXPECT_EQ(form.toField()->shell()->lineText(), u"Must be on or after the start date"_s);
    form.setTo(DateTime::local(2024, 5, 10));
    EXPECT_TRUE(form.valid());
}

TEST_F(AuthorityTabsTest, ARequestIsSentOrItsRefusalKeepsTheDialog)
{
    // Two devices are saved so that the form shows its POS field, which a single device leaves
    // out.
    saveDevice(u"POS-1"_s, true);
    saveDevice(u"POS-2"_s, false);
    api.setReply(FakeReceiptApi::Endpoint::requestPackage, FakeReply::json(400, Json{{"error", "refused"}}));
    auto *tab = place(new ReceiptExportsTab(*services));
    ASSERT_TRUE(test::waitUntil([&] { return tab->body()->showing() == AsyncValueView::Showing::empty; }, 10000));
    QTest::mouseClick(tab->requestButton(), Qt::LeftButton);
    RequestPackageForm *form = nullptr;
    // The lookup is repeated inside the wait because the form exists only after the click has been
    // handled. The inner assignment keeps the pointer for the lines below.
    ASSERT_TRUE(test::waitUntil([&] { return (form = window.findChild<RequestPackageForm *>()) && form->isVisible(); }, 5000));
    ASSERT_NE(form->posField(), nullptr); // two devices
    // The field starts with an empty string, a real choice that stands for no particular device;
    // the request body later has no posSerial because of it.
    EXPECT_EQ(form->posField()->shownValue(), std::optional<QString>(QString()));
    FormModal *modal = FormModal::enclosing(form);
    ASSERT_NE(modal, nullptr);
    QTest::mouseClick(modal->primaryButton(), Qt::LeftButton);
    // Waiting for sending to end matters as much as the banner: the same button is clicked again
    // below to repeat the request from the open dialog.
    ASSERT_TRUE(test::waitUntil([&] { return form->errorBanner()->isVisible() && !form->sending(); }, 10000));
    EXPECT_TRUE(modal->isVisible());
    EXPECT_TRUE(modal->primaryButton()->isEnabled());

    api.setReply(FakeReceiptApi::Endpoint::requestPackage, FakeReply::json(200, Json{{"rid", "pkg-2"}}));
    QTest::mouseClick(modal->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return message() == u"Export requested. ETA prepares it in the background."_s; }, 10000));
    // Listing and requesting share one path, so the method separates them. The two posts are the
    // refused one and the accepted one, and the body of the latter is examined.
    QList<RecordedRequest> posts;
    for (const RecordedRequest &r : authority.requests(u"/api/v1.0/receiptpackages/requests"_s))
        if (r.method == u"POST"_s)
            posts << r;
    ASSERT_EQ(posts.size(), 2);
    const Json body = Json::parse(posts.last().body.toStdString());
    EXPECT_EQ(body.value("type", ""), "Full");
    EXPECT_EQ(body.value("format", ""), "JSON");
    EXPECT_EQ(body["queryParameters"].value("represntedTaxpayerTypeId", ""), "Issuer");
    EXPECT_FALSE(body["queryParameters"].contains("posSerial"));
    // The list is asked for again after the request.
    EXPECT_TRUE(test::waitUntil([&] {
        // The first GET filled the tab when it opened. The second may still be on its way when the
        // message appears, hence another wait.
        int gets = 0;
        for (const RecordedRequest &r : authority.requests(u"/api/v1.0/receiptpackages/requests"_s))
            gets += r.method == u"GET"_s;
        return gets >= 2;
    }, 10000));
}

} // namespace
} // namespace ravlo::test
