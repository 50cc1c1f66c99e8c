/*
 * Drives line edits of a receipt draft through the editor's controller: stepping quantities,
 * tapping products, setting return quantities, saving, previewing and removing lines. A test opens
 * the editor, edits through the controller and reads the result back from its current state, both
 * the lines and the touched paths. Line ids tie the two together, so a test keeps the id that
 * adding a line handed back. The return test first issues a sale on the device stored by the
 * constructor, because a return takes its amounts from a stored sale.
 */
#include "receipt_editor_fixture.h"

#include "core/errors/field_paths.h"

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::dec;
using test::runTask;

// Null stands for a quantity left empty, so a table row can hold either case as plain text.
std::optional<Decimal> quantity(const char *text)
{
    return text ? std::optional(dec(text)) : std::nullopt;
}

// An empty value becomes "none", so empty and filled quantities compare in one expression.
QString text(const std::optional<Decimal> &value)
{
    return value ? value->toString() : u"none"_s;
}

class ReceiptEditorLinesTest : public test::ReceiptEditorTest
{
protected:
    // The base constructor has already opened the database and the container, so the device can be
    // saved here, before a test opens an editor.
    ReceiptEditorLinesTest()
    {
        PosProfile p = test::receiptProfile();
        p.serial = u"POS-1"_s;
        pos = saveDevice(p);
    }

    // The reference points into the controller's current state: read it before the next edit, or
    // copy the line to keep it. An unknown id fails the test without stopping it and yields an
    // empty line.
    const ReceiptLineDraft &line(const std::shared_ptr<ReceiptEditorController> &controller, const QString &id)
    {
        for (const ReceiptLineDraft &l : state(controller).draft.lines) {
            if (l.id == id)
                return l;
        }
        static const ReceiptLineDraft none;
        ADD_FAILURE() << "no line " << id.toStdString();
        return none;
    }

    PosProfile pos;
};

TEST_F(ReceiptEditorLinesTest, AStepNeverTakesALineBelowOne)
{
    struct Row
    {
        const char *from;
        int step;
        const char *to;
    };
    // A step that would end below one is refused: 0.5 - 1 leaves 0.5, and -2 + 1 = -1 leaves -2.
    // An empty quantity goes up to 1 but stays empty on a minus.
    const Row rows[] = {
        {"1", -1, "1"},     {"1", 1, "2"},     {"3", -1, "2"},     {"0.5", -1, "0.5"},
        {"0.5", 1, "1.5"}, {nullptr, 1, "1"}, {nullptr, -1, nullptr}, {"-2", 1, "-2"},
    };
    const auto controller = open({ReceiptEditorMode::sale, {}});
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.from ? row.from : "none") + " by " + std::to_string(row.step));
        ReceiptLineDraft l = test::receiptLine("x", "1", "10");
        l.quantity = quantity(row.from);
        const QString id = controller->addLine(l);
        controller->touchAll({}); // nothing to add: no publish
        // A copy, since the step below may change the controller's own set.
        const QSet<QString> touchedBefore = state(controller).touched;
        controller->stepQuantity(id, row.step);
        EXPECT_EQ(text(line(controller, id).quantity), text(quantity(row.to)));
        // A refused step must not mark the quantity as touched. Comparing the sizes also shows
        // that no other path was marked along with it.
        const bool changed = text(quantity(row.from)) != text(quantity(row.to));
        EXPECT_EQ(state(controller).touched.contains(FieldPaths::line(id, u"quantity")), changed);
        EXPECT_EQ(state(controller).touched.size(), touchedBefore.size() + (changed ? 1 : 0));
        // Leaves the draft without lines for the next row and for the last check of the test.
        controller->removeLine(id);
    }
    controller->stepQuantity(u"missing"_s, 1); // no line: nothing
    EXPECT_TRUE(state(controller).draft.lines.isEmpty());
}

TEST_F(ReceiptEditorLinesTest, AProductTappedAgainRaisesItsOwnLine)
{
    Product tea;
    tea.id = u"p-tea"_s;
    tea.itemCode = u"EG-100200300-9"_s;
    tea.nameEn = u"Tea"_s;
    tea.nameAr = u"شاي"_s;
    tea.unitPrice = dec("12.5");
    const ProductVariant small{u"v-s"_s, u"Small"_s, u"صغير"_s, dec("10")};
    // No price of its own, so its line takes the product's 12.5.
    const ProductVariant large{u"v-l"_s, u"Large"_s, u"كبير"_s, std::nullopt};

    const auto controller = open({ReceiptEditorMode::sale, {}});
    ReceiptLineDraft typed = test::receiptLine("typed", "1", "12.5");
    typed.itemCode = tea.itemCode;
    controller->addLine(typed); // by hand: never merged

    struct Tap
    {
        const char *name;
        std::optional<ProductVariant> variant;
        // Lines in the draft after the tap, counting the typed one: the first tap makes 2 even
        // though the typed line has the same item code.
        qsizetype lines;
        const char *quantity;
    };
    const Tap taps[] = {
        {"first tap", std::nullopt, 2, "1"},
        {"again", std::nullopt, 2, "2"},
        {"small", small, 3, "1"},
        {"large", large, 4, "1"},
        {"small again", small, 4, "2"},
    };
    QHash<QString, QString> idOf;
    for (const Tap &tap : taps) {
        SCOPED_TRACE(tap.name);
        const QString id = controller->addProduct(tea, u"en"_s, tap.variant);
        // A tap without a variant has its own key, as it has its own line beside those of the
        // variants.
        const QString key = tap.variant ? tap.variant->id : u"-"_s;
        if (idOf.contains(key)) {
            EXPECT_EQ(id, idOf.value(key));
        }
        idOf.insert(key, id);
        EXPECT_EQ(state(controller).draft.lines.size(), tap.lines);
        EXPECT_EQ(text(line(controller, id).quantity), QString::fromLatin1(tap.quantity));
        EXPECT_EQ(controller->lineOf(tea, tap.variant)->id, id);
    }
    EXPECT_EQ(line(controller, idOf.value(u"v-s"_s)).description, u"Tea (Small)"_s);
    EXPECT_EQ(text(line(controller, idOf.value(u"v-s"_s)).unitPrice), u"10"_s);
    EXPECT_EQ(text(line(controller, idOf.value(u"v-l"_s)).unitPrice), u"12.5"_s);
    // The typed line is still first and still at 1 after five taps of a product with its item
    // code.
    EXPECT_EQ(text(line(controller, state(controller).draft.lines.first().id).quantity), u"1"_s);
    // Same code, names and price under another product id: the lookup goes by the id and finds
    // nothing.
    Product other = tea;
    other.id = u"p-other"_s;
    EXPECT_FALSE(controller->lineOf(other));
}

// A return line follows its sale line: discounts, value difference and fixed taxes scale with the
// quantity returned, each time from the sale.
TEST_F(ReceiptEditorLinesTest, AReturnQuantityRebuildsTheLineFromTheSale)
{
    ReceiptDraft sold = test::saleReceipt();
    ReceiptLineDraft &l = sold.lines[0];
    l.quantity = dec("3");
    l.unitPrice = dec("100");
    l.commercialDiscounts = {ReceiptDiscountDraft{u"season"_s, std::nullopt, dec("9")}};
    // Appended, so it is the last tax of the line, which is where the checks below look for it.
    l.taxes.append(TaxDraft{u"T3"_s, u"Tbl02"_s, std::nullopt, dec("6")});
    const LocalReceipt sale = storeReceipt(sold, pos);
    const auto controller = open({ReceiptEditorMode::returnOf, sale.uuid});
    ASSERT_EQ(state(controller).draft.lines.size(), 1);

    struct Row
    {
        const char *quantity;
        const char *discount;
        const char *tax;
    };
    // For 1 of 3 sold the discount is 9 / 3 = 3 and the tax 6 / 3 = 2. An empty quantity keeps the
    // amounts of the 0.5 before it. Going back to 3 gives the full 9 and 6, which scaling from the
    // previous line could distort.
    const Row rows[] = {{"1", "3", "2"}, {"2", "6", "4"}, {"0.5", "1.5", "1"}, {nullptr, "1.5", "1"}, {"3", "9", "6"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.quantity ? row.quantity : "none");
        controller->setReturnQuantity(u"l1"_s, quantity(row.quantity));
        const ReceiptLineDraft &now = line(controller, u"l1"_s);
        EXPECT_EQ(text(now.quantity), text(quantity(row.quantity)));
        EXPECT_EQ(now.commercialDiscounts.first().amount, dec(row.discount));
        EXPECT_EQ(now.taxes.last().amount, dec(row.tax));
        EXPECT_TRUE(state(controller).touched.contains(u"lines.l1.quantity"_s));
    }
    // The till's minus goes the same way.
    controller->stepQuantity(u"l1"_s, -1);
    // The step went from 3 to 2, so the tax is 6 * 2 / 3 = 4.
    EXPECT_EQ(line(controller, u"l1"_s).taxes.last().amount, dec("4"));

    // A line that is not the sale's only takes the quantity.
    ReceiptLineDraft added = test::receiptLine("n", "2", "10");
    added.commercialDiscounts = {ReceiptDiscountDraft{u"d"_s, std::nullopt, dec("4")}};
    // The line was never part of the sale, so its discount stays 4 although the quantity halves
    // from 2 to 1.
    const ReceiptLineDraft returned = controller->returnedAt(added, dec("1"));
    EXPECT_EQ(returned.quantity, dec("1"));
    EXPECT_EQ(returned.commercialDiscounts.first().amount, dec("4"));
}

TEST_F(ReceiptEditorLinesTest, LineChangesKeepTheirPlaceAndAPreviewPublishesNothing)
{
    const auto controller = open({ReceiptEditorMode::sale, {}});
    const QString a = controller->addLine(test::receiptLine("a", "1", "10"));
    const QString b = controller->addLine(test::receiptLine("b", "1", "20"));
    EXPECT_NE(a, u"a"_s); // a new id
    ReceiptLineDraft changed = line(controller, a);
    changed.unitPrice = dec("15");
    // The second argument names the paths to mark as touched along with the save.
    controller->saveLine(changed, {FieldPaths::line(a, u"unitPrice")});
    EXPECT_EQ(state(controller).draft.lines.first().id, a);
    EXPECT_TRUE(state(controller).touched.contains(FieldPaths::line(a, u"unitPrice")));

    int published = 0;
    // Connected only after the adds and the save, so the counter sees nothing but what the preview
    // publishes.
    QObject::connect(controller.get(), &StateHolderSignals::changed, [&published] { ++published; });
    ReceiptLineDraft extra = controller->blankLine();
    extra.unitPrice = dec("100");
    extra.quantity = dec("1");
    // The preview answers with a calculated state that includes the extra line: 3 lines there,
    // while the controller's own draft stays at 2.
    const std::optional<ReceiptEditorState> seen = controller->preview(extra);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->draft.lines.size(), 3);
    EXPECT_GT(seen->calc.totalAmount, state(controller).calc.totalAmount);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(state(controller).draft.lines.size(), 2);
    // The triggers have counted since the fixture was set up, so zero covers the adds and the save
    // above as well.
    EXPECT_EQ(draftWrites(), 0);

    controller->editLine(b, [](ReceiptLineDraft l) {
        l.description = u"Changed"_s;
        return l;
    });
    // Removing the first line leaves the edited one, now first, with its new description.
    controller->removeLine(a);
    ASSERT_EQ(state(controller).draft.lines.size(), 1);
    EXPECT_EQ(state(controller).draft.lines.first().description, u"Changed"_s);
}

} // namespace
} // namespace ravlo
