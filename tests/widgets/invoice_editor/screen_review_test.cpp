/*
 * Exercises how the invoice editor reacts to validating, moving between stages and switching
 * layouts, and what the totals card lists. The screen tests alter a stored draft, open it through
 * openDraft, act on the screen or its form controller, call settle() and then read the stage, the
 * revealed optional parts and the editor's state. Several of them turn on one difference: a draft
 * can have errors from the moment it opens, yet they show only after validating, leaving the stage
 * or following a listed problem. The totals card is tested alone, with hand-made totals and no
 * screen.
 */
#include "screen_fixture.h"

#include "domain/services/invoice_test_tables.h"
#include "presentation/features/invoice_editor/invoice_stages.h"
#include "presentation/features/invoice_editor/view/editor_review.h"
#include "presentation/features/invoice_editor/view/professional_page.h"
#include "presentation/features/invoice_editor/view/totals_card.h"
#include "presentation/widgets/checks_card.h"
#include "presentation/widgets/staged_form.h"
#include "presentation/widgets/staged_form_footer.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class ScreenReviewTest : public ScreenTest
{
protected:
    // A stored, valid draft changed by `change`, opened in the given layout.
    void openDraft(const std::function<void(InvoiceDraft &)> &change, EditorMode mode = EditorMode::simple)
    {
        // The change is stored before the screen opens, so the screen loads the altered draft and
        // the tests start without any edit made in the editor.
        const QString id = storeDraft();
        InvoiceDraft d = stored(id)->draft;
        change(d);
        store(d);
        openScreen(AppRoutes::draft(id), mode);
    }
    // Gives an empty string when the controller has no current stage, so a comparison with a stage
    // name fails instead of reading an empty optional.
    QString stage() { return screen->formController()->current().value_or(QString()); }
    static QString longText() { return QString(300, u'x'); }
};

TEST_F(ScreenReviewTest, ValidateInTheSimpleLayoutGoesToTheReviewOrToTheFirstProblem)
{
    // `stage` is where validating must lead, and `revealed` the stages whose optional part it must
    // open on the way.
    struct Case
    {
        const char *name;
        std::function<void(InvoiceDraft &)> change;
        QString stage;
        QStringList revealed;
    };
    // With errors in two stages, as in the last case, the earlier stage wins: receiver, not lines.
    // Its optional part stays closed there, because the missing name is not among the optional
    // fields, while the floor in the second case is.
    const Case cases[] = {
        {"no error", [](InvoiceDraft &) {}, u"review"_s, {}},
        {"only the receiver's floor", [](InvoiceDraft &d) { d.receiver.address.floor = longText(); }, u"receiver"_s,
         {u"receiver"_s}},
        {"receiver name and a line", [](InvoiceDraft &d) {
             d.receiver.name.clear();
             d.lines.first().description.clear();
         }, u"receiver"_s, {}},
    };
    for (const Case &c : cases) {
        openDraft(c.change);
        // Starting at the first stage proves that validate() made the move checked below.
        ASSERT_EQ(stage(), u"document"_s) << c.name;
        screen->validate();
        settle();
        EXPECT_TRUE(current().showAll) << c.name;
        EXPECT_EQ(stage(), c.stage) << c.name;
        EXPECT_EQ(screen->formController()->revealedOptional(), c.revealed) << c.name;
        // Compares two booleans: the checks card must be empty exactly when the draft has no
        // errors.
        EXPECT_TRUE(screen->sideColumn()->checks()->rows().isEmpty() == !current().hasErrors()) << c.name;
    }
}

TEST_F(ScreenReviewTest, ValidateInTheProfessionalLayoutOnlyShowsTheIssues)
{
    openDraft([](InvoiceDraft &d) { d.receiver.address.floor = longText(); }, EditorMode::professional);
    ASSERT_FALSE(screen->simpleLayout());
    ASSERT_NE(screen->professionalPage(), nullptr);
    // The form controller keeps a current stage in the professional layout too, so the stage is
    // compared with its earlier value, not with a fixed name.
    const auto before = stage();
    screen->validate();
    settle();
    EXPECT_TRUE(current().showAll);
    EXPECT_EQ(stage(), before);
    EXPECT_TRUE(screen->formController()->revealedOptional().isEmpty());
    // The checks card lists the problem as revealed, without the way to the review stage.
    ChecksCard *checks = screen->sideColumn()->checks();
    ASSERT_EQ(checks->rows().size(), 1);
    // The title is expected in Arabic because this test does not apply the English look, as the
    // totals test does.
    EXPECT_EQ(checks->title(), u"مشكلة يجب إصلاحها"_s);
    EXPECT_FALSE(checks->moreButton()->isVisibleTo(checks));
}

TEST_F(ScreenReviewTest, MovingOnFromAStageShowsItsErrorsAtTheirFields)
{
    openDraft([](InvoiceDraft &d) { d.issuer.address.postalCode = longText(); });
    screen->formController()->goTo(u"issuer"_s);
    settle();
    ASSERT_TRUE(current().hasErrors());
    // The error is already in the state but not yet visible, since nobody has touched the field or
    // validated. Without this check the one after forward() would prove nothing.
    ASSERT_FALSE(current().visibleIssue(u"issuer.address.postalCode"_s));
    screen->stagedForm()->forward();
    settle();
    // An error does not hold the user back: forward() still reaches the next stage and only makes
    // the error of the stage left behind visible.
    EXPECT_EQ(stage(), u"receiver"_s);
    EXPECT_TRUE(screen->formController()->showsOptional(u"issuer"_s));
    EXPECT_TRUE(current().visibleIssue(u"issuer.address.postalCode"_s));
    // Builds the stages straight from the current state, so the status is checked apart from the
    // widgets. Index 1 is the issuer, right after the document stage.
    const FormStage issuer = InvoiceStages::build(EditorScope{activeL10n(), *services, screen->args(), current()}, {},
                                                  Decimal(25000))
                                 .at(1);
    EXPECT_EQ(issuer.status, StageStatus::problem);

    // Leaving a stage without errors changes nothing.
    const auto touched = current().touched;
    // The receiver stage has no errors, so leaving it must neither add to the touched fields nor
    // open its optional part.
    screen->stagedForm()->forward();
    settle();
    EXPECT_EQ(stage(), u"lines"_s);
    EXPECT_EQ(current().touched, touched);
    EXPECT_FALSE(screen->formController()->showsOptional(u"receiver"_s));
}

TEST_F(ScreenReviewTest, TheReviewStageListsProblemsThatOpenTheirStage)
{
    resize(900);
    openDraft([](InvoiceDraft &d) { d.receiver.address.floor = longText(); });
    screen->formController()->goTo(u"review"_s);
    settle();
    ReviewStage *review = screen->reviewStage();
    ASSERT_NE(review, nullptr);
    // Without the side column the review shows its own checks and totals.
    EXPECT_TRUE(review->checks()->isVisibleTo(review));
    EXPECT_TRUE(review->totals()->isVisibleTo(review));
    EXPECT_EQ(review->summary()->rows().size(), 5);
    ASSERT_EQ(review->checks()->rows().size(), 1);
    EXPECT_TRUE(review->saveDraftCard()->isVisibleTo(review));
    // Clicking a listed problem has three effects: it goes to the stage, opens the optional part
    // that holds the field, and marks the field as touched so that its error shows there.
    review->checks()->rows().first()->click();
    settle();
    EXPECT_EQ(stage(), u"receiver"_s);
    EXPECT_TRUE(screen->formController()->showsOptional(u"receiver"_s));
    EXPECT_TRUE(current().touched.contains(u"receiver.address.floor"_s));
    // A summary row goes to its stage.
    review->summary()->rows().at(3)->click();
    // Rows count from zero in stage order (document, issuer, receiver, lines), so row 3 is the
    // lines stage. There is no settle() in between: the stage must have changed by the time
    // click() returns.
    EXPECT_EQ(stage(), u"lines"_s);
}

TEST_F(ScreenReviewTest, SwitchingLayoutsKeepsTheStageAndOpensFilledOptionalParts)
{
    // The floor is filled with a valid value here, so the part opens because it has content and
    // not because of an error.
    openDraft([](InvoiceDraft &d) { d.issuer.address.floor = u"3"_s; }, EditorMode::professional);
    EXPECT_TRUE(screen->formController()->revealedOptional().isEmpty());
    screen->setMode(EditorMode::simple);
    settle();
    ASSERT_TRUE(screen->simpleLayout());
    EXPECT_TRUE(screen->formController()->showsOptional(u"issuer"_s));
    // The stage set in the simple layout must survive a round trip through the professional one,
    // which shows its sections on one page.
    screen->formController()->goTo(u"lines"_s);
    screen->setMode(EditorMode::professional);
    settle();
    EXPECT_FALSE(screen->simpleLayout());
    EXPECT_EQ(screen->professionalPage()->sections().size(), 5);
    screen->setMode(EditorMode::simple);
    settle();
    EXPECT_EQ(stage(), u"lines"_s);
}

TEST_F(ScreenReviewTest, TheProfessionalPageHasASideColumnOnlyInExpandedWindows)
{
    openDraft([](InvoiceDraft &) {}, EditorMode::professional);
    // The order matters: the loop ends at 500, where the bottom bar is visible, and the click on
    // the running total after it needs that bar. The side column and the bottom bar exclude each
    // other at each of these widths.
    for (int width : {1280, 900, 500}) {
        resize(width);
        settle();
        ProfessionalPage *page = screen->professionalPage();
        EXPECT_EQ(page->sideScroll()->isVisibleTo(page), width == 1280) << width;
        EXPECT_EQ(page->bottomBar()->isVisibleTo(page), width != 1280) << width;
    }
    // The running total opens a sheet with the totals and the checks.
    screen->professionalPage()->bottomTotal()->total()->click();
    settle();
    ASSERT_NE(screen->sheetContent(), nullptr);
    EXPECT_NE(screen->sheetContent()->findChild<TotalsCard *>(), nullptr);
    EXPECT_NE(screen->sheetContent()->findChild<ChecksCard *>(), nullptr);
}

TEST(TotalsCardTest, RowsFollowTheTotals)
{
    applyLook(Look{false, false}, nullptr);
    auto tables = std::make_shared<const CodeTables>(invoiceCodeTables());
    TotalsCard card(tables);
    CalculatedInvoice calc;
    calc.totalSalesAmount = Decimal(1000);
    calc.netAmount = Decimal(1000);
    // The codes cover three cases: T1 is in the tables, t4 is found despite its lower case and is
    // subtracted, and X9 is unknown. Together they give the total: 1000 + 140 − 10 + 1 = 1131.
    calc.taxTotals = {TaxTotal{u"T1"_s, Decimal(140)}, TaxTotal{u"t4"_s, Decimal(10)}, TaxTotal{u"X9"_s, Decimal(1)}};
    calc.totalAmount = Decimal(1131);
    card.setTotals(calc, u"EGP"_s);
    // The code and the description each stand between U+2068 and U+2069, which isolate their
    // direction, so that mixed Arabic and Latin text keeps its order.
    const QString t1 = u"\u2068T1\u2069 · \u2068"_s + tables->taxType(u"T1"_s)->description(u"en") + u"\u2069"_s;
    using Rows = QList<QPair<QString, QString>>;
    EXPECT_EQ(card.rows(), (Rows{{u"Sales total"_s, u"1,000.00"_s},
                                 {u"Net amount"_s, u"1,000.00"_s},
                                 {t1, u"140.00"_s},
                                 {u"\u2068t4\u2069 · \u2068Withholding\u2069"_s, u"\u2212 10.00"_s},
                                 {u"X9"_s, u"1.00"_s}, // no description: the code alone
                                 {u"Total"_s, u"1,131.00"_s}}));
    EXPECT_TRUE(card.subtitle().isEmpty());

    // Discount rows appear only now that their amounts are set; the first list had none. The net
    // amount and the total stay at 1,000.00 and 1,131.00 although discounts came and taxes went,
    // because the card shows the totals it is given and does not add them up.
    calc.totalDiscountAmount = Decimal(5);
    calc.totalItemsDiscountAmount = Decimal(3);
    calc.extraDiscountAmount = Decimal(2);
    calc.taxTotals.clear();
    card.setTotals(calc, u"USD"_s);
    // The subtitle appears only for a foreign currency; it was empty for EGP above.
    EXPECT_EQ(card.subtitle(), u"EGP (USD → EGP)"_s);
    QStringList labels;
    for (const auto &row : card.rows())
        labels << row.first + u'=' + row.second;
    EXPECT_EQ(labels, (QStringList{u"Sales total=1,000.00"_s, u"Discounts=\u2212 5.00"_s, u"Net amount=1,000.00"_s,
                                   u"Items discount=\u2212 3.00"_s, u"Extra discount=\u2212 2.00"_s, u"Total=1,131.00"_s}));
    // The look outlives the test, so the default is put back for those that run after it.
    applyLook(Look{}, nullptr);
}

} // namespace
} // namespace ravlo::test
