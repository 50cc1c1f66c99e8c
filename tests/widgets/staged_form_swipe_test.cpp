#include "presentation/widgets/staged_form.h"
#include "screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

FormStage fieldStage(const QString &id)
{
    FormStage s;
    s.id = id;
    s.title = id;
    s.builder = [id] {
        auto *w = new QWidget;
        auto *layout = new QVBoxLayout(w);
        auto *edit = new QLineEdit(w);
        edit->setObjectName(id);
        layout->addWidget(edit);
        auto *button = new QPushButton(u"Tap"_s, w);
        button->setObjectName(id + u"Button"_s);
        layout->addWidget(button);
        layout->addStretch(1);
        return w;
    };
    return s;
}

// A three-stage form filling a window 400 px wide (compact unless told otherwise), swiped with a
// touch screen on a clock the test moves.
class StagedFormSwipeTest : public ::testing::Test
{
protected:
    void make(bool arabic = false, int width = 400)
    {
        test::applyLook(test::Look{arabic, false}, &window);
        form = new StagedForm(&controller, {}, nullptr, [this](const QString &id) { advanced.append(id); });
        form->setStages({fieldStage(u"a"_s), fieldStage(u"b"_s), fieldStage(u"c"_s)});
        form->setSwipeClock([this] { return now; });
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(form);
        window.resize(width, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::scaled(5000)));
        finishTransition();
    }
    void TearDown() override { test::applyLook(test::Look{}, nullptr); }

    void finishTransition()
    {
        QApplication::processEvents();
        form->transition().setCurrentTime(form->transition().duration());
    }

    QWidget *area() const { return form->pageArea(); }
    QPoint start() const { return QPoint(area()->width() / 2, 200); }

    // A finger put down at `from`, moved first by a 20 px recognising step in the direction of
    // dx, then by the rest in `steps` moves over `ms`, and lifted. Stops before lifting when
    // `lift` is false.
    void drag(int dx, int ms, int steps = 5, QPoint from = {}, bool lift = true, int dy = 0)
    {
        QPoint at = from.isNull() ? start() : from;
        QTest::touchEvent(&window, device).press(0, area()->mapTo(&window, at), &window);
        const int sign = dx < 0 ? -1 : 1;
        now += 10;
        at += QPoint(20 * sign, dy);
        QTest::touchEvent(&window, device).move(0, area()->mapTo(&window, at), &window);
        const int rest = dx - 20 * sign;
        for (int i = 1; i <= steps; ++i) {
            now += ms / steps;
            QTest::touchEvent(&window, device).move(0, area()->mapTo(&window, at + QPoint(rest * i / steps, 0)), &window);
        }
        last = at + QPoint(rest, 0);
        if (lift)
            release();
    }
    void release()
    {
        QTest::touchEvent(&window, device).release(0, area()->mapTo(&window, last), &window);
        QApplication::processEvents();
    }

    static inline QPointingDevice *device = QTest::createTouchDevice();
    QWidget window;
    StagedFormController controller;
    StagedForm *form = nullptr;
    QStringList advanced;
    qint64 now = 1000;
    QPoint last;
};

TEST_F(StagedFormSwipeTest, ReleasePastAQuarterOrAFlingMoves)
{
    // English: towards the next stage is right to left. Widths of a 400 px form: a quarter is 100.
    struct Case { const char *name; int dx; int ms; bool moves; };
    const Case cases[] = {
        {"30 % slowly", -140, 1000, true},
        {"20 % slowly", -100, 1000, false},
        {"20 % flung", -100, 50, true},
    };
    make();
    for (const Case &c : cases) {
        controller.goTo(u"a"_s);
        finishTransition();
        advanced.clear();
        drag(c.dx, c.ms);
        EXPECT_EQ(controller.current(), c.moves ? u"b"_s : u"a"_s) << c.name;
        EXPECT_EQ(advanced, c.moves ? QStringList{u"a"_s} : QStringList{}) << c.name;
        if (c.moves) {
            EXPECT_DOUBLE_EQ(form->slideAmount(), 0.3) << c.name;
            EXPECT_EQ(form->dragOffset(), 0) << c.name;
        }
        // A settle back ends.
        EXPECT_TRUE(test::waitUntil([&] { return form->dragOffset() == 0; }, 2000)) << c.name;
    }
    // A fast fling against the dragged direction: 90 px forward, the last move quickly back.
    controller.goTo(u"a"_s);
    finishTransition();
    drag(-140, 1000, 5, {}, false);
    now += 10;
    last += QPoint(50, 0);
    QTest::touchEvent(&window, device).move(0, area()->mapTo(&window, last), &window);
    release();
    EXPECT_EQ(controller.current(), u"a"_s);
    // A button after a swipe slides from 5 % again.
    form->forward();
    EXPECT_DOUBLE_EQ(form->slideAmount(), 0.05);
}

TEST_F(StagedFormSwipeTest, ForwardIsLeftToRightInArabic)
{
    make(true);
    drag(140, 1000);
    EXPECT_EQ(controller.current(), u"b"_s);
    finishTransition();
    drag(-140, 1000);
    EXPECT_EQ(controller.current(), u"a"_s);
    EXPECT_EQ(advanced, QStringList{u"a"_s}); // backward moves never advance
}

TEST_F(StagedFormSwipeTest, OnTheLastStageTheDragResistsAndSettlesBack)
{
    make();
    controller.goTo(u"c"_s);
    finishTransition();
    drag(-100, 1000, 4, {}, false);
    EXPECT_DOUBLE_EQ(form->dragOffset(), -20); // a quarter of the 80 px after recognition
    release();
    EXPECT_EQ(controller.current(), u"c"_s);
    EXPECT_TRUE(test::waitUntil([&] { return form->dragOffset() == 0; }, 2000));
}

TEST_F(StagedFormSwipeTest, VerticalDragsMiceFocusedFieldsAndWideWindowsNeverSwipe)
{
    make();
    // Mostly vertical at the 18 px mark: dropped until the finger is lifted.
    drag(-20, 1000, 5, {}, false, 40);
    now += 10;
    last += QPoint(-200, 0);
    QTest::touchEvent(&window, device).move(0, area()->mapTo(&window, last), &window);
    EXPECT_EQ(form->dragOffset(), 0);
    release();
    EXPECT_EQ(controller.current(), u"a"_s);

    // The mouse never swipes.
    QTest::mousePress(area(), Qt::LeftButton, {}, start());
    QTest::mouseMove(area(), start() - QPoint(200, 0));
    QTest::mouseRelease(area(), Qt::LeftButton, {}, start() - QPoint(200, 0));
    EXPECT_EQ(controller.current(), u"a"_s);

    // A touch inside the focused text field selects text instead.
    auto *field = form->findChild<QLineEdit *>(u"a"_s);
    field->setFocus();
    drag(-200, 1000, 5, field->mapTo(area(), field->rect().center()));
    EXPECT_EQ(controller.current(), u"a"_s);
    EXPECT_TRUE(advanced.isEmpty());
}

// The form only watches the finger: a tap reaches the control under it, in compact and wide
// windows, and a swipe that starts on a control moves the stage without clicking it.
TEST_F(StagedFormSwipeTest, TapsReachControlsAndASwipeOverOneDoesNotClickIt)
{
    make();
    int clicks = 0;
    const auto tap = [&](const QString &stage) {
        auto *button = form->findChild<QPushButton *>(stage + u"Button"_s);
        const QPoint at = area()->mapTo(&window, button->mapTo(area(), button->rect().center()));
        QTest::touchEvent(&window, device).press(0, at, &window);
        QTest::touchEvent(&window, device).release(0, at, &window);
        QApplication::processEvents();
    };
    const auto count = [&](const QString &stage) {
        QObject::connect(form->findChild<QPushButton *>(stage + u"Button"_s), &QPushButton::clicked, form, [&] { ++clicks; });
    };
    count(u"a"_s);
    tap(u"a"_s);
    EXPECT_EQ(clicks, 1);
    auto *button = form->findChild<QPushButton *>(u"aButton"_s);
    drag(-200, 1000, 5, button->mapTo(area(), button->rect().center()));
    EXPECT_EQ(controller.current(), u"b"_s);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isDown());
    finishTransition();
    count(u"b"_s);
    window.resize(800, 700);
    QApplication::processEvents();
    tap(u"b"_s);
    EXPECT_EQ(clicks, 2);
}

// A horizontal scroll inside the page ends a swipe as a cancel does: the page settles back and
// lifting the finger moves nothing. A vertical one leaves the swipe alone.
TEST_F(StagedFormSwipeTest, AHorizontalScrollInsideThePageEndsTheSwipe)
{
    make();
    const auto scroll = [this](QPoint angle) {
        const QPointF at = area()->mapTo(&window, last);
        QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.windowHandle(), &wheel);
    };
    drag(-120, 1000, 5, {}, false);
    const qreal dragged = form->dragOffset();
    ASSERT_LT(dragged, 0);
    scroll(QPoint(0, -120));
    EXPECT_EQ(form->dragOffset(), dragged);
    scroll(QPoint(-120, 0));
    ASSERT_TRUE(test::waitUntil([this] { return form->dragOffset() == 0; }, 2000));
    release();
    EXPECT_EQ(controller.current(), u"a"_s);
}

TEST_F(StagedFormSwipeTest, WideWindowsDoNotSwipe)
{
    make(false, 800);
    drag(-400, 1000);
    EXPECT_EQ(controller.current(), u"a"_s);
}

} // namespace
} // namespace ravlo
