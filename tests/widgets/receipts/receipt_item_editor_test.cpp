/*
 * Checks the editor of one receipt line at two levels. Plain tests call the receipt_lines
 * functions, which take a draft and return a changed one, without any widget. The fixture tests
 * open a receipt, show a ReceiptItemEditor on one of its lines, and drive it with key presses and
 * clicks. Two copies of the line matter there: body->line() is the one being edited, and current()
 * is the receipt's draft, which gets the edited line on save. A last test renders the editor for a
 * one-off item, a sale and a return at two widths.
 */
#include "widgets/receipts/receipt_cards_fixture.h"
#include "widgets/field_texts.h"

#include "core/errors/field_paths.h"
#include "l10n/formats.h"
#include "presentation/app/host/startup.h"
#include "presentation/features/receipts/receipt_line_rules.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/synced_text_field.h"
#include "presentation/widgets/taxes_editor.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::dec;
using test::runTask;

// Builds a discount from literals. A missing rate or amount stays an empty optional and is not the
// same as "0": the tests below tell an absent value from a zero one.
ReceiptDiscountDraft discount(const char *description, std::optional<const char *> rate, std::optional<const char *> amount)
{
    return ReceiptDiscountDraft{QString::fromLatin1(description), rate ? std::optional(dec(*rate)) : std::nullopt,
                                amount ? std::optional(dec(*amount)) : std::nullopt};
}

// The discount field and its toggle change the first discount only.
TEST(ReceiptLineDiscount, TheFieldAndToggleChangeOnlyTheFirstDiscount)
{
    ReceiptLineDraft base;
    // Flattens the discounts to texts of the form description:rate/amount, with a dash for an
    // absent value. A 10 % discount reads "Discount:10/-" and a zero amount reads "Discount:-/0",
    // so one list comparison covers the order, the number and both values of the discounts.
    const auto rates = [](const ReceiptLineDraft &l) {
        QStringList out;
        for (const auto &d : l.commercialDiscounts)
            out << d.description + u':' + (d.rate ? d.rate->toString() : u"-"_s) + u'/' + (d.amount ? d.amount->toString() : u"-"_s);
        return out;
    };
    // Stands second in the cases that use it, so a change that reached past the first discount
    // would show in its text.
    const ReceiptDiscountDraft imported = discount("Loyalty", std::nullopt, "3");
    const struct
    {
        // Printed when a case fails, since all cases share the same expectation line.
        const char *name;
        QList<ReceiptDiscountDraft> before;
        std::function<ReceiptLineDraft(ReceiptLineDraft)> change;
        // An empty list means that the discount is gone, not that it is kept with empty values. A
        // zero or cleared value removes it, and so does switching to percent, where the old amount
        // can't serve as a rate. Switching to amount instead keeps a discount with amount 0.
        QStringList after;
    } cases[] = {
        {"a rate on none", {}, [](ReceiptLineDraft l) { return receipt_lines::withDiscountValue(l, dec("10"), true, u"Discount"_s); },
         {u"Discount:10/-"_s}},
        {"zero in amount mode", {discount("Discount", std::nullopt, "5")},
         [](ReceiptLineDraft l) { return receipt_lines::withDiscountValue(l, dec("0"), false, u"Discount"_s); }, {}},
        {"cleared", {discount("Discount", "10", std::nullopt)},
         [](ReceiptLineDraft l) { return receipt_lines::withDiscountValue(l, std::nullopt, true, u"Discount"_s); }, {}},
        {"to amount drops the rate", {discount("Discount", "10", std::nullopt)},
         [](ReceiptLineDraft l) { return receipt_lines::withDiscountMode(l, false, u"Discount"_s); }, {u"Discount:-/0"_s}},
        {"to percent drops the amount", {discount("Discount", std::nullopt, "4")},
         [](ReceiptLineDraft l) { return receipt_lines::withDiscountMode(l, true, u"Discount"_s); }, {}},
        {"the same mode changes nothing", {discount("Discount", "10", std::nullopt)},
         [](ReceiptLineDraft l) { return receipt_lines::withDiscountMode(l, true, u"Discount"_s); }, {u"Discount:10/-"_s}},
        {"a value keeps its description and the others", {discount("Staff", "5", std::nullopt), imported},
         [](ReceiptLineDraft l) { return receipt_lines::withDiscountValue(l, dec("7"), true, u"Discount"_s); },
         {u"Staff:7/-"_s, u"Loyalty:-/3"_s}},
        {"a removal keeps the others", {discount("Staff", "5", std::nullopt), imported},
         [](ReceiptLineDraft l) { return receipt_lines::withDiscountValue(l, std::nullopt, true, u"Discount"_s); },
         {u"Loyalty:-/3"_s}},
    };
    // Each case starts from a fresh copy of the empty draft, so no case sees the discounts of the
    // one before.
    for (const auto &c : cases) {
        ReceiptLineDraft l = base;
        l.commercialDiscounts = c.before;
        EXPECT_EQ(rates(c.change(l)), c.after) << c.name;
    }
    // An amount of 0 still counts as amount mode. This is what keeps the toggle on "amount" right
    // after the switch, before anything is typed.
    ReceiptLineDraft withAmount;
    withAmount.commercialDiscounts = {discount("Discount", std::nullopt, "0")};
    EXPECT_FALSE(receipt_lines::discountByRate(withAmount));
    // With neither rate nor amount the mode falls back to percent.
    withAmount.commercialDiscounts.first().amount.reset();
    EXPECT_TRUE(receipt_lines::discountByRate(withAmount));
}

// withNewTax gives the default type to the first tax. When that type is already taken, the new tax
// comes with an empty type instead of a duplicate, and is left for the user to fill in.
TEST(ReceiptLineTaxes, ASecondTaxOfTheDefaultTypeHasNoType)
{
    ReceiptLineDraft l;
    l = receipt_lines::withNewTax(l, u"T1"_s);
    l = receipt_lines::withNewTax(l, u"T1"_s);
    ASSERT_EQ(l.taxes.size(), 2);
    EXPECT_EQ(l.taxes[0].taxType, u"T1"_s);
    EXPECT_EQ(l.taxes[1].taxType, QString());
    EXPECT_FALSE(l.taxes[1].rate);
    // The summary trims the rate from 14.00 to 14 % and puts the second code in brackets. The
    // second tax has neither that code nor a rate, so its type stands alone, with no empty
    // brackets.
    l.taxes = {{u"T1"_s, u"V009"_s, dec("14.00"), std::nullopt}, {u"T2"_s, QString(), std::nullopt, std::nullopt}};
    EXPECT_EQ(receipt_lines::taxesSummary(l.taxes), u"T1 "_s + Formats::ltr(u"14%"_s) + u" (V009), T2"_s);
}

// Adds to the receipt fixture one editor widget at a time, kept in shown. The editor works on its
// own copy of the line, so a test that needs the line in the receipt too calls addLine before
// editorFor.
class ReceiptItemEditorTest : public test::ReceiptCardsTest
{
protected:
    // Shows an editor for the line and returns a pointer that the fixture owns. The pointer is
    // valid until the next call, which destroys the previous editor. It uses the fixture's args,
    // so the tests call openEditor first.
    ReceiptItemEditor *editorFor(const ReceiptLineDraft &line, bool isNew)
    {
        shown = std::make_unique<ReceiptItemEditor>(*services, args, line, isNew);
        shown->resize(640, 900);
        shown->show();
        // Lets the show and layout events run, so that the clicks and key presses that follow
        // reach a laid out widget.
        QApplication::processEvents();
        return shown.get();
    }

    // Reads the receipt's draft from the state at each call. Comparing it with body->line() tells
    // whether an edit has been saved yet.
    const ReceiptDraft &current() { return state(editor).draft; }
    // Replaces all lines of the receipt with this one; it does not append. The tests can therefore
    // rely on lines.first() being the line they passed.
    void addLine(const ReceiptLineDraft &line)
    {
        change([line](ReceiptDraft d) {
            d.lines = {line};
            return d;
        });
    }

    // Owns the editor shown last, which goes away with the fixture or when another one is
    // assigned.
    std::unique_ptr<ReceiptItemEditor> shown;
};

// Runs the same blank line through the modal twice, first cancelled and then added. The cancelled
// turn has to leave the receipt empty, so the single line found at the end can come from the
// second turn alone.
TEST_F(ReceiptItemEditorTest, ANewLineJoinsTheReceiptOnlyThroughAddToSale)
{
    openEditor();
    test::applyLook(test::Look{.arabic = false}, &window);
    ReceiptLineDraft line = editor->blankLine();
    for (const bool add : {false, true}) {
        // Detached instead of run to its end, because the test itself has to type and click in the
        // modal that this opens.
        detach(editReceiptItem(&window, *services, args, line, true), Logger::get(u"Test"));
        FormModal *modal = nullptr;
        // The modal turns up some time after the call, so the test polls for it. The assertion
        // ends the test before a null pointer could be used.
        ASSERT_TRUE(test::waitUntil([&] { return (modal = window.findChild<FormModal *>()) != nullptr; }, 2000));
        EXPECT_EQ(modal->titleLabel()->text(), u"One-off item"_s);
        EXPECT_EQ(modal->primaryButton()->text(), u"Add to sale"_s);
        auto *body = modal->findChild<ReceiptItemEditor *>();
        ASSERT_TRUE(body);
        QTest::keyClicks(body->descriptionField()->findChild<QLineEdit *>(), u"Gift box"_s);
        // The title follows the description while it is typed; until then it is the general name
        // for a one-off item.
        EXPECT_EQ(modal->titleLabel()->text(), u"Gift box"_s);
        QTest::mouseClick(add ? modal->primaryButton() : modal->cancelButton(), Qt::LeftButton);
        // Waits until the modal is really gone. Otherwise the next turn's findChild could return
        // the old one.
        EXPECT_TRUE(test::waitUntil([&] { return window.findChild<FormModal *>() == nullptr; }, 2000));
        EXPECT_EQ(current().lines.size(), add ? 1 : 0);
    }
    ASSERT_EQ(current().lines.size(), 1);
    EXPECT_EQ(current().lines.first().description, u"Gift box"_s);
    // Adding hands over the touched path as well as the line, under the id that the blank line
    // already had.
    EXPECT_TRUE(state(editor).touched.contains(FieldPaths::line(line.id, u"description")));
}

// Typing a code into the one-off item's picker changes the code and nothing else; what the code
// fills in (its internal code, an option's description) comes from the whole code once it is left.
TEST_F(ReceiptItemEditorTest, TypingIntoTheItemCodeLeavesEveryOtherFieldAsItWas)
{
    openEditor();
    const ReceiptLineDraft before = editor->blankLine();
    auto *body = editorFor(before, true);
    ASSERT_NE(body->itemCodeField(), nullptr);
    QLineEdit *code = body->itemCodeField()->lineEdit();
    code->setFocus();
    QApplication::processEvents();
    // Taken after the focus has moved into the code field, so that whatever focusing changes is
    // not blamed on the typing. This local hides the fixture's member of the same name.
    const QStringList shown = test::otherFieldTexts(body, code);
    QTest::keyClicks(code, u"QZ"_s);
    EXPECT_EQ(body->itemCodeField()->text(), u"QZ"_s);
    // The whole draft is compared, not only the code, so a change to any other compared field
    // during typing fails the test.
    ReceiptLineDraft expected = before;
    expected.itemCode = u"QZ"_s;
    EXPECT_EQ(body->line(), expected);
    EXPECT_EQ(test::otherFieldTexts(body, code), shown);

    // Moving the focus away is the step that fills in the internal code. Without it the line would
    // still be as it was while typing.
    body->descriptionField()->lineEdit()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(body->line().internalCode, u"QZ"_s);
    EXPECT_TRUE(test::otherFieldTexts(body, code).contains(u"=QZ"_s)) << "the internal code shows it";
}

// One editor goes through the whole sequence, and each step starts from what the last one left:
// quantity 2, then empty, then 3; no discount, then 10 %, an amount of 4, and none again; one tax,
// then two. Steps can't be reordered without changing the expected values.
TEST_F(ReceiptItemEditorTest, AFieldShowsItsErrorOnceChangedAndTheDiscountFollowsItsToggle)
{
    openEditor();
    test::applyLook(test::Look{.arabic = false}, &window);
    ReceiptLineDraft line = test::receiptLine("a", "2", "10");
    line.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    addLine(line);
    auto *body = editorFor(line, false);
    EXPECT_EQ(body->title(), u"Item a"_s);
    // Nothing has been changed yet, so no error is shown at the field.
    EXPECT_FALSE(body->shownError(u"quantity"_s));
    // Clearing the quantity: the error shows, the receipt is untouched.
    body->quantityField()->lineEdit()->selectAll();
    QTest::keyClick(body->quantityField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(body->line().quantity);
    EXPECT_TRUE(body->shownError(u"quantity"_s)) << "shown after the change";
    // The receipt still holds 2, since edits stay in the editor's own line until save().
    EXPECT_EQ(current().lines.first().quantity, dec("2"));
    QTest::keyClicks(body->quantityField()->lineEdit(), u"3"_s);
    EXPECT_FALSE(body->shownError(u"quantity"_s));

    // The discount: 10 %, then an amount of 4, then 0 back to percent.
    QTest::keyClicks(body->discountField()->lineEdit(), u"10"_s);
    ASSERT_EQ(body->line().commercialDiscounts.size(), 1);
    EXPECT_EQ(body->line().commercialDiscounts.first().rate, dec("10"));
    EXPECT_EQ(body->line().commercialDiscounts.first().description, u"Discount"_s);
    // The switch does not convert 10 % into money: the rate is dropped and the amount starts at 0.
    QTest::mouseClick(body->discountToggle()->amountButton(), Qt::LeftButton);
    ASSERT_EQ(body->line().commercialDiscounts.size(), 1);
    EXPECT_FALSE(body->line().commercialDiscounts.first().rate);
    EXPECT_EQ(body->line().commercialDiscounts.first().amount, dec("0"));
    EXPECT_EQ(body->discountField()->text(), u"0"_s);
    EXPECT_EQ(body->discountToggle()->amountButton()->text(), u"EGP"_s);
    body->discountField()->lineEdit()->selectAll();
    QTest::keyClicks(body->discountField()->lineEdit(), u"4"_s);
    EXPECT_EQ(body->line().commercialDiscounts.first().amount, dec("4"));
    // The summary is worked out from the unsaved line, so the 4 appears before save(). The sign is
    // U+2212, not a hyphen, and has to match exactly.
    EXPECT_TRUE(body->summary()->figures().contains(u"Discounts: \u2212"_s + Formats::moneyAmount(dec("4"))))
        << body->summary()->figures().join(u'|').toStdString();
    body->discountField()->lineEdit()->selectAll();
    // A typed zero removes the discount altogether, and a line without discounts counts as
    // percent, so the toggle goes back by itself.
    QTest::keyClicks(body->discountField()->lineEdit(), u"0"_s);
    EXPECT_TRUE(body->line().commercialDiscounts.isEmpty());
    EXPECT_TRUE(body->discountToggle()->rateButton()->isChecked());

    // A second tax of the default type comes without a type.
    QTest::mouseClick(body->taxesEditor()->addButton(), Qt::LeftButton);
    // The line already has T1, the default type, so the added tax can't take it.
    ASSERT_EQ(body->line().taxes.size(), 2);
    EXPECT_EQ(body->line().taxes[1].taxType, QString());

    // Saving hands the line and the touched paths to the receipt.
    body->save();
    EXPECT_EQ(current().lines.first().quantity, dec("3"));
    EXPECT_EQ(current().lines.first().taxes.size(), 2);
    EXPECT_TRUE(state(editor).touched.contains(FieldPaths::line(u"a", u"quantity")));
}

// An error under the line that no field of the editor shows (an item discount brought by an
// import) is a banner from the start, untouched.
TEST_F(ReceiptItemEditorTest, AnErrorNoFieldShowsIsABannerAtOnce)
{
    openEditor();
    test::applyLook(test::Look{.arabic = false}, &window);
    ReceiptLineDraft line = test::receiptLine("a", "1", "10");
    // The amount is there but the description is empty, and that is the error the banner reports.
    line.itemDiscounts = {ReceiptDiscountDraft{QString(), std::nullopt, dec("1")}}; // no description
    addLine(line);
    auto *body = editorFor(line, false);
    // Kept as the reference for the checks below, which compare the whole list: a banner that is
    // lost, doubled or reworded after an edit would show.
    const QStringList banners = body->bannerTexts();
    ASSERT_EQ(banners.size(), 1) << banners.join(u'|').toStdString();
    EXPECT_FALSE(banners.first().isEmpty());
    // The banner does not depend on the path being touched, unlike the errors at the fields, which
    // wait for a change.
    EXPECT_FALSE(state(editor).touched.contains(FieldPaths::line(u"a", u"itemDiscounts.0.description")));
    // It stays while other fields change.
    QTest::keyClicks(body->descriptionField()->findChild<QLineEdit *>(), u" box"_s);
    EXPECT_EQ(body->line().description, line.description + u" box"_s);
    QApplication::processEvents(); // the banners made anew show
    EXPECT_EQ(body->bannerTexts(), banners);
    // A field's own error is shown at the field, not as a banner.
    body->quantityField()->lineEdit()->selectAll();
    QTest::keyClick(body->quantityField()->lineEdit(), Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_TRUE(body->shownError(u"quantity"_s));
    EXPECT_EQ(body->bannerTexts(), banners);
}

TEST_F(ReceiptItemEditorTest, InACompactWindowTheTaxesAreSummedUpUntilTapped)
{
    openEditor();
    ReceiptLineDraft line = test::receiptLine("a", "1", "10");
    line.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    addLine(line);
    auto *body = editorFor(line, false);
    EXPECT_FALSE(body->taxesSummaryShown());
    // Compact mode is set by this call and not by the widget's width, so the test needs no resize.
    body->setCompactWindow(true);
    EXPECT_TRUE(body->taxesSummaryShown());
    EXPECT_TRUE(body->taxesSummaryButton()->text().contains(u"(V009)"_s));
    // Tapping the summary swaps it for the full taxes editor, while the window stays compact.
    QTest::mouseClick(body->taxesSummaryButton(), Qt::LeftButton);
    EXPECT_FALSE(body->taxesSummaryShown());
    EXPECT_TRUE(body->taxesEditor()->isVisibleTo(body));
}

TEST_F(ReceiptItemEditorTest, AReturnLineShowsWhatCanStillBeReturned)
{
    // The sale has to be stored first, because the return is opened by its uuid.
    const LocalReceipt sale = storeReceipt(test::saleReceipt(), device);
    openEditor({ReceiptEditorMode::returnOf, sale.uuid});
    test::applyLook(test::Look{.arabic = false}, &window);
    const ReceiptLineDraft line = current().lines.first();
    auto *body = editorFor(line, false);
    EXPECT_TRUE(body->returnMode());
    // The limit is the sold quantity of 2, as nothing of this sale has been returned yet.
    EXPECT_EQ(body->quantityHelp(), u"Up to "_s + Formats::amount(dec("2")) + u" can be returned"_s);
    EXPECT_FALSE(body->canRemove()) << "the last line of a return stays";
    // In a return these accessors give null, so code that uses them has to check the mode or the
    // pointer first.
    EXPECT_FALSE(body->discountField());
    EXPECT_FALSE(body->unitPriceField());
    QTest::mouseClick(body->quantityField()->decreaseButton(), Qt::LeftButton);
    EXPECT_EQ(body->line().quantity, dec("1"));
}

// The "Regular" entry stands for no variant. It is offered when the product has no default, or
// when the line is on no variant although there is a default; it is left out when a product with a
// default has a line on a variant.
TEST_F(ReceiptItemEditorTest, TheVariantChoiceFollowsTheProductsVariants)
{
    openEditor();
    test::applyLook(test::Look{.arabic = false}, &window);
    Product product;
    product.id = u"p1"_s;
    product.nameEn = u"Juice"_s;
    product.nameAr = u"عصير"_s;
    product.itemCode = u"EG-100200300-J"_s;
    product.unitPrice = dec("20");
    // No category with this id is saved, which is why the line is expected to show "Not
    // categorized".
    product.categoryId = u"nowhere"_s;
    // Just XL has a price of its own, 30; the other sizes leave it empty and the product's price
    // is 20.
    for (const char *size : {"S", "M", "L", "XL"})
        product.variants << ProductVariant{QString::fromLatin1(size), QString::fromLatin1(size), QString::fromLatin1(size),
                                           QByteArray(size) == "XL" ? std::optional(dec("30")) : std::nullopt};
    // Copied after the variants are filled in, so both products have the same four sizes and
    // differ in id and default.
    Product withDefault = product;
    withDefault.id = u"p2"_s;
    withDefault.defaultVariant = u"M"_s;
    runTask(c().read(r().catalogRepositoryProvider)->saveProducts({product, withDefault}));
    // The saved products reach the provider later, so the editors below are opened once both are
    // listed.
    EXPECT_TRUE(test::waitUntil([&] { return c().read(r().productsProvider).value.value_or(QList<Product>()).size() == 2; }, 20000));

    const struct
    {
        const char *name;
        Product product;
        std::optional<QString> variant;
        QStringList labels;
        // The five labels with "Regular" are shown as a drop-down, the four without it are not.
        bool dropDown;
    } cases[] = {
        {"no default", product, std::nullopt, {u"Regular"_s, u"S"_s, u"M"_s, u"L"_s, u"XL"_s}, true},
        {"default, on a variant", withDefault, u"S"_s, {u"S"_s, u"M"_s, u"L"_s, u"XL"_s}, false},
        {"default, on none", withDefault, std::nullopt, {u"Regular"_s, u"S"_s, u"M"_s, u"L"_s, u"XL"_s}, true},
    };
    // Inside the loop the case c hides the fixture's c() method.
    for (const auto &c : cases) {
        ReceiptLineDraft line = c.product.toLine(u"line-"_s + c.product.id, u"en", c.product.variant(c.variant));
        auto *body = editorFor(line, false);
        EXPECT_EQ(body->variantLabels(), c.labels) << c.name;
        EXPECT_EQ(body->variantsAsDropDown(), c.dropDown) << c.name;
        // A product line: no code picker; its category is unknown, with the link to the product.
        EXPECT_FALSE(body->itemCodeField()) << c.name;
        EXPECT_TRUE(body->chipTexts().contains(u"Not categorized"_s)) << c.name;
        EXPECT_TRUE(body->chipTexts().contains(u"Edit the product…"_s)) << c.name;
    }
    // Picking the largest size: its name and price.
    auto *body = editorFor(product.toLine(u"line-x"_s, u"en"), false);
    ASSERT_TRUE(body->variantDropDown());
    // Index 4 counts "Regular" as 0, then S, M, L and XL.
    body->variantDropDown()->choose(4);
    EXPECT_EQ(body->line().variantId, u"XL"_s);
    EXPECT_EQ(body->line().description, u"Juice (XL)"_s);
    // The size's own price of 30 takes the place of the product's 20.
    EXPECT_EQ(body->line().unitPrice, dec("30"));
}

// Renders each kind of line in a wide and a narrow frame. It has no expectations of its own.
TEST_F(ReceiptItemEditorTest, Screenshots)
{
    const LocalReceipt sale = storeReceipt(test::saleReceipt(), device);
    openEditor();
    ReceiptLineDraft oneOff = editor->blankLine();
    ReceiptLineDraft sold = test::receiptLine("a", "2", "10");
    sold.taxes = {{u"T1"_s, u"V009"_s, dec("14"), std::nullopt}};
    sold.commercialDiscounts = {discount("Discount", "10", std::nullopt)};
    addLine(sold);
    // A copy, so the sale shots keep these arguments whatever the later openEditor calls do with
    // args.
    const ReceiptEditorArgs saleArgs = args;
    const struct
    {
        const char *name;
        ReceiptEditorArgs args;
        // Empty for the return, whose line exists only once that receipt has been opened; the loop
        // then takes the draft's first line.
        std::optional<ReceiptLineDraft> line;
        bool isNew;
    } shots[] = {
        {"receipt-item-editor-one-off", saleArgs, oneOff, true},
        {"receipt-item-editor-sale", saleArgs, sold, false},
        {"receipt-item-editor-return", {ReceiptEditorMode::returnOf, sale.uuid}, std::nullopt, false},
    };
    for (const auto &shot : shots) {
        openEditor(shot.args);
        const ReceiptLineDraft line = shot.line ? *shot.line : current().lines.first();
        for (const auto &[suffix, width] : {std::pair{"dialog", 900}, std::pair{"sheet", 420}}) {
            test::saveScreenshots(u"%1-%2"_s.arg(QString::fromLatin1(shot.name), QString::fromLatin1(suffix)), QSize(width, 900),
                                  [&]() -> std::unique_ptr<QWidget> {
                                      // Each call builds a new frame and passes its ownership to
                                      // the caller. The layout and the modal have the frame as
                                      // parent, so they are destroyed with it.
                                      auto frame = std::make_unique<QWidget>();
                                      frame->resize(width, 900);
                                      auto *layout = new QVBoxLayout(frame.get());
                                      auto *body = new ReceiptItemEditor(*services, args, line, shot.isNew);
                                      auto *modal = new FormModal(body->title(), body, u"OK"_s, [] {}, body->header(),
                                                                  nullptr, 640, frame.get());
                                      // At the widths used here, 900 and 420, only the "sheet" is
                                      // compact.
                                      body->setCompactWindow(width < 600);
                                      layout->addWidget(modal);
                                      return frame;
                                  });
        }
    }
}

} // namespace
} // namespace ravlo
