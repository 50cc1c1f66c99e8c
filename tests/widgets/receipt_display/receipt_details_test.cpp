/*
 * Drives the detail view of a stored receipt, the view of the authority's copy and the content
 * cards as live widgets, with a settable clock and canned API replies. A typical test issues a
 * receipt, rewrites its row with raw SQL through update(), places a view and polls with until(),
 * because rows and replies reach the view asynchronously. A check on state that has just changed
 * therefore follows a wait; read too early, the view may still show the row as it was issued. The
 * fixture for the authority's view extends the one for stored receipts, so both share its helpers
 * and its close counter. The QR test also runs the zbarimg program.
 */
#include "presentation/features/receipts/view/eta_receipt_detail_view.h"
#include "presentation/features/receipts/view/receipt_content_cards.h"
#include "presentation/features/receipts/view/receipt_detail_view.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/app/router/router.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include "pdf_tools.h"
#include "receipt_display_fixture.h"

#include "l10n/formats.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {
namespace {

// Builds the expected lists from plain literals, read as UTF-8. The order given is kept, and it
// matters where a whole list is compared with ==.
QStringList detailTexts(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << QString::fromUtf8(t);
    return list;
}

using Kind = ReceiptBannerKind;

// Shared helpers for both detail views. They call c() themselves, which lets the table-driven
// tests use them inside loops whose variable, also named c, hides that method.
class ReceiptDetailsTest : public test::ReceiptDisplayTest
{
protected:
    // Sets columns of a stored row, as the queue or cloud sync would.
    void update(const QString &uuid, const QString &assignments)
    {
        // The assignments are pasted in as SQL text, so string values bring their own quotes and
        // double any quote inside them. Both values go through one arg() call, so a "%1" within
        // the assignments would not be taken for a placeholder.
        sql(QStringLiteral("UPDATE pos_receipts SET %1 WHERE uuid = '%2'").arg(assignments, uuid));
        // The statement writes to the table directly, so the provider is told to drop what it has
        // read; otherwise a view could go on showing the old row.
        c().invalidate(r().localReceiptsProvider);
    }

    // Places a view and waits until it holds some receipt, which need not yet be the row as last
    // updated; tests that depend on a change wait for it again. A timeout records a failure but
    // still returns the view, so the calling test goes on.
    ReceiptDetailView *detail(const QString &uuid, int width = 900)
    {
        auto *view = place(new ReceiptDetailView(*services, uuid, [this] { ++closes; }), width);
        EXPECT_TRUE(until([view] { return view->receipt().has_value(); }));
        return view;
    }

    // Waits until the view shows the stored row as changed.
    static bool showsStatus(ReceiptDetailView *view, LocalReceiptStatus status)
    {
        // The receipt is optional and is tested on every poll before its status is read, since it
        // may be empty while the view loads.
        return until([&] { return view->receipt() && view->receipt()->status == status; });
    }

    // The texts in the order the view lists its banners, for checks that don't care which banner
    // holds a sentence.
    static QStringList bannerTexts(ReceiptDetailView *view)
    {
        QStringList texts;
        for (InfoBanner *b : view->banners())
            texts << b->text();
        return texts;
    }

    // Doubles single quotes so that the JSON can stand inside a quoted SQL value: it's becomes
    // it''s, which the database stores as it's again. Use it for JSON passed to update().
    static QString errorJson(const char *json) { return QString::fromUtf8(json).replace(QLatin1Char('\''), QStringLiteral("''")); }

    // Polls the visible top-level dialogs for a button with exactly this text, as the dialog may
    // open some time after the click that asks for it. Gives null when none turns up before
    // until() gives up, so callers must test the result.
    QAbstractButton *dialogButton(const QString &text)
    {
        QAbstractButton *found = nullptr;
        until([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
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

    // Counts the calls of the close callback handed to the views, so a test can tell one close
    // from none or two.
    int closes = 0;
};

TEST_F(ReceiptDetailsTest, BannersFollowTheSendWindowAndWhoSendsTheReceipt)
{
    // One row per situation: the hours between issue and viewing, the columns to change, and what
    // the view must then show. The tone is empty where the status has no banner of its own.
    struct Case
    {
        const char *name;
        int hours;
        QString assignments;
        Kind kind;
        std::optional<BannerTone> tone;
        bool sendNow;
        bool otherDevice;
    };
    // 19 h and 21 h lie on either side of the change from info to warning, and 25 h lies past the
    // 24-hour limit. The correction at 30 h shows that a receipt replacing an older one is still
    // waiting, and can still be sent, after that limit.
    const Case cases[] = {
        {"pending at 19 h", 19, QString(), Kind::waiting, BannerTone::info, true, false},
        {"pending at 21 h", 21, QString(), Kind::waiting, BannerTone::warning, true, false},
        {"pending at 25 h", 25, QString(), Kind::overdue, BannerTone::error, false, false},
        {"correction at 30 h", 30, QStringLiteral("reference_old_uuid = '%1'").arg(QString(64, QLatin1Char('c'))), Kind::waiting,
         BannerTone::info, true, false},
        {"unknown at 2 h", 2, QStringLiteral("status = 'unknown'"), Kind::connectionDropped, BannerTone::info, true, false},
        {"submitted", 2, QStringLiteral("status = 'submitted'"), Kind::validating, BannerTone::info, false, false},
        {"submitting", 2, QStringLiteral("status = 'submitting'"), Kind::none, std::nullopt, false, false},
        {"another device's, pending", 2, QStringLiteral("from_cloud = 1, pos_serial = 'POS-9'"), Kind::waiting, BannerTone::info,
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the clock ahead, so it goes back before the receipt is issued;
        // every case then starts from the same moment.
        clock.set(DateTime::utc(2024, 3, 1, 12, 0, 0));
        const LocalReceipt receipt = issue();
        if (!c.assignments.isEmpty())
            update(receipt.uuid, c.assignments);
        // The clock moves before the view is built, so the view sees the receipt at its final age
        // from the start. For 25 h this adds 90,000 seconds and gives 2 March, 13:00 UTC.
        clock.set(DateTime::utc(2024, 3, 1, 12, 0, 0).addSecs(3600LL * c.hours));
        ReceiptDetailView *view = detail(receipt.uuid);
        // Waits for the expected serial, because the view may first hold the row from before
        // update() made it another device's.
        ASSERT_TRUE(until([&] { return view->receipt()->posSerial == (c.otherDevice ? u"POS-9" : u"POS-1"); }));
        EXPECT_EQ(view->bannerKind(), c.kind);
        const QList<InfoBanner *> banners = view->banners();
        // The banner for the status and the one for another device are counted separately: a
        // receipt being submitted has none, most cases have one, and the other device's pending
        // receipt has two.
        ASSERT_EQ(banners.size(), (c.kind == Kind::none ? 0 : 1) + (c.otherDevice ? 1 : 0));
        // The other-device banner stands first and the status banner last, which is why the text
        // is read from first() here and the tone from last() below. With a single banner both are
        // the same one.
        if (c.otherDevice) {
            EXPECT_EQ(banners.first()->text(), QStringLiteral("Issued on another device, which sends it to ETA."));
        }
        if (c.tone) {
            EXPECT_EQ(banners.last()->tone(), *c.tone);
        }
        // A banner may carry no action or a different one, so the button's text decides and not
        // its mere presence.
        const bool sendNowShown = view->bannerAction() && qobject_cast<QPushButton *>(view->bannerAction())->text() == u"Send now";
        EXPECT_EQ(sendNowShown, c.sendNow);
        if (c.kind == Kind::overdue) {
            EXPECT_TRUE(banners.last()->text().startsWith(QStringLiteral("Not sent within 24 hours")));
        }
        // The name is a const char *, so one side is made a std::string; comparing two bare
        // pointers would compare addresses and not text.
        if (c.name == std::string("correction at 30 h")) {
            // The correction's banner names its own deadline, 5 March at 12:00, which is 96 hours
            // after the moment of issue set above.
            EXPECT_TRUE(bannerTexts(view).join(QString()).contains(Formats::dateTime(DateTime::utc(2024, 3, 5, 12, 0, 0))));
        }
        delete view;
    }
}

TEST_F(ReceiptDetailsTest, ErrorsCardListsTheLeavesAndOffersTheWayOutOnlyHere)
{
    // The message sits one level down, inside the outer entry's details. The card is expected to
    // start with that inner error and to show the step name without its "STEP 3 - " prefix.
    const char *stepError =
        R"([{"code":"outer","details":[{"code":"E1","message":"Total is wrong","messageAr":"الإجمالي خطأ","propertyPath":"totalAmount","stepName":"STEP 3 - Core Fields Validator"}]}])";
    struct Case
    {
        const char *name;
        QString assignments;
        QStringList lines; // before the hint
        bool fix;
        bool replacedBanner;
    };
    // The same rejection in four settings. Correcting and resending are offered for this device's
    // own receipt that has no successor; a receipt of another device, or one already corrected,
    // lists its errors without them.
    const Case cases[] = {
        {"no errors", QStringLiteral("status = 'invalid', errors_json = '[]'"), {QStringLiteral("ETA gave no details.")}, true, false},
        {"a step's error", QStringLiteral("status = 'invalid', errors_json = '%1'").arg(errorJson(stepError)),
         {QStringLiteral("Core Fields Validator \u00B7 Total is wrong \u00B7 totalAmount")}, true, false},
        {"another device's", QStringLiteral("status = 'invalid', errors_json = '[]', from_cloud = 1, pos_serial = 'POS-9'"),
         {QStringLiteral("ETA gave no details.")}, false, false},
        {"corrected since", QStringLiteral("status = 'invalid', errors_json = '[]', corrected_by = '%1'").arg(QString(64, QLatin1Char('d'))),
         {QStringLiteral("ETA gave no details.")}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LocalReceipt receipt = issue();
        update(receipt.uuid, c.assignments);
        ReceiptDetailView *view = detail(receipt.uuid);
        ASSERT_TRUE(showsStatus(view, LocalReceiptStatus::invalid));
        // mid(0, 1) gives an empty list when the card has no lines yet, where first() would be
        // invalid, so the poll can run while the card is still filling.
        ASSERT_TRUE(until([&] { return view->errorsCard() && view->errorsCard()->lines().mid(0, 1) == c.lines.mid(0, 1); }));
        // Compares as many lines as the case names, so the hint that follows them does not take
        // part.
        EXPECT_EQ(view->errorsCard()->lines().mid(0, c.lines.size()), c.lines);
        EXPECT_EQ(view->errorsCard()->offersFix(), c.fix);
        // The menu must agree with the card: both ways out appear in both places or in neither.
        EXPECT_EQ(view->menuValues().contains(QStringLiteral("correct")), c.fix);
        EXPECT_EQ(view->menuValues().contains(QStringLiteral("resend")), c.fix);
        EXPECT_EQ(bannerTexts(view).contains(QStringLiteral("ETA rejected this receipt; a corrected receipt replaced it.")),
                  c.replacedBanner);
        delete view;
    }
    // The Arabic interface takes the Arabic message and the step's Arabic name.
    test::applyLook(test::Look{true, false}, &window);
    const LocalReceipt receipt = issue();
    update(receipt.uuid, QStringLiteral("status = 'invalid', errors_json = '%1'").arg(errorJson(stepError)));
    ReceiptDetailView *view = detail(receipt.uuid);
    ASSERT_TRUE(until([&] { return view->errorsCard() != nullptr; }));
    EXPECT_TRUE(view->errorsCard()->lines().first().startsWith(QStringLiteral("التحقق من الحقول الأساسية \u00B7 الإجمالي خطأ")));
}

TEST_F(ReceiptDetailsTest, MenuOffersWhatTheTypeAndStatusAllow)
{
    struct Case
    {
        const char *name;
        QString assignments;
        QStringList values;
    };
    const QString returnJson = QStringLiteral("type_code = 'R'");
    // Lists are compared whole, order included. "return" appears for a valid sale but not for a
    // pending one, and a return can be copied when it has no reference (RWR) but not when it
    // refers to a sale (R). Text that can't be parsed loses the link but keeps "json".
    const Case cases[] = {
        {"valid sale", QStringLiteral("status = 'valid'"), detailTexts({"return", "copy", "link", "json"})},
        {"pending sale", QString(), detailTexts({"copy", "link", "json"})},
        {"valid return of a sale", QStringLiteral("status = 'valid', type_code = 'R'"), detailTexts({"link", "json"})},
        {"valid return without reference", QStringLiteral("status = 'valid', type_code = 'RWR'"), detailTexts({"copy", "link", "json"})},
        {"unknown type", QStringLiteral("status = 'valid', type_code = 'X9'"), detailTexts({"link", "json"})},
        {"invalid here", QStringLiteral("status = 'invalid'"), detailTexts({"correct", "resend", "copy", "link", "json"})},
        {"unreadable JSON", QStringLiteral("json = 'nope'"), detailTexts({"copy", "json"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LocalReceipt receipt = issue();
        if (!c.assignments.isEmpty())
            update(receipt.uuid, c.assignments);
        ReceiptDetailView *view = detail(receipt.uuid);
        // Polls because the first menu may come from the row before its update; on failure the
        // values actually offered are printed.
        EXPECT_TRUE(until([&] { return view->menuValues() == c.values; })) << view->menuValues().join(u',').toStdString();
        if (c.name == std::string("unreadable JSON")) {
            // With a stored text that is no JSON the view shows an error in place of the cards,
            // yet the menu still copies that text exactly as stored.
            EXPECT_FALSE(view->cards());
            EXPECT_EQ(view->bodyWidget()->findChild<ErrorView *>()->sentence(), QStringLiteral("Something went wrong."));
            view->runMenu(QStringLiteral("json"));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("nope"));
            EXPECT_EQ(messages->currentText(), QStringLiteral("Copied to clipboard"));
        }
        delete view;
    }
}

TEST_F(ReceiptDetailsTest, SendAgainUnchangedQueuesItAndTheAuthorityReceivesIt)
{
    const LocalReceipt receipt = issue();
    update(receipt.uuid, QStringLiteral("status = 'invalid', errors_json = '[{\"code\":\"E\"}]'"));
    ReceiptDetailView *view = detail(receipt.uuid);
    ASSERT_TRUE(until([&] { return view->errorsCard() && view->errorsCard()->resendButton(); }));
    // The receipt may already have been submitted after it was issued, so success is measured as a
    // rise above this count and not as a fixed number.
    const int before = api.submissions();
    QAbstractButton *confirm = nullptr;
    // A queue pass may change the row and so rebuild the card: the button is taken afresh.
    for (int attempt = 0; attempt < 3 && !confirm; ++attempt) {
        // Lets pending work finish before the card is looked up, and the button is clicked at
        // once, so the pointer is not held across a rebuild. If no dialog follows, the next round
        // tries again, three times at most.
        settle();
        if (auto *card = view->errorsCard(); card && card->resendButton())
            QTest::mouseClick(static_cast<QAbstractButton *>(card->resendButton()), Qt::LeftButton);
        confirm = dialogButton(QStringLiteral("Send again unchanged"));
    }
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The pass it starts may join one that began before the row went back to pending; the next
    // pass sends it.
    ASSERT_TRUE(until([&] {
        // This condition also does work: while nothing has been sent and the row is pending, each
        // poll runs a queue pass. The count is tested first so that no further pass starts once
        // the submission has arrived, and again after the pass so that its result counts at once.
        if (api.submissions() > before)
            return true;
        const auto stored = test::runTask(c().read(r().receiptRepositoryProvider)->find(receipt.uuid));
        if (stored && stored->status == LocalReceiptStatus::pending)
            test::runTask(c().read(r().receiptQueueProvider)->run());
        return api.submissions() > before;
    }, 20000));
    const auto stored = test::runTask(c().read(r().receiptRepositoryProvider)->find(receipt.uuid));
    ASSERT_TRUE(stored);
    // Queuing again clears the old errors but must leave the document itself identical to the one
    // issued, since the user chose to send it unchanged.
    EXPECT_TRUE(stored->errors.isEmpty());
    EXPECT_EQ(stored->json, receipt.json);
    EXPECT_TRUE(until([&] { return messages->currentText() == QStringLiteral("Queued for sending"); }));
}

TEST_F(ReceiptDetailsTest, EscClosesAndAMissingReceiptSaysSo)
{
    // Placed directly and not through detail(), which would wait for a receipt that never comes
    // and record a failure.
    auto *view = place(new ReceiptDetailView(*services, QString(64, QLatin1Char('e')), [this] { ++closes; }));
    ASSERT_TRUE(until([view] { return view->bodyWidget()->findChild<EmptyView *>() != nullptr; }));
    EXPECT_EQ(view->bodyWidget()->findChild<EmptyView *>()->title(), QStringLiteral("This receipt isn't on this device"));
    EXPECT_FALSE(view->printButton());
    // Esc is tested through the active screen commands and not by a key press. The view must have
    // registered an escape handler there, and calling it must run the close callback exactly once.
    const auto commands = c().read(services->shell.screenCommandRegistryProvider)->active();
    ASSERT_TRUE(commands && commands->escape);
    EXPECT_TRUE(commands->escape());
    EXPECT_EQ(closes, 1);
}

TEST_F(ReceiptDetailsTest, QrStandsBesideTheFactsFrom520PixelsAndReadsAsTheLink)
{
    const LocalReceipt receipt = issue();
    // The expected link is computed from the same environment and content that the cards use. It
    // is dereferenced without a test because a freshly issued receipt has an issue time; the end
    // of this test covers content without one.
    const QString link = *receiptQrFor(c().read(r().receiptEnvironmentProvider), ReceiptContent::fromJson(receipt.json));
    // The two widths on either side of the switch. The cards are placed 36 px wider than the inner
    // width under test, so at 555 and 556 px in all.
    for (const auto &[inner, beside] : {std::pair{519, false}, std::pair{520, true}}) {
        auto *cards = place(new ReceiptContentCards(*services, ReceiptContent::fromJson(receipt.json), receipt.json), inner + 36);
        ASSERT_TRUE(cards->qr());
        EXPECT_EQ(cards->qrBeside(), beside) << inner;
        EXPECT_EQ(cards->qr()->text(), link);
        // Both positions are mapped to the cards widget, because the QR and the facts need not
        // share a parent. Beside means further right; stacked means the QR comes above the facts.
        if (beside) {
            EXPECT_GT(cards->qr()->mapTo(cards, QPoint()).x(), cards->factsColumn()->mapTo(cards, QPoint()).x());
        } else {
            EXPECT_LT(cards->qr()->mapTo(cards, QPoint()).y(), cards->factsColumn()->mapTo(cards, QPoint()).y());
        }
        const QString png = dir.filePath(QStringLiteral("qr.png"));
        // Enlarged to 444 by 444 pixels for the reader. The default scaling takes the nearest
        // pixel and does not blend, so the edges of the modules stay sharp.
        ASSERT_TRUE(cards->qr()->grab().scaled(148 * 3, 148 * 3).save(png));
        // Decodes the drawn picture, which proves more than text() above: a code painted wrongly
        // would still report the right text. trimmed() drops the line end the tool prints. If
        // zbarimg can't be started, runTool() records a failure.
        EXPECT_EQ(test::runTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png}).trimmed(), link);
        delete cards;
    }
    // Without an issue time there is no link and no QR.
    const QString noTime = receipt.json;
    // The JSON passed along still has its issue time; it is removed from the parsed content alone,
    // so the content must be what decides whether a QR appears.
    ReceiptContent content = ReceiptContent::fromJson(noTime);
    content.dateTimeIssued.reset();
    auto *cards = place(new ReceiptContentCards(*services, content, noTime), 900);
    EXPECT_FALSE(cards->qr());
}

TEST_F(ReceiptDetailsTest, NamesHoldingMarkupShowLiterally)
{
    ReceiptDraft draft = test::saleReceipt();
    draft.buyer.name = QStringLiteral("<b>Amr</b>");
    draft.lines.first().description = QStringLiteral("<i>Tea</i>");
    const LocalReceipt receipt = issue(draft);
    ReceiptDetailView *view = detail(receipt.uuid);
    ASSERT_TRUE(until([view] { return view->cards() != nullptr; }));
    // Each flag stays set once one label matches, so other labels with different text do no harm.
    bool name = false, line = false;
    for (QLabel *label : view->cards()->findChildren<QLabel *>()) {
        // The text alone proves nothing, since a QLabel returns the tags from text() even when it
        // renders them as bold. The plain format is what makes them show as typed.
        name = name || (label->text() == u"<b>Amr</b>" && label->textFormat() == Qt::PlainText);
        line = line || (label->text() == u"<i>Tea</i>" && label->textFormat() == Qt::PlainText);
    }
    EXPECT_TRUE(name);
    EXPECT_TRUE(line);
}

// ---- the authority's details

QByteArray detailsBody(const QString &uuid, const QString &status, const std::optional<QString> &reason,
                       const std::optional<QString> &raw, const QStringList &returns = {})
{
    nlohmann::ordered_json receipt{{"uuid", uuid.toStdString()}, {"status", status.toStdString()}, {"receiptNumber", "R1-000001"},
                                   {"submissionUUID", "SUB-1"}, {"dateTimeReceived", "2024-01-31T09:06:00Z"},
                                   {"totalAmount", 114}, {"currency", "EGP"}};
    // A missing reason leaves the field out of the reply altogether, which is a different case
    // from an empty one.
    if (reason)
        receipt["statusReason"] = reason->toStdString();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString &r : returns)
        list.push_back({{"uuid", r.toStdString()}});
    receipt["returnReceipts"] = list;
    nlohmann::ordered_json body{{"receipt", receipt}};
    // The raw document travels as a string that itself holds JSON, so dump() escapes it. It may be
    // text that is no receipt at all, which one test relies on.
    if (raw)
        body["rawDocument"] = raw->toStdString();
    return QByteArray::fromStdString(body.dump());
}

// Adds the authority's view to the shared helpers. Replies must be set with api.setReply() before
// open(), because the view asks for its data as it loads.
class EtaReceiptDetailsTest : public ReceiptDetailsTest
{
protected:
    // Waits for loading to end in either way, content or error, for up to 20 seconds. The caller
    // checks which one it got.
    EtaReceiptDetailView *open(const QString &uuid)
    {
        auto *view = place(new EtaReceiptDetailView(*services, uuid, [this] { ++closes; }));
        EXPECT_TRUE(until([view] { return view->body()->showing() != AsyncValueView::Showing::loading; }, 20000));
        return view;
    }
    int detailRequests() const { return int(authority.requestsUnder(QStringLiteral("/api/v1/receipts/")).size()); }
};

TEST_F(EtaReceiptDetailsTest, ShowsReasonContentAndReturnsWithTheirStoredNumbers)
{
    const LocalReceipt sale = issue();
    const LocalReceipt storedReturn = issue(test::returnReceipt());
    // Well formed but never issued here, so the reply names one return this device has stored and
    // one it hasn't.
    const QString notHere = QString(64, QLatin1Char('9'));
    api.setReply(test::FakeReceiptApi::Endpoint::raw,
                 test::FakeReply::jsonText(200, detailsBody(sale.uuid, QStringLiteral("Valid"), QStringLiteral("Checked by hand"),
                                                             sale.json, {storedReturn.uuid, notHere})));
    // Opened with the UUID in upper case, while the stored one is used for the check on the
    // request path at the end.
    EtaReceiptDetailView *view = open(sale.uuid.toUpper());
    ASSERT_EQ(view->body()->showing(), AsyncValueView::Showing::content);
    ASSERT_TRUE(view->reasonBanner());
    EXPECT_EQ(static_cast<InfoBanner *>(view->reasonBanner())->text(), QStringLiteral("Checked by hand"));
    ASSERT_TRUE(view->cards());
    EXPECT_TRUE(view->copyAction());
    EXPECT_TRUE(view->printAction());
    const auto links = view->cards()->referenceLinks();
    ASSERT_EQ(links.size(), 2);
    // A link finds out on its own, after it is shown, whether its receipt is stored, so the number
    // in its subtitle can be read only after this wait.
    ASSERT_TRUE(until([&] { return links[0]->stored(); }));
    EXPECT_EQ(links[0]->subtitle(), storedReturn.receiptNumber);
    EXPECT_FALSE(links[1]->stored());
    // The return that isn't stored carries no UUID to open, while the stored one leads to its
    // receipt through the router.
    EXPECT_EQ(links[1]->property("uuid").toString().isEmpty(), true);
    links[0]->activate();
    EXPECT_EQ(c().read(services->shell.routerProvider)->location(), QStringLiteral("/receipts?receipt=") + storedReturn.uuid);
    // The UUID asked for was lower-cased.
    const auto asked = authority.requestsUnder(QStringLiteral("/api/v1/receipts/"));
    ASSERT_FALSE(asked.isEmpty());
    // contains() is case-sensitive, so letters sent on in upper case would not match.
    EXPECT_TRUE(asked.last().path.contains(sale.uuid));
}

TEST_F(EtaReceiptDetailsTest, RawDocumentsThatAreNoReceiptAndFailures)
{
    const LocalReceipt sale = issue();
    // A raw document that is no receipt: the four facts, Print offered, no copy.
    api.setReply(test::FakeReceiptApi::Endpoint::raw,
                 test::FakeReply::jsonText(200, detailsBody(sale.uuid, QStringLiteral("Invalid"), std::nullopt, QStringLiteral("[1]"))));
    EtaReceiptDetailView *view = open(sale.uuid);
    EXPECT_TRUE(view->factsCard());
    EXPECT_FALSE(view->cards());
    EXPECT_TRUE(view->printAction());
    EXPECT_FALSE(view->copyAction());
    EXPECT_FALSE(view->reasonBanner());

    // A failing refetch keeps the data and says so once.
    api.setReply(test::FakeReceiptApi::Endpoint::raw, test::FakeReply::json(500, nlohmann::ordered_json::object()));
    // The first load succeeded and the reply is now a 500, so this shows what a failure does to
    // content already on screen. The message marks the end of the attempt, and the checks after it
    // find the old facts still there.
    view->refetch();
    ASSERT_TRUE(until([&] { return messages->currentText().has_value(); }, 30000));
    EXPECT_EQ(view->body()->showing(), AsyncValueView::Showing::content);
    EXPECT_TRUE(view->factsCard());
    delete view;

    // A malformed UUID fails as not found and sends nothing.
    const auto before = authority.requestsUnder(QStringLiteral("/api/v1/receipts/")).size();
    // The endpoint is still set to answer 500, but the sentence is the one for "not found" and the
    // request count stays the same: the UUID is turned down before anything is sent.
    EtaReceiptDetailView *bad = open(QStringLiteral("not-a-uuid"));
    EXPECT_EQ(bad->body()->showing(), AsyncValueView::Showing::error);
    EXPECT_EQ(bad->body()->findChild<ErrorView *>()->sentence(), QStringLiteral("Not found on ETA."));
    EXPECT_EQ(authority.requestsUnder(QStringLiteral("/api/v1/receipts/")).size(), before);
}

TEST_F(ReceiptDetailsTest, Screenshots)
{
    const LocalReceipt receipt = issue(test::discountReceipt());
    struct Shot
    {
        const char *name;
        QString assignments;
        int hours;
        int width;
    };
    // All shots share one row, so changed columns carry over to the next. The two without
    // assignments must come first, while the row is as issued, and the last one sets the status
    // back to pending because the shot before it left "unknown". A new shot should name every
    // column it depends on.
    const Shot shots[] = {
        {"receipt-detail-waiting-900", QString(), 21, 900},
        {"receipt-detail-overdue-519", QString(), 25, 519 + 36 + 32},
        {"receipt-detail-invalid-900", QStringLiteral("status = 'invalid', errors_json = '[{\"message\":\"Total is wrong\",\"stepName\":\"Step 3 - Core fields validator\",\"propertyPath\":\"totalAmount\"}]'"), 2, 900},
        {"receipt-detail-validating-900", QStringLiteral("status = 'submitted'"), 2, 900},
        {"receipt-detail-dropped-900", QStringLiteral("status = 'unknown'"), 2, 900},
        {"receipt-detail-other-device-900", QStringLiteral("status = 'pending', from_cloud = 1, pos_serial = 'POS-9'"), 2, 900},
    };
    for (const Shot &shot : shots) {
        if (!shot.assignments.isEmpty())
            update(receipt.uuid, shot.assignments);
        // Counted from one fixed moment and not from the previous shot: 21 h gives 2 March, 09:00,
        // and a later shot at 2 h goes back to 1 March, 14:00.
        clock.set(DateTime::utc(2024, 3, 1, 12, 0, 0).addSecs(3600LL * shot.hours));
        test::saveScreenshots(QString::fromLatin1(shot.name), {shot.width, 900}, [&] {
            // The builder returns a view it owns and does not use place(), so it sets the size and
            // shows the view itself. The close callback is empty because nothing here closes the
            // view.
            auto view = std::make_unique<ReceiptDetailView>(*services, receipt.uuid, [] {});
            view->resize(shot.width, 900);
            view->show();
            until([&] { return view->cards() != nullptr; });
            settle();
            return view;
        });
    }
    api.setReply(test::FakeReceiptApi::Endpoint::raw,
                 test::FakeReply::jsonText(200, detailsBody(receipt.uuid, QStringLiteral("Valid"), QStringLiteral("Checked by hand"),
                                                             receipt.json)));
    test::saveScreenshots(QStringLiteral("eta-receipt-detail-900"), {900, 900}, [&] {
        auto view = std::make_unique<EtaReceiptDetailView>(*services, receipt.uuid, [] {});
        view->resize(900, 900);
        view->show();
        until([&] { return view->cards() != nullptr; }, 20000);
        settle();
        return view;
    });
}

} // namespace
} // namespace ravlo

namespace ravlo {
namespace {

// The colour of the icon's most opaque pixel.
QColor inkOf(const QIcon &icon)
{
    const QImage image = icon.pixmap(22, 22).toImage();
    // Starts at alpha 0 and yields only to a strictly higher alpha, so the first of equally opaque
    // pixels wins. An icon with nothing drawn would come out as black.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    // Drops the pixel's own alpha so that only the colour is compared. Smoothed edges are partly
    // transparent, which is why the most opaque pixel is taken as the ink.
    best.setAlpha(255);
    return best;
}

TEST_F(ReceiptDetailsTest, ALiveThemeSwitchRecoloursTheActions)
{
    const LocalReceipt receipt = issue();
    ReceiptDetailView *view = detail(receipt.uuid);
    ASSERT_TRUE(view->printButton());
    // Checks the light colour first; without it, an icon drawn in the dark colour from the start
    // would pass the check after the switch.
    EXPECT_EQ(inkOf(view->printButton()->icon()).name(), J8Tokens::light().inkSoft.name());
    test::applyLook(test::Look{false, true}, &window);
    settle();
    // The button is asked for again, because the switch may have rebuilt the actions and an
    // earlier pointer could then be stale.
    ASSERT_TRUE(view->printButton());
    EXPECT_EQ(inkOf(view->printButton()->icon()).name(), J8Tokens::dark().inkSoft.name());
}

} // namespace
} // namespace ravlo
