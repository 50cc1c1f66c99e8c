/*
 * Checks how a two-pane view divides its width between list and detail, by building it at a fixed
 * size, moving the handle with mouse and key events and reading the geometry back. The language
 * and the remembered widths outlive a single view, so make() clears the widths and sets the
 * language before building, and TearDown() restores the default look. In the expected numbers the
 * handle takes 9 pixels and the detail asks for at least 360.
 */
#include "presentation/layout/master_detail.h"
#include "screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// A master-detail of the given width in Arabic or English, with nothing remembered before.
class MasterDetailTest : public ::testing::Test
{
protected:
    void make(int width, int minList, int listWidth, bool arabic = false)
    {
        MasterDetail::forgetAllWidths();
        test::applyLook(test::Look{arabic, false}, nullptr);
        list = new QLabel(QStringLiteral("list"));
        view = std::make_unique<MasterDetail>(list, new QLabel(QStringLiteral("Select an item")),
                                              MasterDetail::Options{QStringLiteral("k"), listWidth, minList, 360});
        view->resize(width, 400);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override { test::applyLook(test::Look{}, nullptr); }

    // A drag of the handle by dx pixels on the screen.
    void drag(int dx)
    {
        ResizeHandle *h = view->handle();
        const QPointF start(4, 10);
        QMouseEvent press(QEvent::MouseButtonPress, start, h->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h, &press);
        const QPointF to = start + QPointF(dx, 0);
        // A move names no changed button but reports the left one as held. The global position
        // shifts by dx too, for a handle that itself slides during the drag.
        QMouseEvent move(QEvent::MouseMove, to, h->mapToGlobal(start) + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, h->mapToGlobal(start) + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(h, &release);
    }

    QLabel *list = nullptr;
    std::unique_ptr<MasterDetail> view;
};

// From 400, a drag of 300 would give 700 but stops at 900 - 360 = 540, and -1000 stops at the
// list's 280. A double click returns to the 400 of the options and forgets the stored width.
TEST_F(MasterDetailTest, DragsAreLimitedByTheDetailsMinimum)
{
    make(900, 280, 400);
    EXPECT_EQ(list->width(), 400);
    drag(300);
    EXPECT_EQ(list->width(), 540);
    drag(-1000);
    EXPECT_EQ(list->width(), 280);
    EXPECT_EQ(MasterDetail::rememberedWidth(QStringLiteral("k")), 280);
    QTest::mouseDClick(view->handle(), Qt::LeftButton);
    EXPECT_EQ(list->width(), 400);
    EXPECT_FALSE(MasterDetail::rememberedWidth(QStringLiteral("k")).has_value());
}

// Both minimums cannot fit: 620 - 360 leaves 260, less than the list's 360. The list keeps its
// minimum and the detail gets 620 - 360 - 9 = 251.
TEST_F(MasterDetailTest, NarrowDetailKeepsTheListMinimum)
{
    make(620, 360, 400);
    EXPECT_EQ(list->width(), 360);
    EXPECT_EQ(view->placeholder()->width(), 251);
}

// At 599 a single pane has the whole width, and setShowDetail() swaps the list for the detail.
TEST_F(MasterDetailTest, OnePaneBelowSixHundredPixels)
{
    make(599, 280, 400);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(view->placeholder()->isVisible());
    auto *detail = new QLabel(QStringLiteral("detail"));
    view->setDetailPane(detail);
    view->setShowDetail(true);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(detail->width(), 599);
}

TEST_F(MasterDetailTest, RememberedAcrossViewsOfTheSameKey)
{
    make(900, 280, 400);
    drag(50);
    // Its own options say 400, but the shared key brings back the stored 400 + 50.
    MasterDetail again(new QLabel, new QLabel, {QStringLiteral("k"), 400, 280, 360});
    again.resize(900, 400);
    EXPECT_EQ(again.currentListWidth(), 450);
}

// An arrow key moves the handle 24 pixels the way it points, so in Arabic, with the list on the
// right, Left widens it to 424 and Right narrows it to 376.
TEST_F(MasterDetailTest, ArabicMirrorsDragsAndArrowKeys)
{
    struct Case { bool arabic; Qt::Key key; int listWidth; };
    const Case cases[] = {{false, Qt::Key_Right, 424}, {false, Qt::Key_Left, 376}, {true, Qt::Key_Left, 424}, {true, Qt::Key_Right, 376}};
    for (const auto &c : cases) {
        make(900, 280, 400, c.arabic);
        view->handle()->setFocus();
        QTest::keyClick(view->handle(), c.key);
        EXPECT_EQ(list->width(), c.listWidth) << c.arabic << " " << c.key;
        QTest::keyRelease(view->handle(), c.key); // releases move nothing
        EXPECT_EQ(list->width(), c.listWidth);
    }
    make(900, 280, 400, true);
    EXPECT_EQ(list->x(), 500); // the list stands on the right
    drag(-100);                // towards the end edge in Arabic
    EXPECT_EQ(list->width(), 500);
}

// A language switch moves the panes to the other side at once, with no resize to set it off.
TEST_F(MasterDetailTest, ALanguageSwitchMovesThePanesWithoutAResize)
{
    make(900, 280, 400, false);
    QWidget *placeholder = view->placeholder();
    struct Case { bool arabic; int listX, placeholderX; };
    // In Arabic the list stands at 900 - 400 = 500 and the handle at 500 - 9 = 491; in English the
    // placeholder follows both at 400 + 9 = 409.
    for (const Case c : {Case{true, 500, 0}, Case{false, 0, 409}, Case{true, 500, 0}}) {
        test::applyLook(test::Look{c.arabic, false}, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(view->size(), QSize(900, 400));
        EXPECT_EQ(list->x(), c.listX) << c.arabic;
        EXPECT_EQ(list->width(), 400) << c.arabic;
        EXPECT_EQ(placeholder->x(), c.placeholderX) << c.arabic;
        EXPECT_EQ(view->handle()->x(), c.arabic ? 491 : 400) << c.arabic;
    }
}

} // namespace
} // namespace ravlo
