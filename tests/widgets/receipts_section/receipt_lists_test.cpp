/*
 * Checks the stored receipt list, the drafts list and the rules behind them. The first two tests
 * hand plain rows to matchesSearch and queueBannerText and build no widgets. The ReceiptListsTest
 * cases put real lists on the fixture's services, issue receipts or save drafts, and wait with
 * until() for what loads or is sent in the background. Time never comes from the machine: rows and
 * banner count from kListsNow, while the widget tests move the fixture's clock, which settles ages
 * and the order of rows.
 */
#include "presentation/features/receipt_list/receipt_list_rules.h"
#include "presentation/features/receipt_list/view/local_receipt_list.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include "../receipt_display/receipt_display_fixture.h"
#include "core/errors/failure.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {
namespace {

// listRow() counts back from this moment and queueBannerText() receives it as the present, so a
// row made with hoursAgo = 25 is exactly 25 hours old to the banner.
const DateTime kListsNow = DateTime::utc(2024, 3, 2, 12, 0, 0);

// Sets just the fields the rules tests need. Rows share one uuid, so a case can differ only by
// number, status, buyer and age.
LocalReceipt listRow(const char *number, LocalReceiptStatus status, const QString &buyer = {}, int hoursAgo = 1)
{
    LocalReceipt r;
    r.receiptNumber = QString::fromUtf8(number);
    // 4 + 60 = 64 characters. "ABCD00" matches the first six once case is ignored, while "cd00"
    // begins at the third character and must not match.
    r.uuid = QStringLiteral("abcd") + QString(60, QLatin1Char('0'));
    r.status = status;
    r.buyerName = buyer;
    r.posSerial = QStringLiteral("POS-1");
    // hoursAgo = 23 gives -82800 seconds, which is 13:00 UTC on 1 March.
    r.dateTimeIssued = kListsNow.addSecs(-3600LL * hoursAgo);
    return r;
}

// A receipt has to pass both the chip's filter and the search text. The cases about text use
// ReceiptFilter::all, and those about a filter leave the search empty, so each shows one half at
// work.
TEST(ReceiptListRulesTest, SearchFindsByNumberNormalisedNameAndUuidPrefix)
{
    struct Case
    {
        const char *name;
        LocalReceipt receipt;
        ReceiptFilter filter;
        QString search;
        bool found;
    };
    LocalReceipt corrected = listRow("R-4", LocalReceiptStatus::invalid);
    // The status stays invalid, as in the "rejected" case. Only this value differs in kind, and it
    // must take the receipt out of the rejected filter.
    corrected.correctedBy = QString(64, QLatin1Char('c'));
    const Case cases[] = {
        {"hamza alef by bare alef", listRow("R-1", LocalReceiptStatus::valid, QStringLiteral("أحمد")), ReceiptFilter::all, QStringLiteral("احمد"), true},
        {"diacritics", listRow("R-1", LocalReceiptStatus::valid, QStringLiteral("مُحَمَّد")), ReceiptFilter::all, QStringLiteral("محمد"), true},
        {"ta marbuta by ha", listRow("R-1", LocalReceiptStatus::valid, QStringLiteral("فاطمة")), ReceiptFilter::all, QStringLiteral("فاطمه"), true},
        {"number in another case", listRow("INV-AbC", LocalReceiptStatus::valid), ReceiptFilter::all, QStringLiteral("abc"), true},
        {"upper-case UUID prefix", listRow("R-1", LocalReceiptStatus::valid), ReceiptFilter::all, QStringLiteral("ABCD00"), true},
        {"piece from the middle of a UUID", listRow("R-1", LocalReceiptStatus::valid), ReceiptFilter::all, QStringLiteral("cd00"), false},
        {"blanks", listRow("R-1", LocalReceiptStatus::valid), ReceiptFilter::all, QStringLiteral("   "), true},
        {"rejected", listRow("R-1", LocalReceiptStatus::invalid), ReceiptFilter::rejected, QString(), true},
        {"rejected but corrected since", corrected, ReceiptFilter::rejected, QString(), false},
        {"not sent yet: unknown outcome", listRow("R-1", LocalReceiptStatus::unknown), ReceiptFilter::unsent, QString(), true},
        {"not sent yet: submitted", listRow("R-1", LocalReceiptStatus::submitted), ReceiptFilter::unsent, QString(), false},
        {"valid", listRow("R-1", LocalReceiptStatus::valid), ReceiptFilter::valid, QString(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesSearch(c.receipt, c.filter, c.search), c.found) << c.name;
}

// Each case gives receipts and a queue state, and states the sentence the text opens with, pieces
// it must or must not hold, and its tone. Pending, unknown and submitting rows all count as
// waiting.
TEST(ReceiptListRulesTest, BannerCountsWaitingLateAndWhatThePassRanInto)
{
    const AppLocalizations &en = appLocalizations(AppLanguage::en);
    const AppLocalizations &ar = appLocalizations(AppLanguage::ar);
    // At 25 hours this row would be overdue if it counted. It comes from the cloud and carries
    // another serial than the POS-1 handed to queueBannerText(), so no banner is expected.
    LocalReceipt otherDevice = listRow("R-9", LocalReceiptStatus::pending, {}, 25);
    otherDevice.fromCloud = true;
    otherDevice.posSerial = QStringLiteral("POS-9");
    ReceiptQueueState failed;
    failed.lastReport = ReceiptSubmitReport{};
    failed.lastReport->missingCredentials = {QStringLiteral("POS-2")};
    // make_exception_ptr keeps the failure as an exception object without throwing it here.
    failed.lastReport->failure = std::make_exception_ptr(NetworkFailure(NetworkProblem::offline, QStringLiteral("down")));
    ReceiptQueueState running;
    running.running = true;
    // When shown is false the loop checks nothing after it, so such a case leaves the texts empty
    // and its tone is not compared.
    struct Case
    {
        const char *name;
        QList<LocalReceipt> receipts;
        ReceiptQueueState queue;
        const AppLocalizations *l10n;
        bool shown;
        QString startsWith;
        QStringList contains;
        QStringList absent;
        QueueBannerText::Tone tone;
    };
    // The limit is 24 hours and the warning starts 4 hours before it. At 23 hours one hour is
    // left, so the row is due soon; at 25 it is an hour late. With one row of each, both count as
    // waiting, but only the late one gets its sentence and the tone turns to error.
    const Case cases[] = {
        {"23 h: due soon", {listRow("R-1", LocalReceiptStatus::pending, {}, 23)}, {}, &en, true,
         QStringLiteral("1 receipt is waiting to be sent."), {QStringLiteral("1 must be sent within 4 hours.")}, {}, QueueBannerText::Tone::info},
        {"25 h: overdue, due soon left out",
         {listRow("R-1", LocalReceiptStatus::pending, {}, 25), listRow("R-2", LocalReceiptStatus::unknown, {}, 23)}, {}, &en, true,
         QStringLiteral("2 receipts are waiting to be sent."), {QStringLiteral("1 is past the 24-hour limit.")},
         {QStringLiteral("within 4 hours")}, QueueBannerText::Tone::error},
        {"another device's cloud rows", {otherDevice}, {}, &en, false, {}, {}, {}, QueueBannerText::Tone::info},
        {"missing credentials and a last error", {listRow("R-1", LocalReceiptStatus::submitting)}, failed, &en, true,
         QStringLiteral("1 receipt is waiting"), {QStringLiteral("No ETA credentials for POS POS-2.")}, {}, QueueBannerText::Tone::warning},
        {"a pass with nothing waiting", {}, running, &ar, true, QStringLiteral("لا توجد إيصالات بانتظار الإرسال."), {}, {},
         QueueBannerText::Tone::info},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QueueBannerText banner = queueBannerText(c.receipts, c.queue, QStringLiteral("POS-1"), kListsNow, *c.l10n);
        EXPECT_EQ(banner.shown, c.shown);
        if (!c.shown)
            continue;
        EXPECT_TRUE(banner.text.startsWith(c.startsWith)) << banner.text.toStdString();
        for (const QString &piece : c.contains)
            EXPECT_TRUE(banner.text.contains(piece)) << banner.text.toStdString();
        for (const QString &piece : c.absent)
            EXPECT_FALSE(banner.text.contains(piece)) << banner.text.toStdString();
        EXPECT_EQ(banner.tone, c.tone);
        EXPECT_EQ(banner.running, c.queue.running);
    }
}

class ReceiptListsTest : public test::ReceiptDisplayTest
{
protected:
    // Finds a button by its exact label in a visible dialog, so callers depend on the English
    // texts. If several match, the last one found wins; if the wait ends without a match the
    // result is null.
    QAbstractButton *dialogButton(const QString &text)
    {
        QAbstractButton *found = nullptr;
        until([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                // topLevelWidgets() also lists hidden windows, so a dialog that was closed but not
                // yet destroyed has to be passed over.
                if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible()) {
                    for (auto *b : dialog->findChildren<QAbstractButton *>())
                        if (b->text() == text)
                            found = b;
                }
            }
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(ReceiptListsTest, StoredListFiltersSearchesAndSendsNow)
{
    auto *list = place(new LocalReceiptList(*services), 420, 700);
    // The empty state shows that loading is over; checked earlier, the hidden banner would prove
    // nothing.
    ASSERT_TRUE(until([list] { return list->body()->showing() == AsyncValueView::Showing::empty; }));
    EXPECT_FALSE(list->queueBanner()->isVisible());

    ReceiptDraft named = test::saleReceipt();
    named.buyer.name = QStringLiteral("أحمد");
    const LocalReceipt first = issue(named);
    // Separate issue times make "newest first" decidable: second is five minutes younger and takes
    // row 0.
    clock.advance(std::chrono::minutes(5));
    const LocalReceipt second = issue(test::discountReceipt());
    ASSERT_TRUE(until([list] { return list->model()->rowCount() == 2; }));
    EXPECT_EQ(list->model()->shown().first().uuid, second.uuid); // newest first
    EXPECT_TRUE(list->queueBanner()->isVisible());
    EXPECT_TRUE(list->queueBanner()->shownText().text.startsWith(QStringLiteral("2 receipts are waiting to be sent.")));

    // Bare alef has to find the name stored with a hamza. The row count is read straight after,
    // without until(), so filtering must happen at once.
    list->searchField()->setText(QStringLiteral("احمد"));
    EXPECT_EQ(list->model()->rowCount(), 1);
    list->setSearch(first.uuid.left(6).toUpper());
    EXPECT_EQ(list->model()->rowCount(), 1);
    list->setSearch(QStringLiteral("nothing like it"));
    EXPECT_TRUE(list->noMatch()->isVisible());
    // The banner counts the stored receipts and not the rows left by the search, so it stays while
    // the list shows no match.
    EXPECT_TRUE(list->queueBanner()->isVisible());
    // Search and chip work together: with the old text left in, the unsent chip would show 0 rows
    // instead of 2.
    list->setSearch({});
    QTest::mouseClick(list->chip(ReceiptFilter::valid), Qt::LeftButton);
    EXPECT_EQ(list->model()->rowCount(), 0);
    QTest::mouseClick(list->chip(ReceiptFilter::unsent), Qt::LeftButton);
    EXPECT_EQ(list->model()->rowCount(), 2);

    // A row opens the receipt's details through the route.
    const QRect rect = list->view()->visualRect(list->model()->index(1));
    // visualRect() is in viewport coordinates, and an item view takes its mouse events there. Row
    // 1 is the older receipt, hence first.uuid in the location.
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(c().read(services->shell.routerProvider)->location(), QStringLiteral("/receipts?receipt=") + first.uuid);

    // Taken before the click, because only growth from here on counts as the button's doing.
    const int before = api.submissions();
    auto *send = list->queueBanner()->banner()->findChild<QPushButton *>();
    ASSERT_TRUE(send);
    EXPECT_EQ(send->text(), QStringLiteral("Send now"));
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_TRUE(until([&] { return api.submissions() > before; }, 20000));
}

TEST_F(ReceiptListsTest, DraftsShowTheirLinesAndAreDeletedOnlyWhenConfirmed)
{
    auto drafts = c().read(r().receiptDraftRepositoryProvider);
    // Name and line descriptions hold nothing but spaces. They must count as missing: the title
    // falls back to "Untitled draft" and the subtitle has no dot followed by a name.
    ReceiptDraft blank = test::saleReceipt();
    blank.id = QStringLiteral("d-blank");
    blank.buyer.name = QStringLiteral("  ");
    for (ReceiptLineDraft &l : blank.lines)
        l.description = QStringLiteral("  ");
    test::runTask(drafts->save(blank, QStringLiteral("EGP"), QStringLiteral("114")));
    // The later save puts d-named at index 0 and d-blank at index 1; the delete clicks below rely
    // on that order.
    clock.advance(std::chrono::minutes(1));
    ReceiptDraft named = test::discountReceipt();
    named.id = QStringLiteral("d-named");
    named.buyer.name = QStringLiteral(" Amr ");
    // The last argument cannot be read as a number, and the draft must still be listed with its
    // title and subtitle.
    test::runTask(drafts->save(named, QStringLiteral("EGP"), QStringLiteral("not a number")));

    auto *list = place(new ReceiptDraftList(*services));
    ASSERT_TRUE(until([list] { return list->titles().size() == 2; }));
    EXPECT_EQ(list->titles(), (QStringList{QStringLiteral("Item l1, Item l2"), QStringLiteral("Untitled draft")}));
    EXPECT_TRUE(list->subtitles().value(0).startsWith(QStringLiteral("Edited ")));
    EXPECT_TRUE(list->subtitles().value(0).endsWith(QStringLiteral(" \u00B7 Amr")));
    EXPECT_FALSE(list->subtitles().value(1).contains(QStringLiteral("\u00B7")));

    QTest::mouseClick(list->deleteButtons().value(1), Qt::LeftButton);
    QTest::mouseClick(dialogButton(QStringLiteral("Cancel")), Qt::LeftButton);
    // There is no event to wait for when nothing should happen, so a wrongly started delete gets
    // 100 ms to show itself before the repository is asked.
    QTest::qWait(100);
    EXPECT_TRUE(test::runTask(drafts->find(QStringLiteral("d-blank"))).has_value());
    QTest::mouseClick(list->deleteButtons().value(1), Qt::LeftButton);
    QTest::mouseClick(dialogButton(QStringLiteral("Delete")), Qt::LeftButton);
    ASSERT_TRUE(until([list] { return list->titles().size() == 1; }));
    EXPECT_FALSE(test::runTask(drafts->find(QStringLiteral("d-blank"))).has_value());

    // A failing delete keeps the draft and says why.
    sql(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON receipt_drafts BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    // d-named is now the only draft, so it has index 0. RAISE(ABORT) undoes the DELETE statement,
    // so the row must still be found after the message appears.
    QTest::mouseClick(list->deleteButtons().value(0), Qt::LeftButton);
    QTest::mouseClick(dialogButton(QStringLiteral("Delete")), Qt::LeftButton);
    EXPECT_TRUE(until([&] { return messages->currentText().has_value(); }));
    EXPECT_TRUE(test::runTask(drafts->find(QStringLiteral("d-named"))).has_value());
}

TEST_F(ReceiptListsTest, Screenshots)
{
    // The receipts are issued 25 hours apart, so the older one is past the 24-hour limit when the
    // second is issued.
    clock.set(DateTime::utc(2024, 3, 1, 12, 0, 0));
    issue(test::saleReceipt());
    clock.set(DateTime::utc(2024, 3, 2, 13, 0, 0));
    issue(test::discountReceipt());
    // The callback builds a fresh list whenever it is called and hands over its ownership. It
    // waits for both rows first, so that a loading list is not what gets drawn.
    test::saveScreenshots(QStringLiteral("receipts-local-list"), {420, 640}, [&] {
        auto list = std::make_unique<LocalReceiptList>(*services);
        list->resize(420, 640);
        list->show();
        until([&] { return list->model()->rowCount() == 2; });
        settle();
        return list;
    });
}

} // namespace
} // namespace ravlo
