/*
 * Tests the code picker and the select field, from the search index behind the picker to the
 * pixels of the closed boxes. The index tests need no window; the others put fields into the
 * fixture's window and steer them with look(), focus() and blur(). Focus matters because a picker
 * with a known code shows its description on a cover, and the bare code only while it is being
 * edited. A select field reports a choice through changed and shows it only once the caller has
 * stored it.
 */
#include "field_fixture.h"
#include "l10n/formats.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/clamped_label.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QListView>

namespace ravlo {
namespace {

using test::FieldTest;
using test::shippedCodeTables;

// The index answers with row numbers into entries(); this turns them into codes that a test can
// compare.
QStringList codesOf(const CodePickerIndex &index, const std::vector<int> &rows)
{
    QStringList codes;
    for (int r : rows)
        codes << index.entries().at(r).code;
    return codes;
}

// Typing "e" gives the codes that begin with it first, then the entries whose English description
// contains it, fifty rows at most.
TEST(CodePickerIndex, CodePrefixFirstThenDescriptionsCappedAtFifty)
{
    const auto index = CodePickerIndex::of(shippedCodeTables().unitTypes());
    const auto rows = index->filter(QStringLiteral("e"));
    // An assertion, since the lines below read the first row.
    ASSERT_EQ(rows.size(), 50u);
    // EA is the only match by code: the loop checks that no later row's code begins with "e".
    EXPECT_EQ(index->entries().at(rows.front()).code, QStringLiteral("EA"));
    // After the code matches, descriptions in table order.
    for (size_t i = 1; i < rows.size(); ++i) {
        const CodeEntry &e = index->entries().at(rows[i]);
        EXPECT_FALSE(e.code.toLower().startsWith(QLatin1Char('e')));
        EXPECT_TRUE(e.descEn.toLower().contains(QLatin1Char('e'))) << e.code.toStdString();
        // Starts at the third row, comparing it with the second. The first row is the code match
        // and may stand anywhere in the table, so it has no place in this order.
        if (i > 1) {
            EXPECT_LT(rows[i - 1], rows[i]);
        }
    }
    // An empty query matches everything, so it gives the first fifty rows, from row 0.
    EXPECT_EQ(index->filter(QString()).size(), 50u);
    EXPECT_EQ(index->filter(QString()).front(), 0);
    // The same table shares one index.
    EXPECT_EQ(CodePickerIndex::of(shippedCodeTables().unitTypes()), index);
}

// The search treats alef with and without hamza as one letter, so either spelling finds the
// country.
TEST(CodePickerIndex, AlefFormsMatchEachOther)
{
    const auto index = CodePickerIndex::of(shippedCodeTables().countries());
    struct Case { const char *name; QString query; QString code; };
    const Case cases[] = {
        {"bare alef finds hamza", QStringLiteral("اندورا"), QStringLiteral("AD")},
        {"hamza finds bare alef", QStringLiteral("أليابان"), QStringLiteral("JP")},
        {"English description", QStringLiteral("japan"), QStringLiteral("JP")},
        {"code prefix in any case", QStringLiteral("eg"), QStringLiteral("EG")},
    };
    for (const Case &c : cases) {
        // Only asks that the code is among the results, since a query may match other countries as
        // well.
        EXPECT_TRUE(codesOf(*index, index->filter(c.query)).contains(c.code)) << c.name;
    }
    // Unlike filter(), resolve() wants a whole code, though it ignores outer spaces and case. It
    // returns null for an unknown code, so the choice here turns a null into a failed comparison
    // instead of a crash.
    EXPECT_EQ(index->resolve(QStringLiteral(" eg ")) ? index->resolve(QStringLiteral(" eg "))->code : QString(), QStringLiteral("EG"));
    EXPECT_EQ(index->resolve(QStringLiteral("ZZ9")), nullptr);
}

using CodePickerTest = FieldTest;

TEST_F(CodePickerTest, CoverShowsTheDescriptionInTheActiveLanguage)
{
    look(false);
    // The code is given in lower case: the description is found all the same, and the text further
    // down is still "eg".
    auto *field = put(new CodePickerField(QStringLiteral("eg"), shippedCodeTables().countries(), QStringLiteral("Country")));
    field->setHint(QStringLiteral("Pick a country"));
    blur(); // the first field shown in an active window takes the focus
    EXPECT_TRUE(field->coverShown());
    EXPECT_EQ(field->description(), QStringLiteral("Egypt"));
    EXPECT_EQ(field->shell()->lineText(), QString()); // a known code hides the hint
    look(true);
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers before it returns, so the new description can be checked on the next
    // line.
    QApplication::sendEvent(field, &change);
    EXPECT_EQ(field->description(), QStringLiteral("مصر"));
    // Focus removes the cover and shows the code for editing.
    focus(field->lineEdit());
    EXPECT_FALSE(field->coverShown());
    EXPECT_EQ(field->text(), QStringLiteral("eg"));
    blur();
    EXPECT_TRUE(field->coverShown());
}

// What the field reports and what it displays differ: typing "egs-99" reports "EGS-99" but leaves
// the text as typed.
TEST_F(CodePickerTest, TypedCodesAreReportedUpperCasedAndUnknownOnesKeepTheHint)
{
    auto *field = put(new CodePickerField(QString(), shippedCodeTables().unitTypes(), QStringLiteral("Unit")));
    field->setHint(QStringLiteral("Start typing"));
    // Watches the options model for inconsistent row changes while the typing filters it. In this
    // mode it logs warnings and does not abort.
    QAbstractItemModelTester tester(field->options(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QStringList reported;
    // Stores each reported code back, as a form would. The field must not let that overwrite the
    // text being typed.
    QObject::connect(field, &CodePickerField::changed, field, [&](const QString &code) {
        reported << code;
        field->setValue(code);
    });
    focus(field->lineEdit());
    // The trailing space is dropped as well: "ab " is reported as "AB".
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ab "));
    EXPECT_EQ(reported.last(), QStringLiteral("AB"));
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("egs-99"));
    EXPECT_EQ(reported.last(), QStringLiteral("EGS-99"));
    blur();
    // No table entry means no description to cover the code with, so the typed text and the hint
    // stay visible.
    EXPECT_FALSE(field->coverShown());
    EXPECT_EQ(field->shell()->lineText(), QStringLiteral("Start typing"));
    EXPECT_EQ(field->text(), QStringLiteral("egs-99"));
}

TEST_F(CodePickerTest, ArrowsAndEnterChooseTheHighlightedOption)
{
    auto *field = put(new CodePickerField(QString(), shippedCodeTables().unitTypes(), QStringLiteral("Unit")));
    QStringList reported;
    QObject::connect(field, &CodePickerField::changed, field, [&](const QString &code) { reported << code; });
    focus(field->lineEdit());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("e"));
    ASSERT_TRUE(field->optionsShown());
    EXPECT_EQ(field->options()->rowCount(), 50);
    EXPECT_GE(field->optionsList()->width(), 280);
    EXPECT_LE(field->optionsList()->height(), 300);
    // Read before the keys are pressed, since choosing may change the options. Typing highlights
    // the first row, so one Down reaches row 1.
    const QString second = field->options()->entry(1).code;
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(reported.last(), second);
    EXPECT_EQ(field->text(), second);
    EXPECT_FALSE(field->optionsShown());
    // Choosing closes the list but leaves the line edit counted as holding the picker's focus; the
    // window around it is not.
    EXPECT_TRUE(CodePickerField::holdsFocus(field->lineEdit()));
    EXPECT_FALSE(CodePickerField::holdsFocus(&window));
}

// Activity descriptions run to three lines and more: each row of the list has room for two whole
// lines of its font, and what it draws of a long description is two lines, the second elided.
TEST_F(CodePickerTest, ActivityOptionsShowTwoWholeLinesOfTheirDescription)
{
    for (const bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        look(arabic);
        auto *field = put(new CodePickerField(QString(), shippedCodeTables().activities(), QStringLiteral("Activity")));
        focus(field->lineEdit());
        QTest::keyClicks(field->lineEdit(), QStringLiteral("1"));
        ASSERT_TRUE(field->optionsShown());
        QListView *list = field->optionsList();
        // Must match the font the rows are drawn in, or the line heights and the clamping below
        // would measure something else.
        const QFont font = AppFonts::make(themeFor(field).families(TextRole::bodyMedium), 13);
        const int lineSpacing = QFontMetrics(font).lineSpacing();
        int longOnes = 0;
        for (int row = 0; row < std::min(20, field->options()->rowCount()); ++row) {
            // With a line spacing of 20, for example, a row must be at least 2 × 20 + 8 = 48
            // pixels high.
            const int height = list->sizeHintForRow(row);
            // The description's box: 4 px above and below inside the row.
            EXPECT_GE(height - 8, 2 * lineSpacing) << row;
            const CodeEntry &entry = field->options()->entry(row);
            const ClampedText shown = clampText(entry.description(Formats::language()), font, 140, 2);
            // One line break at most means two lines at most.
            EXPECT_LE(shown.text.count(u'\n'), 1);
            if (shown.elided) {
                ++longOnes;
                EXPECT_TRUE(shown.text.endsWith(QChar(0x2026)));
            }
        }
        // Keeps the ellipsis check from passing only because no description was long enough to be
        // cut.
        EXPECT_GT(longOnes, 0) << "some description needs more than two lines";
        // Removed so that the next language starts with a field of its own.
        delete field;
    }
}

using SelectFieldTest = FieldTest;

TEST_F(SelectFieldTest, ShowsOnlyTheCallersValue)
{
    auto *field = put(new SelectField(QStringLiteral("Branch")));
    field->setItems({{QStringLiteral("0"), QStringLiteral("Main")}, {QStringLiteral("1"), QStringLiteral("Giza")}});
    // No item has the value 7, so the field shows none instead of falling back to the first item.
    field->setValue(QStringLiteral("7"));
    EXPECT_EQ(field->shownValue(), std::nullopt);
    QStringList reported;
    QObject::connect(field, &SelectField::changed, field, [&](const QString &v) { reported << v; });
    // Takes the item's position but reports its value. The shown value does not move until
    // setValue is called with it.
    field->choose(1);
    EXPECT_EQ(reported, QStringList{QStringLiteral("1")});
    EXPECT_EQ(field->shownValue(), std::nullopt); // the caller did not store it
    field->setValue(QStringLiteral("1"));
    EXPECT_EQ(field->shownValue(), QStringLiteral("1"));
    field->setFieldEnabled(false);
    // A disabled field ignores the choice, so the count of reports stays at one.
    field->choose(0);
    EXPECT_EQ(reported.size(), 1);
    EXPECT_FALSE(field->comboBox()->isEnabled());
}

// Where the closed boxes draw their parts: the mean x of the code chip's fill and of the other
// marks (the chevron) inside the box, away from its outline.
struct BoxMarks { double chip = -1, chevron = -1; };
// Works in two passes over the picture: the first finds the pixels of the chip's fill, their mean
// x and their bounding box, the second averages all other marks outside that box. Chip pixels at x
// 10, 11 and 12 give 11. A part that is not found gives -1.
BoxMarks marksOf(QWidget *box)
{
    const QImage image = box->grab().toImage();
    const J8Tokens &t = J8Tokens::of(box);
    QRect chip;
    double chipSum = 0;
    int chipCount = 0;
    // Begins 4 pixels inside each edge, so the outline is not taken for a mark.
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            if (QColor(image.pixel(x, y)) == t.surfaceSunken) {
                // Uniting with a null rectangle gives the other one, so the first pixel found
                // starts the box.
                chip |= QRect(x, y, 1, 1);
                chipSum += x;
                ++chipCount;
            }
    double markSum = 0;
    int markCount = 0;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x) {
            const QColor c(image.pixel(x, y));
            // The box is widened by 2 pixels so that the chip's blended edges do not pull the
            // chevron's mean. The chip's own letters fall inside it too.
            if (c != t.surface && !chip.adjusted(-2, -2, 2, 2).contains(x, y)) {
                markSum += x;
                ++markCount;
            }
        }
    return {chipCount ? chipSum / chipCount : -1, markCount ? markSum / markCount : -1};
}

// The closed code picker lays out in the window's direction: its chip at the start, its chevron at
// the end where a select field has its own, focused or not.
TEST_F(CodePickerTest, ChipAndChevronFollowTheWindowLikeASelectField)
{
    // The entry has a code but no descriptions, so no text outside the chip is counted with the
    // chevron.
    const QList<CodeEntry> entries{CodeEntry(QStringLiteral("EG"), QString(), QString())};
    for (bool arabic : {true, false}) {
        look(arabic);
        auto *picker = put(new CodePickerField(QStringLiteral("EG"), entries, QStringLiteral("Country")));
        auto *select = put(new SelectField(QStringLiteral("Branch")));
        blur();
        ASSERT_TRUE(picker->coverShown());
        const BoxMarks code = marksOf(picker->lineEdit());
        const BoxMarks choice = marksOf(select->comboBox());
        const double middle = picker->lineEdit()->width() / 2.0;
        // Without this, a chip not found (-1) would count as left of the middle and pass in
        // English.
        ASSERT_GE(code.chip, 0);
        // In Arabic the chip belongs right of the middle and the chevron left of it; in English
        // the other way round. Comparing with the flag covers both.
        EXPECT_EQ(code.chip > middle, arabic) << "chip";
        EXPECT_EQ(code.chevron < middle, arabic) << "chevron";
        EXPECT_NEAR(code.chevron, choice.chevron, 3) << arabic;
        // Focused, the box's own chevron stands at the same end.
        focus(picker->lineEdit());
        QList<QWidget *> marks;
        // Takes only visible tool buttons, since the line edit may have hidden children; exactly
        // one must remain.
        for (QWidget *child : picker->lineEdit()->findChildren<QWidget *>())
            if (child->isVisible() && child->inherits("QToolButton"))
                marks << child;
        ASSERT_EQ(marks.size(), 1);
        EXPECT_EQ(marks.first()->geometry().center().x() < middle, arabic);
        // Both fields are unfocused and deleted before the window changes direction for the next
        // round.
        blur();
        delete picker;
        delete select;
    }
}

// The function builds a new host at each call and hands over its ownership; the fields become
// children of the host through its layout and are deleted with it.
TEST(FieldScreenshots, Pickers)
{
    test::saveScreenshots(QStringLiteral("pickers"), {420, 300}, [] {
        auto host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->addWidget(new CodePickerField(QStringLiteral("EG"), shippedCodeTables().countries(), QStringLiteral("Country")));
        // This code is not in the unit table, so the picture shows the uncovered state with its
        // hint beside the covered one above.
        auto *unknown = new CodePickerField(QStringLiteral("EGS-99"), shippedCodeTables().unitTypes(), QStringLiteral("Item code"));
        unknown->setHint(QStringLiteral("Start typing to pick one of your approved EGS codes"));
        layout->addWidget(unknown);
        auto *select = new SelectField(QStringLiteral("Document type"));
        select->setItems({{QStringLiteral("I"), QStringLiteral("Invoice")}, {QStringLiteral("C"), QStringLiteral("Credit note")}});
        select->setValue(QStringLiteral("I"));
        layout->addWidget(select);
        return host;
    });
}

} // namespace
} // namespace ravlo
