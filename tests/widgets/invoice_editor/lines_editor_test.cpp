/*
 * Checks how one invoice line is summed up in text and how its form edits the draft. The summary
 * tests call the text builder directly or read it off the cards, in both languages. The editor
 * tests open a line inside the lines section, work its inputs with mouse and keyboard, and read
 * the result back from the controller's state. Every change travels from widget to controller to a
 * new scope that the section receives, so the same test can check the stored value and the
 * widget's reaction to it.
 */
#include "lines_fixture.h"

#include "core/errors/field_paths.h"
#include "l10n/formats.h"
#include "presentation/features/invoice_editor/view/line_summary.h"
#include "presentation/features/invoice_editor/view/line_taxes.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/form_detail.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/synced_text_field.h"
#include "presentation/widgets/taxes_editor.h"
#include "widgets/geometry_check.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The last member of the tax stays unset; the rate may be unset too, which is how a tax without a
// rate is made.
TaxDraft tax(const QString &type, const QString &subType, std::optional<Decimal> rate)
{
    return TaxDraft{type, subType, rate, std::nullopt};
}

class LineSummaryTest : public LinesTest
{
protected:
    // Built anew on each call with the language active at that moment, so a test can switch the
    // look between two calls and compare.
    LineSummary summary(const LineDraft &l) { return LineSummary::of(activeL10n(), invoiceCodeTables(), l); }
};

TEST_F(LineSummaryTest, QuantityPriceTaxesAndTitleTexts)
{
    // A description of blanks only counts as none, so the title falls back to the text for a new
    // line.
    LineDraft l = line(u"L1"_s, u"  "_s);
    l.quantity = Decimal(2);
    l.unitPrice = Decimal(150);
    EXPECT_EQ(summary(l).quantityPrice, u"\u20682\u2069 × \u2068"_s + Formats::moneyAmount(Decimal(150)) + u"\u2069"_s);
    EXPECT_EQ(Formats::moneyAmount(Decimal(150)), Formats::ltr(u"150.00"_s));
    EXPECT_EQ(summary(l).title, u"بند جديد"_s);
    // The currency is shown as it was typed, in lower case, and stands inside the same isolate as
    // the price.
    l.currencySold = u"usd"_s;
    EXPECT_TRUE(summary(l).quantityPrice.endsWith(u" usd\u2069"_s));
    // Lower-case egp is still recognised as the home currency, which is left out of the text.
    l.currencySold = u"egp"_s;
    EXPECT_FALSE(summary(l).quantityPrice.contains(u"egp"_s));
    // A missing quantity or price becomes a dash in its own isolate, so the text keeps its
    // two-part shape.
    l.quantity.reset();
    l.unitPrice.reset();
    EXPECT_EQ(summary(l).quantityPrice, u"\u2068—\u2069 × \u2068—\u2069"_s);

    applyLook(Look{false}, &window);
    // The second tax has no rate and is therefore listed by its type alone.
    l.taxes = {tax(u"T1"_s, u"V009"_s, Decimal(14)), tax(u"T4"_s, u"W002"_s, std::nullopt)};
    const QString taxes = u"\u2068T1 14%\u2069, \u2068T4\u2069"_s;
    EXPECT_EQ(summary(l).taxes, taxes);
    EXPECT_EQ(summary(l).title, u"New line"_s);
    const CodeEntry *unit = invoiceCodeTables().unit(l.unitType);
    ASSERT_TRUE(unit);
    EXPECT_EQ(summary(l).details, u"\u2068"_s + unit->description(u"en") + u"\u2069 · \u2068"_s + taxes + u"\u2069"_s);
    // A unit that the tables do not know drops out together with its separator, which leaves just
    // the taxes.
    l.unitType = u"NOT-A-UNIT"_s;
    EXPECT_EQ(summary(l).details, taxes);
}

TEST_F(LineSummaryTest, RatesLoseTrailingZerosInBothLanguages)
{
    struct Case
    {
        Decimal rate;
        const char16_t *english;
        const char16_t *digits;
    };
    // 12.5 and 12.50 must read the same, while 0 keeps its only digit. In Arabic the number alone
    // is wrapped left to right and the percent sign follows it.
    for (const Case &c : {Case{Decimal(14), u"14%", u"14"}, Case{Decimal::parse(std::string_view("12.5")).value(), u"12.5%", u"12.5"},
                          Case{Decimal(0), u"0%", u"0"}, Case{Decimal::parse(std::string_view("12.50")).value(), u"12.5%", u"12.5"}}) {
        applyLook(Look{false}, &window);
        EXPECT_EQ(percentText(c.rate), QString::fromUtf16(c.english));
        applyLook(Look{true}, &window);
        EXPECT_EQ(percentText(c.rate), Formats::ltr(QString::fromUtf16(c.digits)) + u"%"_s);
    }
}

TEST_F(LineSummaryTest, ACardShowsAPercentDiscountBetweenPriceAndTaxes)
{
    LineDraft l = line(u"L1"_s, u"Paper"_s);
    l.quantity = Decimal(2);
    l.unitPrice = Decimal(150);
    l.discountRate = Decimal(10);
    l.taxes = {tax(u"T1"_s, u"V009"_s, Decimal(14))};
    // Neither a rate of 0 nor a discount given as an amount adds a part to the card: both of these
    // lines read as 1 × 100.00.
    LineDraft zero = line(u"L2"_s, u"Zero"_s);
    zero.discountRate = Decimal(0);
    LineDraft amount = line(u"L3"_s, u"Amount"_s);
    amount.discountAmount = Decimal(5);
    applyLook(Look{false}, &window);
    showLines({l, zero, amount}, 400);
    const QString one = u"\u20681\u2069 × \u2068100.00\u2069"_s;
    // The quantity and price text already holds two isolates and is wrapped once more as a single
    // part, hence the doubled marks.
    EXPECT_EQ(section->card(u"L1"_s)->detailText(),
              u"\u2068\u20682\u2069 × \u2068150.00\u2069\u2069 · \u2068−10%\u2069 · \u2068T1 14%\u2069"_s);
    EXPECT_EQ(section->card(u"L2"_s)->detailText(), one);
    EXPECT_EQ(section->card(u"L3"_s)->detailText(), one);
    // The expected total is taken from the editor's calculation, so this checks that the card
    // shows the right figure and not the arithmetic behind it.
    EXPECT_EQ(section->card(u"L1"_s)->totalText(), Formats::moneyAmount(state(editor).calc.line(u"L1"_s)->total));
}

class LineEditorTest : public LinesTest
{
protected:
    // Gives null when the table has no row for the id, so callers assert on the result before
    // using it.
    LineEditor *inlineEditor(const QString &id = u"L1"_s)
    {
        LineRow *row = section->table()->row(id);
        return row ? row->editor() : nullptr;
    }
};

TEST_F(LineEditorTest, OptionalFieldsFollowTheStageToggleInlineAndAlwaysShowInTheSheet)
{
    // The steps of showLines() are repeated by hand, because the section has to be built inside a
    // form detail instead of directly in the window.
    args = EditorArgs::create();
    editor = open(args);
    editor->edit([](InvoiceDraft d) {
        d.lines = {line(u"L1"_s, u"Pen"_s)};
        return d;
    });
    auto *detail = new FormDetail(new QWidget, false, &window);
    detail->resize(800, 600);
    detail->show();
    section = new LinesSection(detail->findChild<QWidget *>());
    section->resize(736, 600);
    section->show();
    // Without this subscription the section would keep the first scope and miss later changes of
    // the draft.
    watch = c().listen<AsyncValue<EditorState>>(entry(args), [this](const AsyncValue<EditorState> &v) {
        if (v.value)
            section->setScope(scopeOf(*v.value));
    });
    section->setScope(scopeOf(state(editor)));
    QApplication::processEvents();
    LineEditor *e = inlineEditor();
    ASSERT_TRUE(e);
    // isVisibleTo(e) asks whether the field would show if the editor did, so the answer does not
    // depend on the state of the widgets above the editor.
    EXPECT_FALSE(e->internalCode()->isVisibleTo(e));
    EXPECT_FALSE(e->discount()->isVisibleTo(e));
    EXPECT_FALSE(e->itemsDiscount()->isVisibleTo(e));
    EXPECT_FALSE(e->valueDifference()->isVisibleTo(e));
    EXPECT_TRUE(e->quantityField());
    detail->setOptionalShown(true);
    EXPECT_TRUE(e->internalCode()->isVisibleTo(e));
    EXPECT_TRUE(e->discount()->isVisibleTo(e));
    detail->setOptionalShown(false);

    // The optional fields have just been switched off in the detail, and the sheet is put inside
    // that same detail, yet it must show them. It lives on the stack but has a parent; it goes out
    // of scope while that parent still exists, and so leaves it in time.
    LineSheet sheet(*services, args, u"L1"_s);
    sheet.setParent(detail->findChild<QWidget *>());
    EXPECT_TRUE(sheet.editor()->internalCode()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.editor()->valueDifference()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.editor()->quantityStepper());
    EXPECT_EQ(sheet.positionText(), u"البند "_s + Formats::ltr(u"1"_s) + u" من "_s + Formats::ltr(u"1"_s));
    // Clearing the pointer matters, as TearDown() deletes the section again and deleting null does
    // nothing.
    delete section;
    section = nullptr;
}

TEST_F(LineEditorTest, TheExchangeRateFollowsTheUpperCasedCurrencyAndWeightsTheExportTypes)
{
    LineDraft l = line(u"L1"_s, u"Pen"_s);
    l.currencySold = u"USD"_s;
    l.exchangeRate = Decimal(50);
    showLines({l}, 700);
    LineEditor *e = inlineEditor();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->exchangeRate()->isVisibleTo(e));
    EXPECT_EQ(e->unitPrice()->shell()->lineText().isEmpty(), true);
    EXPECT_FALSE(e->weight()->isVisibleTo(e));

    // The change comes from the controller and in lower case, and the exchange rate field must
    // hide all the same.
    editor->editLine(u"L1"_s, [](LineDraft d) {
        d.currencySold = u"egp"_s;
        return d;
    });
    EXPECT_FALSE(e->exchangeRate()->isVisibleTo(e));
    EXPECT_EQ(draftLine(0).exchangeRate, Decimal(50)) << "the stored rate stays";

    struct Case
    {
        DocumentTypeCode type;
        bool weights;
    };
    // The same open editor goes through all four types in this order, so the weight fields have to
    // appear, stay and then disappear again.
    for (const Case &c : {Case{DocumentTypeCode::creditNote, false}, Case{DocumentTypeCode::exportCreditNote, true},
                          Case{DocumentTypeCode::exportInvoice, true}, Case{DocumentTypeCode::invoice, false}}) {
        editor->edit([&c](InvoiceDraft d) {
            d.documentType = c.type;
            return d;
        });
        EXPECT_EQ(e->weight()->isVisibleTo(e), c.weights) << valueName(c.type).toStdString();
        EXPECT_EQ(e->weightUnit()->isVisibleTo(e), c.weights);
    }
}

TEST_F(LineEditorTest, InputsEditTheLineThroughTheController)
{
    showLines({line(u"L1"_s, u"Pen"_s)}, 700);
    LineEditor *e = inlineEditor();
    ASSERT_TRUE(e);
    // Emptying the quantity stores none; -1 is refused for the price and kept as a value difference.
    e->quantityField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    // With everything selected, one Backspace empties the field.
    e->quantityField()->lineEdit()->selectAll();
    QTest::keyClick(e->quantityField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(draftLine(0).quantity.has_value());
    e->unitPrice()->lineEdit()->setFocus(Qt::OtherFocusReason);
    e->unitPrice()->lineEdit()->selectAll();
    // The fixture's price of 100 is selected and so replaced by what is typed.
    QTest::keyClicks(e->unitPrice()->lineEdit(), u"-1"_s);
    EXPECT_EQ(draftLine(0).unitPrice, Decimal(1)) << "the minus sign is filtered out";
    e->valueDifference()->lineEdit()->setFocus(Qt::OtherFocusReason);
    // This field starts empty, so nothing needs selecting. Unlike the price it accepts the minus
    // sign.
    QTest::keyClicks(e->valueDifference()->lineEdit(), u"-1"_s);
    EXPECT_EQ(draftLine(0).valueDifference, Decimal(-1));

    // Code type: the item code stays.
    editor->editLine(u"L1"_s, [](LineDraft d) {
        d.itemCode = u"12345678"_s;
        d.itemType = ItemType::gs1;
        return d;
    });
    e->itemType()->segmentButton(0)->click();
    EXPECT_EQ(draftLine(0).itemType, ItemType::egs);
    EXPECT_EQ(draftLine(0).itemCode, u"12345678"_s);
    // Switching the code type touches the path of the item code, not one of its own.
    EXPECT_TRUE(state(editor).touched.contains(FieldPaths::line(u"L1"_s, u"itemCode")));
}

TEST_F(LineEditorTest, DiscountModesFollowTheLineAndTheSwitch)
{
    // One line has just an amount and the other has both kinds of discount, which shows which of
    // the two decides the mode the field opens in.
    LineDraft amountOnly = line(u"L1"_s, u"A"_s);
    amountOnly.discountAmount = Decimal(5);
    LineDraft both = line(u"L2"_s, u"B"_s);
    both.discountAmount = Decimal(5);
    both.discountRate = Decimal(10);
    showLines({amountOnly, both}, 700);
    // A draft with two lines opens neither of them, so the row has to be clicked before its editor
    // is used.
    QTest::mouseClick(section->table()->row(u"L1"_s)->header(), Qt::LeftButton);
    LineDiscountField *d1 = inlineEditor(u"L1"_s)->discount();
    EXPECT_TRUE(d1->amountMode());
    EXPECT_EQ(d1->field()->text(), u"5"_s);

    QTest::mouseClick(section->table()->row(u"L2"_s)->header(), Qt::LeftButton);
    LineDiscountField *d2 = inlineEditor(u"L2"_s)->discount();
    // With both values present the rate wins and the amount is not shown.
    EXPECT_FALSE(d2->amountMode());
    EXPECT_EQ(d2->field()->text(), u"10"_s);
    d2->field()->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Nothing is selected here, so the 5 is added after the 10 and gives 105. The value is stored
    // as typed and not held down to 100.
    QTest::keyClick(d2->field()->lineEdit(), Qt::Key_5);
    EXPECT_EQ(draftLine(1).discountRate, Decimal(105));
    EXPECT_FALSE(draftLine(1).discountAmount) << "the first change of the rate drops the amount";

    // % → EGP stores an amount of 0; EGP again changes nothing; back to % stores neither.
    d2->amountOption()->click();
    EXPECT_EQ(draftLine(1).discountAmount, Decimal(0));
    EXPECT_FALSE(draftLine(1).discountRate);
    d2 = inlineEditor(u"L2"_s)->discount();
    EXPECT_TRUE(d2->amountMode());
    // The whole draft is compared, so a repeated click may not alter any other part of it either.
    const InvoiceDraft before = state(editor).draft;
    d2->amountOption()->click();
    EXPECT_EQ(state(editor).draft, before);
    d2->percentOption()->click();
    EXPECT_FALSE(draftLine(1).discountAmount);
    EXPECT_FALSE(draftLine(1).discountRate);
    EXPECT_FALSE(d2->amountMode());
    EXPECT_EQ(d2->amountOption()->text(), u"EGP"_s);
}

TEST_F(LineEditorTest, TaxChipsOpenCloseAndStayOpenOnAnError)
{
    LineDraft l = line(u"L1"_s, u"Pen"_s);
    l.taxes = {tax(u"T1"_s, u"V009"_s, Decimal(14))};
    applyLook(Look{false}, &window);
    showLines({l}, 700);
    LineTaxesEditor *taxes = inlineEditor()->taxes();
    ASSERT_EQ(taxes->chips().size(), 1);
    // Just the start of the chip's text is checked, up to the rate.
    EXPECT_TRUE(taxes->chips().first()->text().startsWith(u"\u2068T1\u2069 · \u2068V009\u2069 14%"_s));
    // Its remove button stays inside the chip, beside the value.
    EXPECT_EQ(faultText(taxes->chips().first()), std::string());
    EXPECT_TRUE(taxes->openRows().isEmpty());

    // The new tax is appended, so it gets index 1, and the tax at index 0 stays closed.
    QTest::mouseClick(taxes->addButton(), Qt::LeftButton);
    ASSERT_EQ(draftLine(0).taxes.size(), 2);
    EXPECT_EQ(taxes->openRows(), QList<int>{1}) << "the new tax opens";
    QTest::mouseClick(taxes->chips().at(1), Qt::LeftButton);
    EXPECT_TRUE(taxes->openRows().isEmpty()) << "tapping its chip closes it";
    QTest::mouseClick(taxes->chips().at(0), Qt::LeftButton);
    EXPECT_EQ(taxes->openRows(), QList<int>{0});
    TaxRow *row = taxes->row(0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->removeButton()->isVisibleTo(row));
    // The row's value field shows the amount worked out by the editor's calculation for this tax.
    EXPECT_EQ(row->valueField()->shell()->lineText(), Formats::money(state(editor).calc.line(u"L1"_s)->taxes.at(0).amount));

    // Removing any tax closes the open row.
    QTest::mouseClick(taxes->chips().at(1)->removeButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(draftLine(0).taxes.size(), 1);
    EXPECT_TRUE(taxes->openRows().isEmpty());
    EXPECT_EQ(taxes->chips().size(), 1);

    // A visible issue holds a row open and colours its chip.
    editor->editTax(u"L1"_s, 0, [](TaxDraft t) {
        t.rate.reset();
        return t;
    }, FieldPaths::tax(u"L1"_s, 0, u"rate"));
    // If no issue shows, the checks on the held row would mean nothing, so that case is reported
    // as a failure of its own.
    if (state(editor).visibleIssue(FieldPaths::tax(u"L1"_s, 0, u"rate"))) {
        EXPECT_EQ(taxes->openRows(), QList<int>{0});
        EXPECT_TRUE(taxes->chips().first()->error());
        // Two taps would leave a plain toggle where it began; whatever they do to the row, the
        // issue must still hold it open afterwards.
        QTest::mouseClick(taxes->chips().first(), Qt::LeftButton);
        QTest::mouseClick(taxes->chips().first(), Qt::LeftButton);
        EXPECT_EQ(taxes->openRows(), QList<int>{0});
    } else {
        ADD_FAILURE() << "a tax without a rate shows no issue";
    }
}

TEST_F(LineEditorTest, ChoosingATaxTypeKeepsTheRateOrClearsItForAFixedAmount)
{
    LineDraft l = line(u"L1"_s, u"Pen"_s);
    l.taxes = {tax(u"T1"_s, u"V009"_s, Decimal(14))};
    showLines({l}, 700);
    LineTaxesEditor *taxes = inlineEditor()->taxes();
    QTest::mouseClick(taxes->chips().at(0), Qt::LeftButton);
    const CodeTables &tables = *c().read(services->root.codeTablesProvider);
    // Goes through the tax types in the loaded tables in turn, on one and the same tax. Types
    // without a subtype, or not offered in the drop-down, are passed over.
    for (const TaxTypeInfo &type : tables.taxTypes()) {
        const QList<TaxSubtypeInfo> subtypes = tables.subtypesOf(type.code);
        if (subtypes.isEmpty())
            continue;
        // The row is looked up afresh on each pass instead of being held across a change of type.
        TaxRow *row = taxes->row(0);
        ASSERT_TRUE(row);
        const int index = row->typeField()->comboBox()->findData(type.code);
        if (index < 0)
            continue;
        // The rate carries over from pass to pass. It starts at 14, but once a type with a fixed
        // amount has cleared it, later types are compared with an empty rate.
        const std::optional<Decimal> rateBefore = draftLine(0).taxes.at(0).rate;
        row->typeField()->choose(index);
        const TaxDraft now = draftLine(0).taxes.at(0);
        EXPECT_EQ(now.taxType, type.code);
        // Choosing a type also picks its first subtype, and the calculation of that subtype
        // decides what happens to the rate.
        EXPECT_EQ(now.subType, subtypes.first().code);
        if (subtypes.first().calculation == TaxCalculation::fixedAmount) {
            EXPECT_FALSE(now.rate) << type.code.toStdString();
            EXPECT_TRUE(taxes->row(0)->fixedAmount());
        } else {
            EXPECT_EQ(now.rate, rateBefore) << type.code.toStdString();
        }
    }
}

} // namespace
} // namespace ravlo::test
