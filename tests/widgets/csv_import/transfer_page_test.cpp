/*
 * Drives the transfer page through real clicks and checks which first step each button leads to,
 * and whether the item codes card follows the stored credentials. The fixture stores a connection
 * and profile, then puts the page in the test window. A press counts as answered once a native
 * dialog, a message, a full-window page or the date range form appears. Since native dialogs are
 * set to answer as cancelled, flows that open one get no file to work on.
 */
#include "flow_fixture.h"

#include "presentation/features/csv_import/view/date_range_dialog.h"
#include "presentation/features/csv_import/view/transfer_page.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_modal.h"
#include "support/time_scale.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The connection and profile are saved before the base SetUp, and the page is created after it.
// The page is a child of the window, which deletes it, so the raw pointer needs no cleanup.
class TransferPageTest : public FlowTest
{
protected:
    void SetUp() override
    {
        connect();
        saveProfile();
        FlowTest::SetUp();
        page = new TransferPage(*services, &window);
        window.layout()->addWidget(page);
        QApplication::processEvents();
    }

    // Saving alone does not refresh what has already been read. The provider is invalidated,
    // loaded again and the event loop run, so the page can react before the caller checks it.
    void saveSecret(const QString &secret)
    {
        const QUrl here(authority.url());
        auto repository = c().read(services->data.connectionRepositoryProvider);
        runTask(repository->save(ConnectionConfig{EtaEnvironment::testing(here, here), {u"id"_s, secret}, {}}));
        c().invalidate(services->data.connectionProvider);
        loaded(services->data.connectionProvider);
        QApplication::processEvents();
    }

    // Presses the button and waits until its flow has asked for something.
    void press(int card, int button)
    {
        // The dialog counter only grows between resets, so a rise above this value means that this
        // press opened one.
        const int before = NativeDialogs::asked();
        asked = false;
        QTest::mouseClick(page->buttons(card).at(button), Qt::LeftButton);
        asked = test::waitUntil([&] {
            return NativeDialogs::asked() > before || messages->currentText() || FullWindowPage::top(&window) || rangeShown();
        }, 10000);
    }
    // Looks through all widgets, not just top-level ones, because the form may sit inside another
    // window.
    static bool rangeShown()
    {
        for (QWidget *w : QApplication::allWidgets())
            if (qobject_cast<DateRangeForm *>(w) && w->isVisible())
                return true;
        return false;
    }

    TransferPage *page = nullptr;
    bool asked = false;
};

TEST_F(TransferPageTest, TheItemCodesCardFollowsTheConnectionsCredentials)
{
    ASSERT_EQ(page->cards().size(), 4);
    // isVisibleTo asks whether the card itself is hidden within the page, whatever the state of
    // the window around it.
    EXPECT_TRUE(page->codesCard()->isVisibleTo(page));
    // A secret made only of spaces counts as no credentials, so the card must go; a real one
    // brings it back.
    saveSecret(u"   "_s);
    EXPECT_TRUE(test::waitUntil([&] { return !page->codesCard()->isVisibleTo(page); }, 20000));
    saveSecret(u"secret"_s);
    EXPECT_TRUE(test::waitUntil([&] { return page->codesCard()->isVisibleTo(page); }, 20000));
}

TEST_F(TransferPageTest, EachButtonReachesItsFlowsFirstStep)
{
    struct Case
    {
        // Zero-based positions, so card 1, button 2 is the third button of the second card.
        int card, button;
        QString label;
        std::function<bool(const QString &)> reached; // given the message shown
    };
    const auto openAsked = [](const QString &) { return NativeDialogs::lastOpenGroup().extensions.contains(u"csv"_s); };
    const auto saidNothing = [](const QString &m) { return m == u"Nothing to export"_s; };
    const auto savedAs = [](QString name) {
        // The name is captured by value because the returned check outlives the call that made it.
        return [name](const QString &) { return NativeDialogs::lastSaveName() == name; };
    };
    for (const Case &c : {
             Case{0, 0, u"Import CSV…"_s, openAsked},
             Case{0, 1, u"Export CSV"_s, saidNothing},
             Case{0, 2, u"Submit ready drafts…"_s, [](const QString &m) { return m == u"No drafts to submit"_s; }},
             Case{0, 3, u"CSV template"_s, savedAs(u"invoices-template.csv"_s)},
             Case{1, 0, u"Import CSV…"_s, openAsked},
             Case{1, 1, u"Import JSON…"_s, [](const QString &) {
                      // The extension is a pattern that matches either case of each letter, so
                      // names ending in .JSON are offered too.
                      return NativeDialogs::lastOpenGroup().extensions.contains(u"[jJ][sS][oO][nN]"_s);
                  }},
             Case{1, 2, u"Export CSV"_s, [](const QString &) { return rangeShown(); }},
             Case{1, 3, u"CSV template"_s, savedAs(u"receipts-template.csv"_s)},
             Case{2, 0, u"Import CSV…"_s, openAsked},
             Case{2, 1, u"Export CSV"_s, saidNothing},
             Case{2, 2, u"CSV template"_s, savedAs(u"products-template.csv"_s)},
             Case{3, 0, u"Import CSV…"_s, openAsked},
             Case{3, 1, u"Export CSV"_s, [](const QString &m) {
                      return m == u"Nothing to export"_s || NativeDialogs::lastSaveName().startsWith(u"item-codes-"_s);
                  }},
             Case{3, 2, u"CSV template"_s, savedAs(u"item-codes-template.csv"_s)},
         }) {
        SCOPED_TRACE(QStringLiteral("card %1 button %2").arg(c.card).arg(c.button).toStdString());
        // Clears the names and counts of the previous case; otherwise a check such as savedAs
        // could be met by an old dialog. Leftover messages are cleared for the same reason, as
        // press takes any message for an answer.
        NativeDialogs::reset();
        NativeDialogs::preloadOpenFileName(std::nullopt);
        NativeDialogs::preloadSaveFileName(std::nullopt);
        clearMessages();
        ASSERT_LT(c.button, page->buttons(c.card).size());
        EXPECT_EQ(page->buttons(c.card).at(c.button)->text(), c.label);
        press(c.card, c.button);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(c.reached(message())) << message().toStdString();
        // An open range form would make the next press look answered at once, so the modal around
        // it is closed before moving on.
        if (rangeShown())
            for (QWidget *w : QApplication::allWidgets())
                if (auto *modal = qobject_cast<FormModal *>(w); modal && modal->isVisible())
                    modal->requestClose();
        QTest::qWait(20);
    }
}

TEST_F(TransferPageTest, Screenshots)
{
    // The connected page is taken first because saveSecret changes the stored connection and
    // nothing in this test puts it back.
    for (bool connected : {true, false}) {
        if (!connected)
            saveSecret(QString());
        saveScreenshots(connected ? u"transfer-page"_s : u"transfer-page-without-codes"_s, QSize(1000, 1100),
                        [this] { return std::make_unique<TransferPage>(*services); });
    }
}

} // namespace
} // namespace ravlo::test
