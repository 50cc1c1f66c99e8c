/*
 * Tests an editor for a list of taxes, where a row holds a type, a subtype and either a percentage
 * rate or a fixed amount. Taxes go in through setTaxes(), and edits come back through the changed
 * signal, whose last values the fixture records for the checks. A test that wants a row rebuilt
 * after an edit hands the reported tax back through setTaxes(). Further cases cover odd codes, the
 * width at which a row fits on one line, and the read-only listing.
 */
#include "field_fixture.h"
#include "l10n/formats.h"
#include "presentation/widgets/taxes_editor.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace ravlo {
namespace {

using test::FieldTest;
using test::shippedCodeTables;

Decimal taxDec(const char *text) { return Decimal::fromString(text); }

// A percentage tax carries a rate and a fixed one an amount; nullopt means that the value is not
// given.
TaxDraft tax(QString type, QString sub, std::optional<Decimal> rate, std::optional<Decimal> amount = std::nullopt)
{
    return TaxDraft{std::move(type), std::move(sub), std::move(rate), std::move(amount)};
}

class TaxesEditorTest : public FieldTest
{
protected:
    // `amounts` holds the computed amounts by row index and may be shorter than `taxes`; a row
    // without one shows no amount.
    TaxesEditor *editor(const QList<TaxDraft> &taxes, const QList<Decimal> &amounts = {}, bool readOnly = false, int width = 600)
    {
        auto *e = put(new TaxesEditor(shippedCodeTables(), QStringLiteral("EGP"), readOnly), width);
        e->setTaxes(taxes, amounts);
        // Connected after setTaxes(), so the first filling is not recorded as an edit. With the
        // editor as context, the connection ends when a test deletes it.
        QObject::connect(e, &TaxesEditor::changed, e, [this](int index, const TaxDraft &t, const QString &key) {
            lastIndex = index;
            last = t;
            lastKey = key;
        });
        QApplication::processEvents();
        return e;
    }
    // -1 means that no edit has been reported yet.
    int lastIndex = -1;
    TaxDraft last;
    QString lastKey;
};

TEST_F(TaxesEditorTest, ChoosingATypeKeepsTheValueItsKindAsksFor)
{
    struct Case { const char *name; TaxDraft start; QString type; QString sub; std::optional<Decimal> rate, amount; };
    // Both cases start with a rate of 14 and an amount of 5. Changing T1 to T3 keeps the 5 and
    // drops the 14; T3 to T1 does the reverse. The subtype also moves to one of the new type, as
    // V009 doesn't belong to T3.
    const Case cases[] = {
        {"fixed-amount type drops the rate", tax(QStringLiteral("T1"), QStringLiteral("V009"), taxDec("14"), taxDec("5")),
         QStringLiteral("T3"), QStringLiteral("Tbl02"), std::nullopt, taxDec("5")},
        {"percentage type drops the amount", tax(QStringLiteral("T3"), QStringLiteral("Tbl02"), taxDec("14"), taxDec("5")),
         QStringLiteral("T1"), QStringLiteral("V001"), taxDec("14"), std::nullopt},
    };
    for (const Case &c : cases) {
        auto *e = editor({c.start});
        SelectField *type = e->row(0)->typeField();
        int index = -1;
        // Looks the type up by the code in the item data, because the visible text is a
        // description that depends on the language.
        for (int i = 0; i < type->comboBox()->count(); ++i)
            if (type->comboBox()->itemData(i).toString() == c.type)
                index = i;
        type->choose(index);
        EXPECT_EQ(lastKey, QStringLiteral("taxType")) << c.name;
        EXPECT_EQ(last, tax(c.type, c.sub, c.rate, c.amount)) << c.name;
        // Rebuilt with the new tax, the value field changes kind.
        e->setTaxes({last});
        EXPECT_EQ(e->row(0)->fixedAmount(), !c.rate.has_value()) << c.name;
        EXPECT_EQ(e->row(0)->valueField()->shell()->label(), c.rate ? QStringLiteral("النسبة %") : QStringLiteral("القيمة"));
        delete e;
    }
}

TEST_F(TaxesEditorTest, LowerCaseAndUnknownTypes)
{
    // Two taxes but one amount, so the second row has none to show. The first pair of codes is in
    // lower case and must still be found.
    auto *e = editor({tax(QStringLiteral("t1"), QStringLiteral("v001"), taxDec("14")), tax(QStringLiteral("X9"), QString(), std::nullopt)},
                     {taxDec("140")});
    EXPECT_EQ(e->row(0)->typeField()->shownValue(), QStringLiteral("T1"));
    EXPECT_EQ(e->row(0)->subtypeField()->shownValue(), QStringLiteral("V001"));
    EXPECT_EQ(e->row(0)->valueField()->shell()->lineText(), Formats::amount(taxDec("140")));
    EXPECT_EQ(e->row(1)->typeField()->shownValue(), std::nullopt);
    EXPECT_EQ(e->row(1)->subtypeField()->comboBox()->count(), 0);
    // An unknown type has no kind to go by and is treated as a percentage, which is why the 5
    // typed below arrives as a rate.
    EXPECT_FALSE(e->row(1)->fixedAmount());
    EXPECT_EQ(e->row(1)->valueField()->shell()->lineText(), QString()); // no amount: no hint
    // Edits report the row's index, the value and its key.
    auto *value = e->row(1)->valueField();
    focus(value->lineEdit());
    QTest::keyClicks(value->lineEdit(), QStringLiteral("5"));
    EXPECT_EQ(lastIndex, 1);
    EXPECT_EQ(lastKey, QStringLiteral("rate"));
    EXPECT_EQ(last.rate, taxDec("5"));
    int removed = -1;
    // The signal carries the index of the row whose button was pressed.
    QObject::connect(e, &TaxesEditor::removeRequested, e, [&](int i) { removed = i; });
    QTest::mouseClick(e->row(1)->removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 1);
}

TEST_F(TaxesEditorTest, RowIsOneLineFrom480Pixels)
{
    struct Case { int width; bool oneLine; };
    // Both sides of the limit: 479 still wraps, 480 is the first width on one line.
    for (const Case &c : {Case{479, false}, Case{480, true}}) {
        auto *e = editor({tax(QStringLiteral("T1"), QStringLiteral("V001"), taxDec("14"))}, {}, false, c.width);
        QApplication::processEvents();
        // If the row had another width than the case asks for, the checks below would say nothing
        // about the limit.
        ASSERT_EQ(e->row(0)->width(), c.width);
        EXPECT_EQ(e->row(0)->oneLine(), c.oneLine) << c.width;
        const QRect type = e->row(0)->typeField()->geometry();
        const QRect value = e->row(0)->valueField()->geometry();
        EXPECT_EQ(type.top() == value.top(), c.oneLine) << c.width;
        // Its long tax descriptions elided, the row asks for no more than it has: a wider row
        // would push the form it sits in past its dialog.
        EXPECT_LE(e->row(0)->minimumSizeHint().width(), c.width);
        EXPECT_LE(e->minimumSizeHint().width(), c.width);
        delete e;
    }
}

TEST_F(TaxesEditorTest, ReadOnlyListsDescriptionsRatesAndAmounts)
{
    auto *e = editor({tax(QStringLiteral("T1"), QStringLiteral("V009"), taxDec("14")), tax(QStringLiteral("T3"), QStringLiteral("Tbl02"), std::nullopt,
                                                                                      taxDec("5"))},
                     {taxDec("140")}, true);
    EXPECT_EQ(e->addButton(), nullptr);
    const auto rows = e->readOnlyRows();
    ASSERT_EQ(rows.size(), 2);
    const QString t1 = shippedCodeTables().taxType(QStringLiteral("T1"))->description(u"ar");
    // The isolate marks keep the number in left-to-right order within the Arabic description.
    EXPECT_EQ(rows[0].first, t1 + QStringLiteral(" \u206614\u2069%"));
    EXPECT_EQ(rows[0].second, Formats::amount(taxDec("140")));
    // T3 has no rate, so no percentage follows the description. Its own amount of 5 isn't used for
    // the second column: no computed amount was passed for this row, so a dash appears.
    EXPECT_EQ(rows[1].first, shippedCodeTables().taxType(QStringLiteral("T3"))->description(u"ar"));
    EXPECT_EQ(rows[1].second, QStringLiteral("\u2014"));
    delete e;
    auto *empty = editor({}, {}, true);
    // isHidden() reads the label's own flag, whether or not its parents are on show.
    EXPECT_FALSE(empty->emptyLabel()->isHidden());
    EXPECT_EQ(empty->emptyLabel()->text(), QStringLiteral("لا توجد ضرائب على هذا البند"));
}

TEST(FieldScreenshots, TaxesEditor)
{
    test::saveScreenshots(QStringLiteral("taxes-editor"), {620, 330}, [] {
        // The layout makes both editors children of host, so they are deleted along with it.
        auto host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        auto *editable = new TaxesEditor(shippedCodeTables(), QStringLiteral("EGP"));
        editable->setTaxes({tax(QStringLiteral("T1"), QStringLiteral("V009"), taxDec("14")),
                            tax(QStringLiteral("T3"), QStringLiteral("Tbl02"), std::nullopt, taxDec("5"))},
                           {taxDec("140")});
        layout->addWidget(editable);
        auto *readOnly = new TaxesEditor(shippedCodeTables(), QStringLiteral("EGP"), true);
        readOnly->setTaxes({tax(QStringLiteral("T1"), QStringLiteral("V009"), taxDec("14"))}, {taxDec("140")});
        layout->addWidget(readOnly);
        return host;
    });
}

} // namespace
} // namespace ravlo
