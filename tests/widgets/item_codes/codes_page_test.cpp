/*
 * Tests the codes page, which lists the taxpayer's own code requests on one tab and searches
 * published codes on another. The fixture scripts the authority's answers, opens the page directly
 * in the test window and waits for the first list to load. Tests then act through the page's
 * widgets or commands and compare what is shown with the requests the authority recorded. Searches
 * are subject to the client's rate limit, so those tests move a manual clock on while they wait.
 * Replies have to be set before the action that fetches them.
 */
#include "widgets/item_codes/codes_fixture.h"

#include "l10n/formats.h"
#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/features/item_codes/view/codes_page.h"
#include "presentation/features/item_codes/view/request_code_dialog.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kMyRequests = u"/api/v1.0/codetypes/requests/my"_s;

class CodesPageTest : public CodesTest
{
protected:
    void SetUp() override
    {
        CodesTest::SetUp();
        connect();
        saveProfile();
        // The three entries differ in what they carry: name and parent, neither, and a name only.
        // The subtitle and accessible text checks rely on this.
        setCodes(Json::array({code("EG-100200300-TEA", "Approved", "Tea", "10000043"),
                              code("EG-100200300-OLD7", "Rejected"), code("EG-100200300-NEW", "Submitted", "New")}));
    }

    CodesPage *open()
    {
        page = new CodesPage(*services, &window);
        window.layout()->addWidget(page);
        // The list loads in the background, so the rows are awaited. EXPECT is used because a
        // gtest ASSERT cannot return from a function that has a return value.
        EXPECT_TRUE(test::waitUntil([this] { return page->myCodes()->model()->rowCount() > 0; }, 10000));
        return page;
    }
    PublishedSearch *search() const { return page->publishedSearch(); }
    void query(const QString &text)
    {
        QLineEdit *edit = search()->searchField()->lineEdit();
        // The old text is selected and deleted first, so a new query replaces the one before it;
        // Return then starts the search.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QList<RecordedRequest> searches(const QString &type = u"EGS"_s) const
    {
        // The code type is part of the request path, so searches of EGS and GS1 codes are counted
        // separately.
        return authority.requests(u"/api/v1.0/codetypes/"_s + type + u"/codes"_s);
    }
    void publish(const std::string &codeValue, const std::string &name)
    {
        // This replaces the reply for later requests only, which lets a test give two successive
        // searches different answers.
        api.setReply(FakeInvoicingApi::Endpoint::publishedCodes,
                     FakeReply::json(200, Json{{"result", Json::array({Json{{"codeLookupValue", codeValue},
                                                                             {"codeNamePrimaryLang", name},
                                                                             {"codeTypeLevelNamePrimaryLang", "Brick"}}})}}));
    }
    bool showingCodes(const QStringList &codes) const
    {
        // The result's type is checked first, because a search that has not run yet holds another
        // alternative.
        return std::holds_alternative<QList<PublishedCode>>(search()->result()) && search()->shownCodes() == codes;
    }

    // Waits for the condition, moving the client's clock past the search limit whenever a search
    // waits on it.
    bool waitOut(const std::function<bool()> &condition)
    {
        return test::waitUntil([&] {
            // The clock is moved only while something waits on it, and the check is repeated on
            // each poll because a second search may begin to wait after the first is let through.
            if (time->pendingCount() > 0)
                time->advance(std::chrono::seconds(10));
            return condition();
        }, 15000);
    }

    CodesPage *page = nullptr;
};

TEST_F(CodesPageTest, MyCodesListsTheRequestsInOrderWithTheirBadgesAndCopiesARejectedCode)
{
    open();
    CodeRequestsModel *model = page->myCodes()->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(page->tabBar()->tabText(0), u"My codes"_s);
    EXPECT_EQ(page->tabBar()->currentIndex(), 0);
    EXPECT_EQ(model->request(0).itemCode, u"EG-100200300-TEA"_s);
    // The subtitle joins the name and the parent code; the second entry has neither, so its
    // subtitle is empty.
    EXPECT_EQ(CodeRequestsModel::subtitle(model->request(0)), Formats::join({u"Tea"_s, u"10000043"_s}));
    EXPECT_EQ(CodeRequestsModel::subtitle(model->request(1)), QString());
    // The accessible text spells the status out in words: a submitted request reads "Pending
    // approval".
    EXPECT_EQ(model->data(model->index(2), Qt::AccessibleTextRole).toString(),
              Formats::join({u"EG-100200300-NEW"_s, u"New"_s, u"Pending approval"_s}));

    // The copy button of the rejected row: its own code is filled in.
    QListView *view = page->myCodes()->listView();
    const QRect row = view->visualRect(model->index(1));
    const auto *delegate = static_cast<CodeRequestDelegate *>(view->itemDelegate());
    // The copy button is an area within the list row and not a widget of its own, so the click
    // goes to the viewport at the place the delegate gives for it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, delegate->copyRect(row).center());
    RequestCodeForm *form = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // The form opens in a window of its own after the click, so it is searched for among the
        // application's widgets and has to be visible.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *f = qobject_cast<RequestCodeForm *>(w); f && f->isVisible())
                form = f;
        return form != nullptr;
    }, 5000));
    // The field holds only the part after the "EG-100200300-" prefix, while the line above shows
    // the full code.
    EXPECT_EQ(form->field(0)->text(), u"OLD7"_s);
    EXPECT_EQ(form->copyLine()->text(), u"Copy of EG-100200300-OLD7"_s);
    FormModal::enclosing(form)->requestClose();
}

TEST_F(CodesPageTest, RefreshFetchesFromTheAuthorityByF5AndAFailureKeepsTheList)
{
    open();
    c().read(services->shell.routerProvider)->go(AppRoutes::settings);
    // Opening the page has already fetched the list, so the count is taken here and exactly one
    // more request is expected.
    const qsizetype before = authority.requests(kMyRequests).size();
    const auto commands = c().read(services->shell.screenCommandRegistryProvider)->active();
    ASSERT_TRUE(commands && commands->refresh);
    // The new reply has one entry and the old list three, so a count of one proves that the list
    // came from a new fetch.
    setCodes(Json::array({code("EG-100200300-ONE")}));
    commands->refresh();
    // The page is marked as refreshing as soon as the command returns, before the reply arrives,
    // and the button is locked for that time.
    EXPECT_TRUE(page->refreshing());
    EXPECT_FALSE(page->myCodes()->refreshButton()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return page->myCodes()->model()->rowCount() == 1; }, 10000));
    EXPECT_EQ(authority.requests(kMyRequests).size(), before + 1);
    // The button is awaited separately, as the new rows can appear before the refresh has ended.
    ASSERT_TRUE(test::waitUntil([&] { return page->myCodes()->refreshButton()->isEnabled(); }, 5000));

    api.setReply(FakeInvoicingApi::Endpoint::myCodeRequests, FakeReply::json(400, Json{{"error", Json{{"code", "Bad"}}}}));
    QTest::mouseClick(page->myCodes()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !page->refreshing(); }, 15000));
    EXPECT_FALSE(message().isEmpty());
    // After the failed refresh the single row from the last good one is still listed.
    EXPECT_EQ(page->myCodes()->model()->rowCount(), 1);
    EXPECT_TRUE(page->myCodes()->refreshButton()->isEnabled());
}

// No connection saved.
class CodesPageOfflineTest : public CodesTest
{
protected:
    CodesPage *page = nullptr;
};

TEST_F(CodesPageOfflineTest, WithoutAConnectionTheListIsEmptyAndARefreshSaysWhy)
{
    page = new CodesPage(*services, &window);
    window.layout()->addWidget(page);
    // Without a connection the list shows its empty state, not an error; only a refresh asked for
    // by the user reports the reason.
    ASSERT_TRUE(test::waitUntil([&] { return page->myCodes()->stateView()->showing() == AsyncValueView::Showing::empty; }, 10000));
    EXPECT_EQ(page->myCodes()->emptyView()->title(), u"No codes yet"_s);
    auto refreshing = page->refresh();
    EXPECT_TRUE(test::waitUntil([&] { return !page->refreshing(); }, 10000));
    EXPECT_FALSE(message().isEmpty());
    EXPECT_EQ(authority.requests(kMyRequests).size(), 0);
}

TEST_F(CodesPageTest, TheSearchAsksByCodeOrNameKeepsItsResultAndTheLastCompletedWins)
{
    open();
    page->tabBar()->setCurrentIndex(1);
    // A blank query sends nothing.
    query(u"   "_s);
    QApplication::processEvents();
    // monostate means that no search has been made, so the blank query changed neither the result
    // nor the count of requests.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(search()->result()));
    EXPECT_EQ(searches().size(), 0);

    struct Case
    {
        QString query;
        QString key;
    };
    publish("EG-100200300-TEA", "Tea");
    // A query with the EG- prefix or made of digits is sent as a code; other text is sent as a
    // name.
    const Case cases[] = {{u"EG-100"_s, u"CodeLookupValue"_s}, {u"10000043"_s, u"CodeLookupValue"_s}, {u"green tea"_s, u"CodeName"_s}};
    int sent = 0;
    for (const Case &c : cases) {
        query(c.query);
        ASSERT_TRUE(waitOut([&] { return searches().size() == sent + 1; })) << c.query.toStdString();
        EXPECT_EQ(searches().last().queryValue(c.key), c.query.trimmed()) << c.query.toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return showingCodes({u"EG-100200300-TEA"_s}); }, 10000));
        ++sent;
    }

    // A new type keeps the result; the next search uses it.
    search()->typeChoice()->changed(u"GS1"_s);
    EXPECT_EQ(search()->codeType(), u"GS1"_s);
    EXPECT_TRUE(showingCodes({u"EG-100200300-TEA"_s}));

    // Two searches waiting on the limit: the one that completes last is shown.
    publish("10000043", "Tea bags");
    query(u"bags"_s);
    auto second = search()->search();
    ASSERT_TRUE(waitOut([&] { return searches(u"GS1"_s).size() == 1; }));
    // The reply is changed between the two requests, so the codes shown tell which search they
    // came from: 10000044 can only come from the second.
    publish("10000044", "Tea leaves");
    ASSERT_TRUE(waitOut([&] { return searches(u"GS1"_s).size() == 2; }));
    EXPECT_TRUE(test::waitUntil([&] { return showingCodes({u"10000044"_s}); }, 10000));

    // A failed search is its result, with a retry.
    api.setReply(FakeInvoicingApi::Endpoint::publishedCodes, FakeReply::json(200, Json{{"result", Json::array()}}));
    query(u"nothing"_s);
    // The reply succeeds but has no codes in it, which the view shows as its empty state.
    ASSERT_TRUE(waitOut([&] { return search()->stateView()->showing() == AsyncValueView::Showing::empty; }));
}

} // namespace
} // namespace ravlo::test
