#include "presentation/theme/app_theme.h"
#include "presentation/widgets/card_shadow.h"
#include "presentation/widgets/display_components.h"
#include "screenshots.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// A card's outline as the cards paint it: a rounded, outlined panel.
class Outline final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const J8Tokens &t = J8Tokens::light();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// The canvas around one outline of `size`, its shadow cast by Qt's drop-shadow effect or by a
// CardShadow.
QImage canvasWith(QSize size, bool effect)
{
    const J8Tokens &t = J8Tokens::light();
    QWidget canvas;
    canvas.setAutoFillBackground(true);
    QPalette palette = canvas.palette();
    palette.setColor(QPalette::Window, t.canvas);
    canvas.setPalette(palette);
    canvas.resize(size + QSize(60, 60));
    auto *outline = new Outline(&canvas);
    outline->setGeometry(QRect(QPoint(30, 30), size));
    const ShadowLayer &layer = t.shadowSmall.last();
    if (effect) {
        auto *shadow = new QGraphicsDropShadowEffect(outline);
        shadow->setColor(layer.color);
        shadow->setOffset(layer.offset);
        shadow->setBlurRadius(layer.blur);
        outline->setGraphicsEffect(shadow);
    } else {
        new CardShadow(outline, layer, 16);
    }
    canvas.show();
    QApplication::processEvents();
    return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of a channel between two pictures, over the pixels `within` or outside it.
int largestDifference(const QImage &a, const QImage &b, const QRect &area, bool within)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (area.contains(x, y) != within)
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return most;
}

// Short and long sides, odd and even (the blur works on pixel pairs), one much longer than the
// picture that is stretched.
TEST(CardShadowTest, LooksAsTheDropShadowEffectDrewIt)
{
    for (const QSize size : {QSize(40, 30), QSize(131, 57), QSize(300, 200), QSize(301, 151), QSize(640, 1601)}) {
        const QImage drawn = canvasWith(size, false);
        const QImage effect = canvasWith(size, true);
        ASSERT_EQ(drawn.size(), effect.size());
        // The effect does cast something beside the card, below it most.
        const QColor canvas = J8Tokens::light().canvas;
        EXPECT_NE(effect.pixelColor(30 + size.width() / 2, 30 + size.height() + 2), canvas) << size.width();
        // The shadow is the same to the pixel. The card itself differs by a step or two of a channel
        // on its rounded outline, which the effect blended through a picture of its own.
        const QRect card(QPoint(30, 30), size);
        EXPECT_EQ(largestDifference(drawn, effect, card, false), 0) << size.width() << "x" << size.height();
        EXPECT_LE(largestDifference(drawn, effect, card, true), 2) << size.width() << "x" << size.height();
    }
}

// A light card and what it holds, in a window that can be switched to dark.
class CardShadowFollowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::applyLook(test::Look{}, &window);
        window.resize(800, 600);
        card = new SectionCard(QStringLiteral("Title"), std::nullopt, nullptr, new QLabel(QStringLiteral("child")));
        card->setParent(&window);
        card->setGeometry(40, 50, 300, 120);
        window.show();
        card->show();
        QApplication::processEvents();
    }
    void TearDown() override { test::applyLook(test::Look{}, nullptr); }

    // The shadows `parent` holds, each with the card it follows in the same parent.
    static QList<CardShadow *> shadowsIn(const QWidget *parent)
    {
        return parent->findChildren<CardShadow *>(Qt::FindDirectChildrenOnly);
    }

    QWidget window;
    SectionCard *card = nullptr;
};

TEST_F(CardShadowFollowTest, FollowsItsCardsPlaceSizeVisibilityStackingAndParent)
{
    ASSERT_EQ(shadowsIn(&window).size(), 1);
    CardShadow *shadow = shadowsIn(&window).first();
    const QMargins reach = shadow->reach();
    EXPECT_EQ(reach, QMargins(8, 6, 8, 10));
    EXPECT_EQ(shadow->geometry(), card->geometry().marginsAdded(reach));
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));

    card->setGeometry(10, 20, 500, 333);
    EXPECT_EQ(shadow->geometry(), card->geometry().marginsAdded(reach));

    // Just behind its card, whatever is raised.
    auto *other = new QWidget(&window);
    other->show();
    card->raise();
    const QObjectList &siblings = window.children();
    EXPECT_EQ(siblings.indexOf(shadow) + 1, siblings.indexOf(card));

    card->hide();
    EXPECT_FALSE(shadow->isVisible());
    card->show();
    EXPECT_TRUE(shadow->isVisible());

    QWidget elsewhere(&window);
    elsewhere.setGeometry(0, 0, 600, 600);
    elsewhere.show();
    card->setParent(&elsewhere);
    card->show();
    EXPECT_TRUE(shadowsIn(&window).isEmpty());
    ASSERT_EQ(shadowsIn(&elsewhere).size(), 1);
    EXPECT_TRUE(shadowsIn(&elsewhere).first()->isVisible());
    EXPECT_EQ(shadowsIn(&elsewhere).first()->geometry(), card->geometry().marginsAdded(reach));

    delete card;
    EXPECT_TRUE(shadowsIn(&elsewhere).isEmpty());
}

// The shadow is there only where the card casts one: a light card, not a dark or unshadowed one,
// and never a window of its own.
TEST_F(CardShadowFollowTest, OnlyLightShadowedCardsCastOne)
{
    EXPECT_EQ(shadowsIn(&window).size(), 1);
    test::applyLook(test::Look{true, true}, &window);
    QApplication::processEvents();
    EXPECT_TRUE(shadowsIn(&window).isEmpty());
    test::applyLook(test::Look{false, false}, &window);
    QApplication::processEvents();
    EXPECT_EQ(shadowsIn(&window).size(), 1);
    card->setShadowed(false);
    EXPECT_TRUE(shadowsIn(&window).isEmpty());

    SectionCard alone(QStringLiteral("Alone"), std::nullopt, nullptr, new QLabel(QStringLiteral("child")));
    alone.resize(200, 100);
    alone.show();
    QApplication::processEvents();
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CardShadow *>(top), nullptr);
}

} // namespace
} // namespace ravlo
