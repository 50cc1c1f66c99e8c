/*
 * Tests a form split into stages, from the controller that holds the current stage to the
 * assembled widget with its pages, step list, progress bar and footer, and also the card that
 * lists a form's problems. Most form cases build one form through the fixture's make(), drive it
 * with clicks, keys or controller calls, use settle() to finish the page transition, and then read
 * the widgets back. Form and test share one controller, so a test can move the stage directly and
 * expect the form to follow. The ids logged in `advanced` tell a step forward, which runs the
 * form's callback, from a plain jump, which doesn't.
 */
#include "presentation/widgets/checks_card.h"
#include "presentation/widgets/form_detail.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/staged_form.h"
#include "presentation/widgets/staged_form_footer.h"
#include "presentation/widgets/staged_form_page.h"
#include "presentation/widgets/staged_form_steps.h"
#include "screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

// A stage whose page is a column of plain line edits (the first named "<id>-0").
FormStage stage(const QString &id, StageOptional optional = StageOptional::none, int fields = 3)
{
    FormStage s;
    s.id = id;
    s.title = QStringLiteral("Title ") + id;
    s.optional = optional;
    // Runs after stage() has returned, so id and fields are captured by copy. The widget has no
    // parent yet; whoever calls the builder takes it over.
    s.builder = [id, fields] {
        auto *w = new QWidget;
        auto *layout = new QVBoxLayout(w);
        for (int i = 0; i < fields; ++i) {
            auto *edit = new QLineEdit(w);
            // edit() finds fields by this name ("a-0", "a-1"), so stage ids have to differ within
            // one form.
            edit->setObjectName(id + QLatin1Char('-') + QString::number(i));
            layout->addWidget(edit);
        }
        return w;
    };
    return s;
}

QList<FormStage> stages(const QStringList &ids)
{
    QList<FormStage> list;
    for (const QString &id : ids)
        list.append(stage(id));
    return list;
}

TEST(StagedFormControllerTest, SyncFollowsTheCurrentStageByIdAndFallsBackToItsPosition)
{
    struct Case { const char *name; QStringList before; QString current; QStringList after; int index; QString now; };
    // With b current at index 1, removing b leaves c at index 1, so c becomes current. With c
    // current at index 2, a list of one stage has no index 2, so the index drops to the last one,
    // 0.
    const Case cases[] = {
        {"stage inserted before", {u"a"_s, u"b"_s, u"c"_s}, u"b"_s, {u"x"_s, u"a"_s, u"b"_s, u"c"_s}, 2, u"b"_s},
        {"stage before removed", {u"a"_s, u"b"_s, u"c"_s}, u"c"_s, {u"b"_s, u"c"_s}, 1, u"c"_s},
        {"current removed", {u"a"_s, u"b"_s, u"c"_s}, u"b"_s, {u"a"_s, u"c"_s}, 1, u"c"_s},
        {"list shrank past it", {u"a"_s, u"b"_s, u"c"_s}, u"c"_s, {u"a"_s}, 0, u"a"_s},
    };
    for (const Case &c : cases) {
        StagedFormController controller;
        controller.sync(c.before);
        controller.goTo(c.current);
        // Attached after goTo(), so it counts only what sync() emits. sync() is expected to stay
        // silent even when the current stage changes; callers learn the new index from its return
        // value.
        QSignalSpy changed(&controller, &StagedFormController::changed);
        EXPECT_EQ(controller.sync(c.after), c.index) << c.name;
        EXPECT_EQ(controller.current(), c.now) << c.name;
        EXPECT_EQ(changed.count(), 0) << c.name;
    }
}

TEST(StagedFormControllerTest, MovesNotifyOnlyWhenSomethingChanges)
{
    StagedFormController controller;
    // An empty list keeps index and current; isLast holds (0 >= -1).
    EXPECT_EQ(controller.sync({}), 0);
    // No stage is current in an empty list, which is why current() is an optional and not an empty
    // id.
    EXPECT_EQ(controller.current(), std::nullopt);
    EXPECT_TRUE(controller.isLast());

    controller.sync({u"a"_s, u"b"_s, u"c"_s});
    QSignalSpy changed(&controller, &StagedFormController::changed);
    controller.goTo(u"a"_s);      // current
    controller.goTo(u"nope"_s);   // not a stage
    controller.back();             // first stage
    controller.revealOptional({}); // nothing new
    // b was never revealed, so hiding it changes nothing and must not notify.
    controller.setOptional(u"b"_s, false);
    EXPECT_EQ(changed.count(), 0);

    controller.goTo(u"c"_s);
    EXPECT_EQ(controller.direction(), 1);
    // Already on c, so the count stays at the 1 that goTo(c) caused.
    controller.next(); // last stage
    EXPECT_EQ(changed.count(), 1);
    controller.back();
    EXPECT_EQ(controller.current(), u"b"_s);
    EXPECT_EQ(controller.direction(), -1);

    // Running count: goTo(c) 1, back() 2, this reveal 3. The same ids in another order add
    // nothing, and the false in the third call stores c without a signal, so the count stays at 3
    // while the list grows to a, b, c.
    controller.revealOptional({u"a"_s, u"b"_s});
    controller.revealOptional({u"b"_s, u"a"_s});
    controller.revealOptional({u"c"_s}, false);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(controller.revealedOptional(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // a was revealed, so this call does change the state and brings the count to 4.
    controller.setOptional(u"a"_s, false);
    EXPECT_FALSE(controller.showsOptional(u"a"_s));
    EXPECT_EQ(changed.count(), 4);
}

// A staged form of a given width inside a wider, shown and active window.
class StagedFormTest : public ::testing::Test
{
protected:
    // The first flag selects Arabic. It is false because the expected labels in these tests are
    // the English ones.
    void SetUp() override { test::applyLook(test::Look{false, false}, &window); }
    void TearDown() override { test::applyLook(test::Look{}, nullptr); }

    // Call it once per test, since it gives the window its layout and a window takes just one. The
    // layout makes the form a child of the window, which then owns it; `form` is only a pointer to
    // it. The returned form is shown and settled.
    StagedForm *make(int formWidth, QList<FormStage> list, int windowWidth = 1400, QWidget *aside = nullptr)
    {
        form = new StagedForm(&controller, {}, aside, [this](const QString &id) { advanced.append(id); });
        form->setStages(std::move(list));
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(form);
        // The stretch takes the width the form leaves free, so the window can be wider than the
        // form and tests can tell which of the two widths a layout follows.
        layout->addStretch(1);
        form->setFixedWidth(formWidth);
        window.resize(windowWidth, 760);
        window.show();
        window.activateWindow();
        // Key tests depend on QApplication::focusWidget(), which needs an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, test::scaled(5000)));
        settle();
        return form;
    }
    // Brings the form to rest after a move or a resize. The first pass handles pending events, the
    // jump to the end of the transition saves waiting for real time, and the second pass handles
    // whatever the end of the transition has posted. Checks made without it could see a page
    // halfway through its slide.
    void settle()
    {
        QApplication::processEvents();
        form->transition().setCurrentTime(form->transition().duration());
        QApplication::processEvents();
    }
    void resizeForm(int width)
    {
        form->setFixedWidth(width);
        settle();
    }
    QLineEdit *edit(const QString &name) { return form->findChild<QLineEdit *>(name); }
    // Sends the key with Ctrl to the focused widget, as a user's key press would arrive, and to
    // the form itself if nothing has focus.
    void keys(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, key, Qt::ControlModifier);
        settle();
    }

    QWidget window;
    StagedFormController controller;
    StagedForm *form = nullptr;
    // Stage ids in the order in which the callback got them.
    QStringList advanced;
};

TEST_F(StagedFormTest, LayoutFollowsItsOwnWidthNotTheWindow)
{
    make(839, stages({u"a"_s, u"b"_s}));
    struct Case { int width; StagedForm::Layout layout; bool aside; bool list; bool bar; };
    // The widths sit on both sides of each limit: 839 and 840 for bar to list, 1347 and 1348 for
    // list to list with aside. The window stays 1400 px wide throughout, so only the form's own
    // width can cause the change.
    const Case cases[] = {
        {839, StagedForm::Layout::bar, false, false, true},
        {840, StagedForm::Layout::list, false, true, false},
        {1347, StagedForm::Layout::list, false, true, false},
        {1348, StagedForm::Layout::listAndAside, true, true, false},
    };
    // layoutFor() takes fractions, and 839.9 must not round up to the list layout.
    EXPECT_EQ(StagedForm::layoutFor(839.9), StagedForm::Layout::bar);
    for (const Case &c : cases) {
        resizeForm(c.width);
        EXPECT_EQ(form->layoutKind(), c.layout) << c.width;
        EXPECT_EQ(StageLayoutScope::asideShownOf(form->page(u"a"_s)), c.aside) << c.width;
        EXPECT_EQ(form->stepList()->isVisibleTo(form), c.list) << c.width;
        EXPECT_EQ(form->stepProgress()->isVisibleTo(form), c.bar) << c.width;
        // make() passes a null aside here, so the column's visibility is expected to depend on the
        // layout alone.
        EXPECT_EQ(form->asideColumn()->isVisibleTo(form), c.aside) << c.width;
        // The header names the step only in the card of the wide layouts.
        EXPECT_EQ(form->headerStepText(), c.list ? u"Step 1 of 2"_s : QString()) << c.width;
        auto *footer = qobject_cast<StageFooter *>(form->footer());
        // An assertion, not an expectation, because the lines below dereference the footer.
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->nav().inCard, c.list) << c.width;
        EXPECT_EQ(footer->nav().showsSummary, !c.aside) << c.width;
    }
    // The window lies outside the form, so no scope applies to it and the answer is false.
    EXPECT_EQ(StageLayoutScope::asideShownOf(&window), false);
}

// The card never narrows as the form widens, the aside coming in included; in the list layout
// it stops growing and stands in the middle.
TEST_F(StagedFormTest, CardWidthGrowsWithTheForm)
{
    make(840, stages({u"a"_s, u"b"_s}));
    int last = 0;
    // Steps of 4 px from 840 land exactly on 1348 (840 + 127 × 4), the first width with the aside,
    // so the jump between the two layouts is covered.
    for (int width = 840; width <= 1700; width += 4) {
        resizeForm(width);
        // mapTo() gives the position in the form's own coordinates, whatever widgets lie between
        // form and card.
        const QRect card(form->card()->mapTo(form, QPoint(0, 0)), form->card()->size());
        EXPECT_GE(card.width(), last) << width;
        last = card.width();
        if (form->layoutKind() == StagedForm::Layout::list) {
            // The card is centred in what remains right of the first 232 px. QRect::right() is x +
            // width - 1, hence the extra -1. For a 1032 px form with a 744 px card, 1032 - 232 -
            // 744 leaves 56 px, so 28 on each side. An odd remainder can't be halved, so a
            // difference of 1 is allowed.
            const int left = card.x() - 232, right = form->width() - card.right() - 1;
            EXPECT_LE(std::abs(left - right), 1) << width;
        }
    }
    resizeForm(1032); // a 1280 px window beside the full sidebar
    EXPECT_EQ(form->card()->width(), 744);
}

TEST_F(StagedFormTest, PagesKeepTextCaretAndScrollAcrossMovesAndLayouts)
{
    // Thirty fields make page a taller than its viewport. With the usual three there might be
    // nothing to scroll, and the scroll bar would clamp the 300 set below.
    make(900, {stage(u"a"_s, StageOptional::none, 30), stage(u"b"_s)});
    StagePage *pageA = form->page(u"a"_s);
    StagePage *pageB = form->page(u"b"_s);
    QLineEdit *first = edit(u"a-0"_s);
    first->setFocus();
    QTest::keyClicks(first, u"Cairo street"_s);
    // Right after "Cairo", away from both ends, so a caret reset to the start or the end would
    // show.
    first->setCursorPosition(5);
    pageA->verticalScrollBar()->setValue(300); // within the range of every layout
    const int scroll = pageA->verticalScrollBar()->value();
    ASSERT_EQ(scroll, 300);

    // 1200 keeps the list layout, 700 changes to the bar and 900 changes back. Each resize happens
    // while page a is hidden, so the page has to keep its state through a layout change it isn't
    // shown for.
    for (int width : {1200, 700, 900}) {
        form->forward();
        settle();
        EXPECT_FALSE(pageA->isVisible());
        resizeForm(width);
        form->backward();
        settle();
        // Compares pointers: the pages must be the same objects. A page made anew by its builder
        // would come with empty fields, a fresh caret and no scroll offset.
        EXPECT_EQ(form->page(u"a"_s), pageA) << width;
        EXPECT_EQ(form->page(u"b"_s), pageB) << width;
        EXPECT_EQ(edit(u"a-0"_s), first) << width;
        EXPECT_EQ(first->text(), u"Cairo street"_s);
        EXPECT_EQ(first->cursorPosition(), 5);
        EXPECT_EQ(pageA->verticalScrollBar()->value(), scroll) << width;
        EXPECT_TRUE(pageA->isVisible());
    }
}

TEST_F(StagedFormTest, CtrlPageDownAdvancesOnceAndStopsOnTheLastStage)
{
    make(900, stages({u"a"_s, u"b"_s, u"c"_s}));
    // With the focus inside a line edit, the shortcut has to work from within a page and not only
    // on the form itself.
    edit(u"a-0"_s)->setFocus();
    keys(Qt::Key_PageUp); // first stage: nothing
    EXPECT_EQ(controller.current(), u"a"_s);
    keys(Qt::Key_PageDown);
    // The callback gets the id of the stage being left, not of the one entered. The exact match
    // also shows that the PageUp before it logged nothing.
    EXPECT_EQ(advanced, QStringList{u"a"_s});
    EXPECT_EQ(controller.current(), u"b"_s);
    keys(Qt::Key_PageDown);
    keys(Qt::Key_PageDown); // last stage: neither the callback nor a move
    EXPECT_EQ(advanced, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(controller.current(), u"c"_s);
    keys(Qt::Key_PageUp);
    EXPECT_EQ(controller.current(), u"b"_s);
    EXPECT_EQ(advanced.size(), 2); // backward moves never advance

    // A tap in the step list jumps without the callback.
    QTest::mouseClick(form->stepList()->tiles().at(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(controller.current(), u"c"_s);
    EXPECT_EQ(advanced.size(), 2);
}

TEST_F(StagedFormTest, NewPageSlidesInFromTheTrailingSideOfTheLanguage)
{
    for (bool arabic : {false, true}) {
        test::applyLook(test::Look{arabic, false}, &window);
        StagedFormController local;
        // Hides the fixture's `form` pointer, which stays null because make() isn't called here.
        // settle() uses that pointer, so this test has to drive its own transition. The controller
        // is declared first and so outlives the form that points to it.
        StagedForm form(&local);
        form.setStages(stages({u"a"_s, u"b"_s}));
        form.resize(700, 500);
        form.show();
        // Gives the page area its size before the move, as the starting offset is a share of its
        // width.
        QApplication::processEvents();
        form.forward();
        EXPECT_DOUBLE_EQ(form.slideAmount(), 0.05);
        form.transition().pause(); // the clock stands still while the start is looked at
        form.transition().setCurrentTime(0);
        const int offset = form.pageArea()->currentOffset();
        // Forward: from the right in English, from the left in Arabic.
        EXPECT_EQ(offset > 0, !arabic) << offset;
        // slideAmount() is a fraction of the page area's width: an area of 700 px would start 35
        // px off. The tolerance covers rounding to whole pixels.
        EXPECT_NEAR(std::abs(offset), 0.05 * form.pageArea()->width(), 1);
        // By 220 the new page must have reached its resting place.
        form.transition().setCurrentTime(220);
        EXPECT_EQ(form.pageArea()->currentOffset(), 0);
    }
}

TEST_F(StagedFormTest, OptionalFieldsShowHideAndReachTheFieldsThroughFormDetail)
{
    make(900, {stage(u"none"_s), stage(u"some"_s, StageOptional::some), stage(u"all"_s, StageOptional::all)});
    StagePage *none = form->page(u"none"_s);
    StagePage *some = form->page(u"some"_s);
    StagePage *all = form->page(u"all"_s);

    // isVisibleTo(page) looks only at the widgets up to the page, so it also gives an answer for
    // pages that aren't the current one.
    EXPECT_FALSE(none->toggle()->isVisibleTo(none));
    // Asked with the field itself, as code inside a page would do it. A stage without optional
    // fields counts as showing them, so nothing on it gets hidden.
    EXPECT_TRUE(FormDetail::optionalShown(edit(u"none-0"_s)));

    EXPECT_FALSE(FormDetail::optionalShown(edit(u"some-0"_s)));
    EXPECT_TRUE(some->toggle()->isVisibleTo(some));
    EXPECT_EQ(some->toggle()->labelText(), u"Show optional fields"_s);
    EXPECT_TRUE(some->toggle()->tagShown());
    controller.goTo(u"some"_s);
    settle();
    // Attached before the click, to show that one click sends one notice to the fields.
    QSignalSpy flag(some->detail(), &FormDetail::optionalShownChanged);
    QTest::mouseClick(some->toggle(), Qt::LeftButton);
    EXPECT_TRUE(FormDetail::optionalShown(edit(u"some-0"_s)));
    EXPECT_EQ(flag.count(), 1);
    EXPECT_EQ(some->toggle()->labelText(), u"Hide optional fields"_s);
    EXPECT_EQ(some->toggle()->toolTip(), u"Hide optional fields"_s);

    // A stage that is optional as a whole starts with a placeholder where its fields and toggle
    // would be. Its button swaps them in, and the toggle brings the placeholder back.
    EXPECT_TRUE(all->placeholderShown());
    EXPECT_FALSE(all->detail()->isVisibleTo(all));
    EXPECT_FALSE(all->toggle()->isVisibleTo(all));
    controller.goTo(u"all"_s);
    settle();
    QTest::mouseClick(all->placeholderButton(), Qt::LeftButton);
    EXPECT_FALSE(all->placeholderShown());
    EXPECT_TRUE(all->detail()->isVisibleTo(all));
    EXPECT_TRUE(all->toggle()->isVisibleTo(all));
    QTest::mouseClick(all->toggle(), Qt::LeftButton);
    EXPECT_TRUE(all->placeholderShown());

    // Outside any staged form every field is shown.
    QLineEdit loose;
    EXPECT_TRUE(FormDetail::optionalShown(&loose));
}

TEST_F(StagedFormTest, ReadOnlyPagesTakeNoInputButStillNavigateAndToggle)
{
    FormStage empty = stage(u"empty"_s, StageOptional::all);
    FormStage filled = stage(u"filled"_s, StageOptional::all);
    // The two optional stages differ only in this count, which decides below whether a read-only
    // placeholder can be opened.
    filled.optionalFilled = 2;
    make(900, {stage(u"some"_s, StageOptional::some), empty, filled});
    form->setStagesEnabled(false);
    settle();
    QLineEdit *field = edit(u"some-0"_s);
    EXPECT_FALSE(field->isEnabled());
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, u"x"_s);
    EXPECT_TRUE(field->text().isEmpty());
    // With nothing filled in, a read-only page has nothing to open; with two filled fields it has
    // values to look at, so that button stays enabled.
    EXPECT_FALSE(form->page(u"empty"_s)->placeholderButton()->isEnabled());
    EXPECT_TRUE(form->page(u"filled"_s)->placeholderButton()->isEnabled());
    // Showing optional fields changes the view and not the data, so the toggle still works on a
    // read-only page.
    QTest::mouseClick(form->page(u"some"_s)->toggle(), Qt::LeftButton);
    EXPECT_TRUE(controller.showsOptional(u"some"_s));
    form->forward();
    EXPECT_EQ(controller.current(), u"empty"_s);
    // The filled count joins the toggle and the placeholder.
    EXPECT_EQ(form->page(u"filled"_s)->toggle()->isVisibleTo(form->page(u"filled"_s)), false);
    // Revealing the stage and hiding it again has to end at the placeholder, even with two fields
    // filled.
    controller.setOptional(u"filled"_s, true);
    controller.setOptional(u"filled"_s, false);
    EXPECT_TRUE(form->page(u"filled"_s)->placeholderShown());
}

TEST_F(StagedFormTest, StepTilesAndProgressShowEachStatus)
{
    QList<FormStage> list = stages({u"cur"_s, u"bad"_s, u"bad2"_s, u"todo"_s, u"opt"_s, u"ok"_s});
    // Stage 1 has a summary and a count of 2, so its subtitle joins "Nile Co" and "2 fields", each
    // inside isolate marks that keep its text direction to itself. Stage 2 has a count of 1 and no
    // summary, so it gets the whole sentence, in the singular.
    list[1].status = StageStatus::problem;
    list[1].problemCount = 2;
    list[1].summary = u"Nile Co"_s;
    list[2].status = StageStatus::problem;
    list[2].problemCount = 1;
    list[3].summary = u"3 lines"_s;
    // Done, but wholly optional with no filled fields: the tile keeps the pending-optional marker
    // although its tooltip says "Complete". Stage 5 has the same status without being optional and
    // gets the done marker.
    list[4].status = StageStatus::done;
    list[4].optional = StageOptional::all;
    list[5].status = StageStatus::done;
    make(900, list);
    using M = StepTile::Marker;
    struct Case { M marker; QString subtitle; QString tip; };
    const Case cases[] = {
        {M::current, {}, u"Title cur"_s},
        {M::problem, u"\u2068Nile Co\u2069 · \u20682 fields\u2069"_s, u"Title bad · Needs attention"_s},
        {M::problem, u"1 field needs attention"_s, u"Title bad2 · Needs attention"_s},
        {M::pending, u"3 lines"_s, u"Title todo"_s},
        {M::pendingOptional, {}, u"Title opt · Complete"_s},
        {M::done, {}, u"Title ok · Complete"_s},
    };
    const auto tiles = form->stepList()->tiles();
    // The loop indexes tiles and cases together, so a wrong count has to stop the test here.
    ASSERT_EQ(tiles.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tiles[i]->marker(), cases[i].marker) << i;
        EXPECT_EQ(tiles[i]->subtitle(), cases[i].subtitle) << i;
        EXPECT_EQ(tiles[i]->toolTip(), cases[i].tip) << i;
    }
    EXPECT_EQ(tiles[1]->accessibleName(), u"Step 2 of 6: Title bad, Needs attention, \u2068Nile Co\u2069 · \u20682 fields\u2069"_s);

    // Below 840 px the progress bar takes the place of the step list.
    resizeForm(700);
    const J8Tokens &t = J8Tokens::light();
    // One colour per stage, in order: current, problem, problem, pending, optional, done. As with
    // its marker, the done but optional stage looks like a pending one.
    EXPECT_EQ(form->stepProgress()->segmentColors(),
              (QList<QColor>{t.primary, argb(0xFFE5534B), argb(0xFFE5534B), t.surfaceSunken, t.surfaceSunken, argb(0xFF2BD4A4)}));
    EXPECT_EQ(form->stepProgress()->lineText(), u"Step 1 of 6 · Title cur"_s);
}

TEST_F(StagedFormTest, AllStepsSheetJumpsWithoutTheAdvanceCallback)
{
    // In the bar layout the form's own step list is hidden, so a tap on the progress bar opens the
    // list in a sheet.
    make(700, stages({u"a"_s, u"b"_s, u"c"_s}), 700);
    QTest::mouseClick(form->stepProgress(), Qt::LeftButton);
    // A QPointer, because the sheet may be deleted once it closes. The last check accepts either a
    // deleted or a hidden sheet.
    QPointer<BottomSheet> sheet = window.findChild<BottomSheet *>();
    ASSERT_NE(sheet, nullptr);
    // Searched from the sheet, since the form has a StepList of its own that a search from the
    // window could find first.
    auto *list = sheet->findChild<StepList *>();
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->tiles().at(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(controller.current(), u"c"_s);
    EXPECT_TRUE(advanced.isEmpty());
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

TEST_F(StagedFormTest, FooterBackNamesThePreviousStageOnlyInsideTheCard)
{
    make(900, stages({u"a"_s, u"b"_s}));
    auto *footer = qobject_cast<StageFooter *>(form->footer());
    // The first stage has nothing to go back to, and further down the last one has no next button.
    EXPECT_FALSE(footer->backButton()->isVisibleTo(footer));
    EXPECT_EQ(footer->nextButton()->text(), u"Next: Title b"_s);
    EXPECT_EQ(footer->nextButton()->toolTip(), u"Next (Ctrl+PageDown)"_s);
    QTest::mouseClick(footer->nextButton(), Qt::LeftButton);
    settle();
    // The footer button takes the same route as Ctrl+PageDown and reports the stage being left.
    EXPECT_EQ(advanced, QStringList{u"a"_s});
    EXPECT_FALSE(footer->nextButton()->isVisibleTo(footer));
    EXPECT_EQ(footer->backButton()->text(), u"Title a"_s);
    // 700 is below the list layout's limit, so the footer leaves the card and its button no longer
    // names the previous stage.
    resizeForm(700);
    EXPECT_EQ(footer->backButton()->text(), u"Back"_s);
    EXPECT_EQ(footer->backButton()->toolTip(), u"Back (Ctrl+PageUp)"_s);
}

TEST_F(StagedFormTest, CompactWindowsGetAnIconBackButtonAndAFullWidthToggle)
{
    // Form and window are both 500 px wide here. A 700 px form in a 1400 px window also has the
    // bar layout, yet keeps the text "Back" on its button.
    make(500, {stage(u"a"_s, StageOptional::some), stage(u"b"_s)}, 500);
    OptionalFieldsToggle *toggle = form->page(u"a"_s)->toggle();
    EXPECT_GT(toggle->width(), 400);
    EXPECT_GE(toggle->height(), 48);
    form->forward();
    settle();
    auto *footer = qobject_cast<StageFooter *>(form->footer());
    EXPECT_TRUE(footer->backButton()->text().isEmpty());
    EXPECT_FALSE(footer->nav().inCard);
}

class ChecksCardTest : public ::testing::Test
{
protected:
    void SetUp() override { test::applyLook(test::Look{false, false}, nullptr); }
    void TearDown() override { test::applyLook(test::Look{}, nullptr); }
};

// Errors come first, then warnings; the last member tells them apart. The empty third member is
// the tap action, which a test can fill in later.
QList<StageProblem> problems(int errors, int warnings)
{
    QList<StageProblem> list;
    for (int i = 0; i < errors; ++i)
        list.append({u"Receiver"_s, u"Name is required"_s, {}, true});
    for (int i = 0; i < warnings; ++i)
        list.append({u"Lines"_s, u"No item code"_s, {}, false});
    return list;
}

TEST_F(ChecksCardTest, TitleBadgeAndToneFollowTheErrorsAndReveal)
{
    const J8Tokens &t = J8Tokens::light();
    struct Case { const char *name; int errors, warnings; bool revealed; QString badge, title; bool validate, ready; QColor fill; };
    // The badge counts errors only: one error and one warning give "1", and warnings alone still
    // give the tick. Warnings do remove the ready sentence. The validate button shows only while
    // there are errors that haven't been revealed; revealing them changes the title and turns the
    // fill to the danger colour.
    const Case cases[] = {
        {"only warnings", 0, 2, false, u"✓"_s, u"Ready to submit"_s, false, false, t.successSoft},
        {"nothing", 0, 0, false, u"✓"_s, u"Ready to submit"_s, false, true, t.successSoft},
        {"three errors", 3, 0, false, u"3"_s, u"To complete"_s, true, false, t.surfaceSunken},
        {"three revealed", 3, 0, true, u"3"_s, u"Problems to fix"_s, false, false, t.dangerSoft},
        {"one revealed", 1, 1, true, u"1"_s, u"Problem to fix"_s, false, false, t.dangerSoft},
    };
    for (const Case &c : cases) {
        ChecksCard card(4, Tx(u"Ready to submit", u"جاهز للإرسال"));
        card.setOnValidate([] {});
        card.setProblems(problems(c.errors, c.warnings), c.revealed);
        EXPECT_EQ(card.badgeText(), c.badge) << c.name;
        EXPECT_EQ(card.title(), c.title) << c.name;
        EXPECT_EQ(card.validateButton()->isVisibleTo(&card), c.validate) << c.name;
        EXPECT_EQ(card.readySentenceShown(), c.ready) << c.name;
        EXPECT_EQ(card.tone().first, c.fill) << c.name;
        for (ProblemRow *row : card.rows()) {
            // problems() puts "Lines" only on warnings, so the row's text tells the kind. Warning
            // rows keep one tone, while error rows stay neutral until the problems are revealed.
            const QColor expected = row->text().startsWith(u"Lines"_s) ? t.warningSoft : c.revealed ? t.dangerSoft : t.surfaceAlt;
            EXPECT_EQ(row->tone().first, expected) << c.name;
        }
    }
}

TEST_F(ChecksCardTest, ListsTheFirstProblemsAndCountsTheRest)
{
    // The 4 is the row limit: of the six problems below, four get a row and two are only counted.
    ChecksCard card(4, Tx(u"Ready", u"جاهز"));
    int taps = 0;
    QList<StageProblem> list = problems(4, 2);
    list[0].onTap = [&taps] { ++taps; };
    card.setProblems(list, true);
    card.resize(300, 400);
    card.show();
    ASSERT_EQ(card.rows().size(), 4);
    EXPECT_EQ(card.moreText(), u"+2"_s);
    int more = 0;
    // Without a handler the rest is plain text, "+2". Setting one must change it to "2 more" at
    // once, without another setProblems().
    card.setOnMore([&more] { ++more; });
    EXPECT_EQ(card.moreText(), u"2 more"_s);
    QTest::mouseClick(card.moreButton(), Qt::LeftButton);
    QTest::mouseClick(card.rows().at(0), Qt::LeftButton);
    EXPECT_EQ(more, 1);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(card.rows().at(0)->text(), u"Receiver: Name is required"_s);
    card.setFootnote(u"Rules from ETA"_s);
    // A new list replaces the old one. One problem fits within four rows, so the text for the rest
    // has to go.
    card.setProblems(problems(1, 0), false);
    EXPECT_TRUE(card.moreText().isEmpty());
}

TEST(StagedFormScreens, Screenshots)
{
    // Two levels: gallery() returns a factory, and each run of the factory builds a new widget
    // tree. Controller, card and form all end up below root, so the caller needs to keep only the
    // returned pointer.
    const auto gallery = [] {
        return [] {
            auto root = std::make_unique<QWidget>();
            auto *layout = new QHBoxLayout(root.get());
            layout->setContentsMargins(0, 0, 0, 0);
            auto *controller = new StagedFormController(root.get());
            auto *card = new ChecksCard(4, Tx(u"Ready to submit", u"جاهز للإرسال"));
            card->setOnValidate([] {});
            card->setProblems({{QStringLiteral("Receiver · الاسم"), QStringLiteral("Name is required · الاسم مطلوب"), {}, true},
                               {QStringLiteral("Lines"), QStringLiteral("No item code"), {}, false}},
                              false);
            auto *form = new StagedForm(controller, {}, card);
            QList<FormStage> list = stages({QStringLiteral("document"), QStringLiteral("issuer"), QStringLiteral("receiver"),
                                            QStringLiteral("lines"), QStringLiteral("extras")});
            list[0].status = StageStatus::done;
            list[0].summary = QStringLiteral("INV-001");
            list[1].status = StageStatus::problem;
            list[1].problemCount = 2;
            list[2].optional = StageOptional::some;
            list[2].optionalFilled = 1;
            list[2].description = QStringLiteral("Who buys · من يشتري");
            list[4].optional = StageOptional::all;
            form->setStages(list);
            // Has to follow setStages(), because the controller ignores an id it doesn't know.
            controller->goTo(QStringLiteral("receiver"));
            // Ends the slide that goTo() started, so that the picture shows the page at rest.
            form->transition().setCurrentTime(220);
            layout->addWidget(form);
            return root;
        };
    };
    // The form fills the whole width, so 1200 gives the list layout without the aside and 420
    // gives the bar.
    test::saveScreenshots(QStringLiteral("staged-form-wide"), {1200, 640}, gallery());
    test::saveScreenshots(QStringLiteral("staged-form-bar"), {420, 640}, gallery());
}

} // namespace
} // namespace ravlo
