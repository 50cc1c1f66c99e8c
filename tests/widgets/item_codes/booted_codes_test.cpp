/*
 * Runs the item codes section of the settings screen against a fake authority that answers over
 * HTTP. SetUp() scripts the first answers, boots the window and stores a connection pointing at
 * the fake; open() then goes to the section and waits for its rows. From there a test changes a
 * scripted reply, acts on the page as a user would and waits for the result. One test covers
 * refreshing by keyboard, the other produces screenshots of the page and of the code sheet opened
 * over it.
 */
#include "core/errors/failure.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/features/item_codes/view/code_sheet_page.h"
#include "presentation/features/item_codes/view/codes_page.h"
#include "presentation/features/settings/view/settings_screen.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "widgets/booted_window.h"
#include "widgets/pending_task.h"
#include "support/time_scale.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Used to look up how many code requests the authority has received.
const QString kMyCodeRequests = u"/api/v1.0/codetypes/requests/my"_s;

// An empty name leaves the name key out of the entry altogether, as for the rejected code in
// SetUp().
Json code(const std::string &itemCode, const std::string &status, const std::string &name = {})
{
    Json entry{{"itemCode", itemCode}, {"status", status}, {"active", true}};
    if (!name.empty())
        entry["codeNamePrimaryLang"] = name;
    return entry;
}

// Wraps a ready outcome in a task. The outcome is taken by value, so it lives in the coroutine and
// not in the caller's local variable.
QCoro::Task<CodeRowsOutcome> answeredCodes(CodeRowsOutcome outcome)
{
    co_return outcome;
}

// The item codes as a user reaches them: the settings screen's codes section of the booted window,
// connected to the fake authority.
class BootedCodesTest : public BootedWindow
{
protected:
    void SetUp() override
    {
        authority.setClientCredentials(u"id"_s, u"secret"_s);
        // Three codes in three states, one of them nameless; the refresh test relies on starting
        // from exactly three rows.
        setCodes(Json::array({code("EG-100200300-TEA", "Approved", "Tea"), code("EG-100200300-OLD7", "Rejected"),
                              code("EG-100200300-NEW", "Submitted", "New")}));
        boot(false);
        auto repository = c().read(services().data.connectionRepositoryProvider);
        const QUrl url(authority.url());
        runTask(repository->save(ConnectionConfig{EtaEnvironment::testing(url, url), {u"id"_s, u"secret"_s}, std::nullopt}));
        // The provider may have been read during boot, before the connection was saved.
        // Invalidating it makes the next read pick up the stored one, and only then can the wait
        // for erpConnectedProvider succeed.
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);
        EXPECT_TRUE(test::waitUntil([&] { return bool(c().read(services().data.erpConnectedProvider)); }, kBootMs));
        settle();
    }

    // Replaces the scripted answer only; the page shows the new codes once it asks again.
    void setCodes(const Json &entries)
    {
        api.setReply(FakeInvoicingApi::Endpoint::myCodeRequests, FakeReply::json(200, Json{{"result", entries}}));
    }

    // Returns null when the section or page isn't found, so callers assert on the result. The
    // checks here are EXPECT because the fatal ASSERT macros need a function returning void.
    CodesPage *open()
    {
        router().go(AppRoutes::settingsSection(u"codes"_s));
        settle();
        auto *settings = qobject_cast<SettingsScreen *>(shell()->sections()->activePage());
        EXPECT_NE(settings, nullptr);
        CodesPage *page = settings ? settings->findChild<CodesPage *>() : nullptr;
        EXPECT_NE(page, nullptr);
        if (page) {
            // Waits for at least one row, so a test that scripts an empty code list can't use
            // open() as it stands.
            EXPECT_TRUE(test::waitUntil([page] { return page->myCodes()->model()->rowCount() > 0; }, kBootMs));
        }
        settle();
        return page;
    }

    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    // Declared before api, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    FakeAuthority authority;
    FakeInvoicingApi api{authority};
};

TEST_F(BootedCodesTest, F5AndCtrlRFetchTheCodesAgainWhileTheCodesSectionIsShown)
{
    useLook(Look{false, false});
    CodesPage *page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->myCodes()->model()->rowCount(), 3);
    struct Case
    {
        const char *name;
        QKeyCombination keys;
        Json codes;
        int rows;
    };
    // The row count goes from 3 to 1 to 2. Each case must differ from the one before it, or the
    // wait below would pass on the old rows without any fetch.
    const Case cases[] = {
        {"F5", QKeyCombination(Qt::Key_F5), Json::array({code("EG-100200300-ONE", "Approved")}), 1},
        {"Ctrl+R", QKeyCombination(Qt::ControlModifier, Qt::Key_R),
         Json::array({code("EG-100200300-ONE", "Approved"), code("EG-100200300-TWO", "Approved")}), 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A refresh still running would blur the request count taken next, so it has to end first.
        ASSERT_TRUE(test::waitUntil([&] { return !page->refreshing(); }, kBootMs));
        const qsizetype before = authority.requests(kMyCodeRequests).size();
        setCodes(k.codes);
        // The key goes to the focused widget as real typing would, or to the window when nothing
        // has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), k.keys.key(),
                        k.keys.keyboardModifiers());
        EXPECT_TRUE(test::waitUntil([&] { return page->myCodes()->model()->rowCount() == k.rows; }, kBootMs));
        // Compared with the earlier count, since opening the page has already made requests; one
        // key press must cause exactly one more.
        EXPECT_EQ(authority.requests(kMyCodeRequests).size(), before + 1);
    }
}

TEST_F(BootedCodesTest, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    // The same code, 10000043, is what the search waits for and what the sheet rows use as their
    // parent.
    api.setReply(FakeInvoicingApi::Endpoint::publishedCodes,
                 FakeReply::json(200, Json{{"result", Json::array({Json{{"codeLookupValue", "10000043"},
                                                                        {"codeNamePrimaryLang", "Tea bags"},
                                                                        {"codeTypeLevelNamePrimaryLang", "Brick"}}})}}));
    // Four looks with two page images and two sheet images each, 16 saves in all.
    for (bool arabic : {true, false})
        for (bool dark : {false, true}) {
            const Look look{arabic, dark};
            useLook(look);
            resize(1280, 800);
            CodesPage *page = open();
            ASSERT_NE(page, nullptr);
            // A page kept from the round before would still stand on the search tab.
            page->tabBar()->setCurrentIndex(0);
            settle();
            save(u"codes-page-mine-"_s + look.suffix());
            page->tabBar()->setCurrentIndex(1);
            PublishedSearch *search = page->publishedSearch();
            // Skipped when a result list is already there: typing again would add to any text left
            // in the field.
            if (!std::holds_alternative<QList<PublishedCode>>(search->result())) {
                QLineEdit *edit = search->searchField()->lineEdit();
                edit->setFocus();
                QTest::keyClicks(edit, u"tea"_s);
                QTest::keyClick(edit, Qt::Key_Return);
                ASSERT_TRUE(test::waitUntil([&] { return search->shownCodes() == QStringList{u"10000043"_s}; }, kBootMs));
            }
            settle();
            save(u"codes-page-search-"_s + look.suffix());

            // The sheet over the window, with problems, a refusal, requested rows and a selection.
            for (int width : {599, 1400}) {
                resize(width, 760);
                QList<CodeSheetRow> rows;
                for (int i = 0; i < 8; ++i) {
                    CodeSheetRow r;
                    r.key = u"k"_s + QString::number(i);
                    r.itemCode = u"EG-100200300-C"_s + QString::number(i);
                    r.nameEn = u"Tea"_s;
                    r.nameAr = u"شاي"_s;
                    r.parentCode = u"10000043"_s;
                    rows.append(r);
                }
                // Rows 2 to 5 each get a different flaw: no parent code, no Arabic name, a code
                // with 111 where the rules have 100200300, and an active-from text that is no
                // date. Rows 0, 1, 6 and 7 stay complete.
                rows[2].parentCode.clear();
                rows[3].nameAr.clear();
                rows[4].itemCode = u"EG-111-X"_s;
                rows[5].activeFrom = u"soon"_s;
                CodeSheetPage::Options options;
                options.title = u"Import item codes"_s;
                options.intro = u"Fill in what is missing."_s;
                options.rows = rows;
                options.rules = CodeSheet{u"100200300"_s, {}};
                options.products = true;
                // Answers in place of the authority. Row k6 is refused and any other row is
                // accepted, so sending k0, k1 and k6 would give two requested keys and one
                // failure.
                options.onRequest = [](QList<CodeSheetRow> sending) {
                    CodeRowsOutcome outcome;
                    for (const CodeSheetRow &r : sending) {
                        if (r.key == u"k6"_s)
                            outcome.failures.append({r.key, std::make_shared<RequestRejectedFailure>(u"Exists"_s)});
                        else
                            outcome.requested.append(r.key);
                    }
                    return answeredCodes(outcome);
                };
                auto answer = std::make_shared<Pending<QList<CodeSheetRow>>>();
                // The task ends when the sheet closes, so it isn't awaited here; it stays open
                // while the test works the sheet, and answer receives the rows.
                QCoro::Task<> running = collect(showCodeSheet(page, services(), std::move(options)), answer);
                CodeSheetPage *sheet = nullptr;
                // The condition also stores the sheet it finds. No page on top yet counts as not
                // ready.
                ASSERT_TRUE(test::waitUntil([&] {
                    FullWindowPage *top = FullWindowPage::top(window.get());
                    return (sheet = top ? top->findChild<CodeSheetPage *>() : nullptr) != nullptr;
                }, kBootMs));
                settle();
                sheet->toggle(u"k7"_s);
                auto requesting = sheet->request();
                ASSERT_TRUE(test::waitUntil([&] { return !sheet->busy(); }, kBootMs));
                // Toggled after the request is over, so the image shows these rows' selection
                // together with the answer.
                sheet->toggle(u"k2"_s);
                sheet->toggle(u"k3"_s);
                settle();
                save(u"code-sheet-"_s + QString::number(width) + u"-"_s + look.suffix());
                sheet->close();
                // The sheet has to be finished before the next width opens another, or the search
                // for the top page could find the old one.
                ASSERT_TRUE(test::waitUntil([&] { return answer->done; }, kBootMs));
                settle();
            }
        }
}

} // namespace
} // namespace ravlo::test
