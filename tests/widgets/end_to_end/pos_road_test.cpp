// A shop's till from the POS device's setup to a return, through the booted window only.
#include "widgets/end_to_end/pos_road_fixture.h"

#include "l10n/formats.h"
#include "presentation/features/receipts/receipt_qr.h"
#include "presentation/features/receipts/view/receipt_detail_view.h"
#include "presentation/features/receipts/view/receipt_lines_card.h"
#include "presentation/features/settings/view/pos_devices_page.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/synced_text_field.h"

#include "widgets/receipt_display/pdf_tools.h"
#include "support/time_scale.h"

#include <QFile>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;
using Body = ReceiptEditorScreen::Body;

// Adds what the receipt's journey needs on top of the shop: the repository for stored states, the
// detail view on show, and the uuids that reached the fake authority. Those uuids feed both the
// test's checks and the canned validation reply.
class ReceiptRoad : public ShopRoadTest
{
protected:
    std::shared_ptr<ReceiptRepository> receipts() { return c().read(services().receipts.receiptRepositoryProvider); }

    // Waits for a visible detail view that already has its receipt, as findChildren also returns
    // hidden ones. Running out of time gives null and no failure of its own, so callers have to
    // check the result.
    ReceiptDetailView *detailView()
    {
        ReceiptDetailView *found = nullptr;
        (void)test::waitUntil([&] {
            for (ReceiptDetailView *v : window->findChildren<ReceiptDetailView *>())
                if (v->isVisible() && v->receipt())
                    found = v;
            return found != nullptr;
        }, kBootMs);
        return found;
    }

    // The receipts the fake authority's submissions carried, in order.
    QStringList submittedUuids() const
    {
        // Built anew from the recorded requests on each call, so the list grows as receipts are
        // sent. A receipt sent twice appears twice, which is what the later count of 1 relies on.
        QStringList out;
        for (const RecordedRequest &r : authority.requests())
            if (r.method == u"POST"_s && r.path.contains(u"receiptsubmissions"_s))
                out << FakeReceiptApi::uuidsOf(r);
        return out;
    }
};

// The stages build on one another and cannot be reordered: the return is offered on the sale's
// detail only once awaited there, and the print, the detail and the return are all compared with
// the same issued sale.
TEST_P(ReceiptRoad, ADeviceSetUpASaleIssuedPrintedSentAndOneLineReturned)
{
    // Tea at 20 and cake at 35 come from here; the tiles tapped later and the expected total
    // depend on them.
    stockShelves();
    // The authority validates every receipt it was sent.
    api.setHandler(FakeReceiptApi::Endpoint::submissionDetails, [this](const RecordedRequest &) {
        // Runs when the request arrives, so it covers the receipts submitted up to that moment and
        // not just those known when the handler was set.
        QList<std::pair<QString, QString>> states;
        for (const QString &uuid : submittedUuids())
            states.append({uuid, u"Valid"_s});
        return FakeReceiptApi::detailsPage(u"Valid"_s, states);
    });

    // The device, from the POS devices page of the settings.
    auto *devices = openSettings<PosDevicesPage>(SettingsSection::pos);
    ASSERT_NE(devices, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return devices->state()->showing() == AsyncValueView::Showing::content; }, kBootMs));
    EXPECT_TRUE(devices->emptyView()->isVisibleTo(devices));
    shot(u"receipt"_s, u"01-no-device"_s);
    click(devices->addButton());
    PosEditorPage *editor = fullScreen<PosEditorPage>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return editor->loaded(); }, kBootMs));
    EXPECT_EQ(editor->profile()->rin, u"100200300"_s) << "a new device starts from the issuer";
    // Spelling out std::pair in the first entry fixes the element type of the list; the plain
    // braces after it could not be deduced on their own.
    for (const auto &[key, text] : {std::pair{u"serial"_s, u"POS-1"_s},
                                    {u"clientId"_s, u"pos-client"_s},
                                    {u"clientSecret"_s, QString::fromLatin1(secrets::posClientSecret)},
                                    {u"presharedKey"_s, QString::fromLatin1(secrets::posPresharedKey)}}) {
        SyncedTextField *field = editor->textField(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        typeInto(field->lineEdit(), text);
    }
    shot(u"receipt"_s, u"02-device-editor"_s);
    click(editor->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return FullScreenPage::top(window.get()) == nullptr; }, kBootMs))
        << "the editor stayed open";
    ASSERT_TRUE(test::waitUntil([&] { return devices->rows().size() == 1; }, kBootMs));
    EXPECT_EQ(devices->rows().first()->accessibleName(), u"POS-1"_s);
    shot(u"receipt"_s, u"03-device-saved"_s);
    const auto stored = runTask(c().read(services().receipts.posRepositoryProvider)->profile(u"POS-1"_s));
    ASSERT_TRUE(stored.has_value());
    // No step in the editor chose this, so the first device saved is marked as this one by the app
    // itself.
    EXPECT_TRUE(stored->thisDevice);

    // A sale of two products on the till.
    PosTill *till = openTill();
    ASSERT_NE(till, nullptr);
    tap(till, u"tea"_s);
    tap(till, u"cake"_s);
    ReceiptEditorScreen *s = screen();
    ASSERT_EQ(state(s)->draft.lines.size(), 2);
    shot(u"receipt"_s, u"04-till"_s);
    const std::optional<LocalReceipt> issued = issueOnTill(till, u"receipt"_s);
    ASSERT_TRUE(issued.has_value());
    // Copied out of the screen's state, because `s` is pointed at the return later while the
    // sale's uuid is still needed to the end.
    const LocalReceipt sale = *issued;
    EXPECT_EQ(s->issuedView()->numberText(), Formats::ltr(sale.receiptNumber));
    // 20 + 35 = 55, and 14% of 55 is 7.7, so the total is 62.7. The comparison is between parsed
    // decimals, not between texts.
    EXPECT_EQ(Decimal::parse(sale.totalText), Decimal::parse(u"62.7"_s)) << "20 and 35 with 14% tax";
    EXPECT_EQ(s->issuedView()->totalText(), Formats::money(Decimal::parse(u"62.7"_s), sale.currency));
    shot(u"receipt"_s, u"05-issued"_s);

    // Printed to a PDF whose QR code is the receipt's link.
    const auto link = receiptQrFor(c().read(services().receipts.receiptEnvironmentProvider), ReceiptContent::fromJson(sale.json));
    // The expected link is worked out from the stored receipt, apart from the print screen, so the
    // two can be compared.
    ASSERT_TRUE(link.has_value());
    click(s->issuedView()->printButton());
    ReceiptPrintScreen *print = fullScreen<ReceiptPrintScreen>();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return print->ready(); }, 30000));
    shot(u"receipt"_s, u"06-print"_s);
    const QString pdf = dir.filePath(u"sale.pdf"_s);
    NativeDialogs::preloadSaveFileName(pdf);
    click(print->saveButton());
    // The size is checked too, since a file can exist before anything has been written to it.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(pdf) && QFileInfo(pdf).size() > 0; }, kBootMs));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing with a one-entry list means that a second QR code in the PDF would fail as well as
    // a wrong one.
    EXPECT_EQ(PdfFile(file.readAll()).qrCodes(), QStringList{*link});
    click(print->titleBar()->closeButton());
    // The issued view lies under the print page, so the page must be gone before the view's button
    // is clicked.
    ASSERT_TRUE(test::waitUntil([&] { return FullScreenPage::top(window.get()) == nullptr; }, kBootMs));

    // Sent by the queue and valid at the authority, as its details show.
    click(s->issuedView()->viewButton());
    ReceiptDetailView *detail = detailView();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->receipt()->uuid, sale.uuid);
    // Gives the queue five seconds to send by itself before falling back on the refresh button.
    // Either way the longer wait below decides.
    if (!test::waitUntil([&] { return submittedUuids().contains(sale.uuid); }, 5000)) {
        // The queue's next pass is a minute away: the user refreshes.
        auto *refresh = detail->titleBar()->findChild<RefreshButton *>();
        ASSERT_NE(refresh, nullptr);
        click(refresh);
    }
    ASSERT_TRUE(test::waitUntil([&] { return submittedUuids().contains(sale.uuid); }, kBootMs));
    // The queue's own pass and the refresh could both pick up the sale; it must still be sent just
    // once.
    EXPECT_EQ(submittedUuids().count(sale.uuid), 1);
    ASSERT_TRUE(test::waitUntil([&] { return runTask(receipts()->find(sale.uuid))->status == LocalReceiptStatus::valid; }, kBootMs));
    // The detail is looked up again on each try, so a view replaced after the status change is not
    // used. The return entry has to be there before its index is taken: a missing one would give
    // -1, and chooseFromMenu would just close the menu.
    ASSERT_TRUE(test::waitUntil([&] { return (detail = detailView()) && detail->menuValues().contains(u"return"_s); }, kBootMs));
    shot(u"receipt"_s, u"07-valid"_s);

    // One of the two lines returned, chained after the sale.
    chooseFromMenu(detail->menuButton(), int(detail->menuValues().indexOf(u"return"_s)));
    // Sales and returns share this screen class, so the mode is checked along with the body before
    // `s` is used for the return.
    ASSERT_TRUE(test::waitUntil([&] { return (s = screen()) && s->body() == Body::form && s->args().mode == ReceiptEditorMode::returnOf; },
                                kBootMs));
    ReceiptLinesCard *lines = s->formBody()->linesCard();
    ASSERT_TRUE(test::waitUntil([&] { return lines->rows().size() == 2; }, kBootMs));
    shot(u"receipt"_s, u"08-return"_s);
    // Cake was tapped after tea, so it is the last row.
    ReceiptItemRow *cake = lines->rows().last();
    if (cake->removeButton()->isVisible()) {
        click(cake->removeButton());
    } else {
        // Narrow: the line's editor says it is not returned.
        QTest::mouseClick(cake, Qt::LeftButton, {}, QPoint(20, 10));
        FormModal *modal = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (modal = window->findChild<FormModal *>()) && modal->isVisible(); }, 5000));
        shot(u"receipt"_s, u"09a-line-editor"_s);
        // Hidden buttons can carry the same name, so the visible one is kept. If there is none,
        // click() reports the null.
        QPushButton *notReturned = nullptr;
        for (QPushButton *b : modal->findChildren<QPushButton *>(u"removeLine"_s))
            if (b->isVisible())
                notReturned = b;
        click(notReturned);
        // findChild would still return a modal that is merely hidden, so this waits until it has
        // left the window's tree.
        ASSERT_TRUE(test::waitUntil([&] { return window->findChild<FormModal *>() == nullptr; }, 5000));
    }
    ASSERT_TRUE(test::waitUntil([&] { return state(s)->draft.lines.size() == 1; }, 5000));
    shot(u"receipt"_s, u"09-return-one-line"_s);
    click(s->formBody()->twoPanes() ? s->formBody()->issueFooter()->issueButton() : s->formBody()->phoneFooter()->issueButton());
    ASSERT_TRUE(test::waitUntil([&] { return s->body() == Body::issued; }, kBootMs));
    // The wait above saw the issued state, so the optional is dereferenced directly.
    const LocalReceipt returned = *state(s)->issued;
    shot(u"receipt"_s, u"10-return-issued"_s);
    // The previous uuid links to the receipt issued before this one, the reference uuid to the
    // sale being returned. Nothing was issued in between, so here both are the sale.
    EXPECT_EQ(returned.previousUuid, sale.uuid);
    EXPECT_EQ(returned.referenceUuid, sale.uuid);
    ASSERT_TRUE(returned.type().has_value());
    EXPECT_TRUE(isReturn(*returned.type()));
    EXPECT_EQ(ReceiptContent::fromJson(returned.json).lines.size(), 1);
    EXPECT_EQ(s->issuedView()->numberText(), Formats::ltr(returned.receiptNumber));
}

INSTANTIATE_TEST_SUITE_P(Looks, ReceiptRoad,
                         ::testing::ValuesIn(kRoadLooks), roadLookName);

// A busy counter: six products on the till, bought by the thousand. The layout check runs on the
// till, its sale pane or cart sheet, in both languages, from a phone's width to a desktop's.
class BusyTillRoad : public ShopRoadTest
{
};

TEST_P(BusyTillRoad, SixLinesOfLargeQuantitiesAreLaidOut)
{
    // This road needs a device but does not test its setup, so one is stored directly and the
    // settings pages are skipped.
    saveDevice(false);
    struct Shelf
    {
        const char16_t *id, *en, *ar;
        int price;
        // Kept as text so that a value such as 999999.999 reaches Decimal without passing through
        // a binary floating-point number.
        const char *quantity;
    };
    // Quantities range from 1.5 to nearly a million to stretch the amounts: sugar alone comes to
    // 30 x 999999.999 = 29999999.97 before tax. The order matters, because lines are matched to
    // shelves by index below.
    const Shelf shelves[] = {
        {u"rice", u"Rice, 1 kg bag", u"أرز، كيس 1 كجم", 38, "12345"},
        {u"oil", u"Sunflower oil 800 ml", u"زيت عباد الشمس 800 مل", 95, "100000"},
        {u"sugar", u"Sugar", u"سكر", 30, "999999.999"},
        {u"tea", u"Loose black tea, 250 g", u"شاي أسود سائب، 250 جم", 60, "1.5"},
        {u"salt", u"Salt", u"ملح", 8, "250"},
        {u"pasta", u"Pasta, penne 400 g", u"مكرونة قلم 400 جم", 17, "3"},
    };
    QList<Product> products;
    // Counts up from 2001 to 2006, so each product gets its own internal code and, through
    // tillProduct, its own item code.
    int code = 2001;
    for (const Shelf &shelf : shelves) {
        Product p = tillProduct(QString::fromUtf16(shelf.id), QString::fromUtf16(shelf.en), QString::number(code++), shelf.price);
        // tillProduct puts the one name it is given in both languages, so the Arabic name is set
        // afterwards.
        p.nameAr = QString::fromUtf16(shelf.ar);
        products << p;
    }
    runTask(c().read(services().receipts.catalogRepositoryProvider)->saveProducts(products));
    // Waits until the provider shows all the products, so the till does not open before they are
    // there.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto value = c().read(services().receipts.productsProvider).value;
        return value && value->size() == products.size();
    }, kBootMs));

    PosTill *till = openTill();
    ASSERT_NE(till, nullptr);
    for (const Shelf &shelf : shelves)
        tap(till, QString::fromUtf16(shelf.id));
    ReceiptEditorScreen *s = screen();
    // Tapping one product twice would raise a quantity or add a line; six different products must
    // give six lines, which the loop below indexes.
    ASSERT_EQ(state(s)->draft.lines.size(), 6);
    // The quantities typed in each line's editor.
    for (qsizetype i = 0; i < 6; ++i) {
        // Changes a copy of the line and hands it to the controller's saveLine. Line i belongs to
        // shelves[i] because the tiles were tapped in that order.
        ReceiptLineDraft line = state(s)->draft.lines[i];
        line.quantity = Decimal::fromString(shelves[i].quantity);
        controllerOf(s)->saveLine(line, {});
    }
    settle();
    // shot() also checks painting and layout, so these calls are the real assertions of this test
    // and not just pictures.
    shot(u"busy-till"_s, u"01-six-lines"_s);
    // Without the wide layout the sale is in a sheet behind the cart bar, so it is opened to have
    // its layout checked as well.
    if (!till->wide()) {
        click(till->cartBar());
        ASSERT_TRUE(test::waitUntil([&] { return till->cartSheet() != nullptr; }, 5000));
        shot(u"busy-till"_s, u"02-cart"_s);
        click(till->cartSheet()->closeButton());
        ASSERT_TRUE(test::waitUntil([&] { return till->cartSheet() == nullptr; }, 5000));
    }
}

// Three widths, each in both languages; only 500 is below the 600 at which the fixture's narrow()
// starts to apply.
const RoadLook kBusyTillLooks[] = {{"arabic", true, 1400},        {"english", false, 1400}, {"middle", true, 800},
                                   {"middle_english", false, 800}, {"narrow", true, 500},    {"narrow_english", false, 500}};

INSTANTIATE_TEST_SUITE_P(Looks, BusyTillRoad, ::testing::ValuesIn(kBusyTillLooks), roadLookName);

} // namespace
} // namespace ravlo::test
