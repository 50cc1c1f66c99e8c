/*
 * Compares text drawn through ShapedTexts with the same text drawn by QPainter::drawText, pixel
 * for pixel, and checks a ShapedText's width against the font metrics. Each row of kCases runs in
 * both layout directions and in the three fonts of fonts(). drawn() gives both sides an equal
 * image and painter, so that a difference comes from the draw call it is handed.
 */
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/shaped_text.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

struct ShapedCase
{
    const char *name;
    QString text;
    // An index, since kCases is built before main, when there is no application object yet for a
    // QFont to rely on.
    int font; // into fonts() below
    QRect rect;
    int flags;
};

void PrintTo(const ShapedCase &c, std::ostream *os)
{
    *os << c.name;
}

// The cases depend on this order: index 0 puts the Latin family first, 1 the Arabic one, and 2
// holds the icon font.
QList<QFont> fonts()
{
    const QStringList latinFirst{AppFonts::poppins(), AppFonts::sansArabic()};
    const QStringList arabicFirst{AppFonts::sansArabic(), AppFonts::poppins()};
    return {AppFonts::make(latinFirst, 14, 600), AppFonts::make(arabicFirst, 12.5), AppFonts::make({AppFonts::icons()}, 20)};
}

QImage drawn(Qt::LayoutDirection direction, const QFont &font, const std::function<void(QPainter &)> &draw)
{
    QImage image(320, 60, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill two equal drawings could still compare
    // unequal.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Sets which side AlignLeading and AlignTrailing mean: left and right here, mirrored when the
    // direction is right to left.
    painter.setLayoutDirection(direction);
    painter.setFont(font);
    painter.setPen(QColor(20, 30, 40));
    draw(painter);
    return image;
}

const ShapedCase kCases[] = {
    {"latin leading", u"INV-2041 · Buyer Co"_s, 0, QRect(10, 5, 280, 22), Qt::AlignVCenter | Qt::AlignLeading},
    {"arabic leading", u"شركة النور للتجارة والتوزيع"_s, 1, QRect(10, 5, 280, 20), Qt::AlignVCenter | Qt::AlignLeading},
    {"amount trailing", u"1,234,567.89 EGP"_s, 0, QRect(100, 8, 150, 22), Qt::AlignVCenter | Qt::AlignTrailing},
    {"arabic amount trailing", u"١٬٢٣٤٬٥٦٧٫٨٩ ج.م.\u200F"_s, 0, QRect(100, 8, 150, 22), Qt::AlignVCenter | Qt::AlignTrailing},
    {"mixed, elided", u"فاتورة INV-7 لـ Buyer Co…"_s, 1, QRect(4, 30, 200, 20), Qt::AlignVCenter | Qt::AlignLeading},
    {"wider than its rectangle", u"A title far wider than the rectangle it is drawn in"_s, 0, QRect(20, 10, 120, 22),
     Qt::AlignVCenter | Qt::AlignLeading},
    {"taller than its rectangle", u"Draft"_s, 0, QRect(20, 10, 100, 8), Qt::AlignVCenter | Qt::AlignTrailing},
    {"centred icon", QString(iconGlyph(IconSubject::moreHoriz)), 2, QRect(270, 0, 40, 60), Qt::AlignCenter},
    {"top and bottom", u"Ready"_s, 1, QRect(0, 0, 320, 60), Qt::AlignBottom | Qt::AlignRight},
    {"trailing spaces", u"Sent  "_s, 0, QRect(0, 0, 200, 30), Qt::AlignTop | Qt::AlignTrailing},
    {"two lines", u"First line\nsecond line"_s, 1, QRect(0, 0, 200, 60), Qt::AlignVCenter | Qt::AlignHCenter},
    {"empty", QString(), 0, QRect(0, 0, 200, 30), Qt::AlignCenter},
};

class ShapedTextDraws : public ::testing::TestWithParam<ShapedCase>
{
};

// A shaped text draws the pixels drawText draws for the same text, font, direction, rectangle and
// alignment, the first time and from the cache; one cache holds the text in each font and
// direction apart.
TEST_P(ShapedTextDraws, WhatDrawTextDraws)
{
    const ShapedCase &c = GetParam();
    // Made outside both loops, so the six pairs of direction and font share it; an entry confused
    // between two pairs would show as different pixels.
    ShapedTexts texts(64);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (int f = 0; f < fonts().size(); ++f) {
            // Takes the row's own font first and then the other two: a row with font 1 runs with
            // 1, 2 and 0.
            const QFont font = fonts().at(f == 0 ? c.font : (c.font + f) % int(fonts().size()));
            const auto look = [&] { return std::string(direction == Qt::RightToLeft ? "rtl" : "ltr") + " font " + std::to_string(f); };
            const QImage expected = drawn(direction, font, [&](QPainter &p) { p.drawText(c.rect, c.flags, c.text); });
            for (const char *pass : {"shaped", "cached"}) {
                const QImage shaped = drawn(direction, font, [&](QPainter &p) { texts.draw(&p, c.rect, c.flags, c.text); });
                EXPECT_TRUE(shaped == expected) << look() << " " << pass;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapedTextDraws, ::testing::ValuesIn(kCases),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "mixed, elided" becomes "mixed__elided". The
                             // names have to stay distinct after this.
                             std::string name = info.param.name;
                             for (char &ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

// The width a text is measured by is the advance of its glyphs, as the font's metrics give it.
TEST(ShapedText, WidthIsTheTextsAdvance)
{
    const QFont font = fonts().at(0);
    for (const QString &text : {u"INV-2041 · Buyer Co"_s, u"شركة النور"_s, u"1,234.50 EGP"_s}) {
        const ShapedText shaped(text, font, Qt::LeftToRight);
        // The two widths may be summed in a different order, and this comparison allows four units
        // in the last place.
        EXPECT_DOUBLE_EQ(shaped.width(), QFontMetricsF(font).horizontalAdvance(text)) << text.toStdString();
    }
}

} // namespace
} // namespace ravlo::test
