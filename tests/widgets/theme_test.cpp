#include "look_check.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/letter_spacing.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/themed_tab_bar.h"
#include "screenshots.h"

#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

TEST(J8TokensTest, BuiltInSetsHoldTheTableColours)
{
    const auto &l = J8Tokens::light();
    const auto &d = J8Tokens::dark();
    struct Case { QColor actual; quint32 expected; };
    const Case cases[] = {
        {l.canvas, 0xFFF3F5F9}, {l.surface, 0xFFFFFFFF}, {l.ink, 0xFF13204A}, {l.primary, 0xFF13204A},
        {l.focusRing, 0x592BD4A4}, {l.sidebarSelected, 0xFF1D2C5C}, {l.neutralSoft, 0xFFEEF0F5}, {l.inverse, 0xFF13204A},
        {d.canvas, 0xFF0B1330}, {d.primary, 0xFF2BD4A4}, {d.accentSoft, 0x242BD4A4}, {d.infoSoft, 0x297A92F0},
        {d.dangerSoft, 0x24FF786E}, {d.neutralSoft, 0x1FB9C2DE}, {d.inverse, 0xFF1B2752}, {d.sidebar, 0xFF080F28},
        {StatusColors::light().onSuccess, 0xFFFFFFFF}, {StatusColors::dark().onSuccess, 0xFF0B1330},
        {StatusColors::dark().neutralContainer, 0x1FB9C2DE}, {StatusColors::light().onWarningContainer, 0xFF8F5200},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual.rgba(), c.expected) << std::hex << c.expected;
    ASSERT_EQ(l.shadowSmall.size(), 2);
    EXPECT_EQ(l.shadowSmall[1], (ShadowLayer{argb(0x0A13204A), {0, 2}, 8}));
    EXPECT_TRUE(d.shadowSmall.isEmpty());
    ASSERT_EQ(d.shadowLarge.size(), 1);
    EXPECT_EQ(d.shadowLarge[0].color.rgba(), 0x73000000u);
}

TEST(J8TokensTest, LerpTakesChannelMidpointsAndSwitchesShadowsAtHalfway)
{
    const auto &l = J8Tokens::light();
    const auto &d = J8Tokens::dark();
    const J8Tokens mid = l.lerp(d, 0.5);
    // canvas 0xF3F5F9 → 0x0B1330: (243+11)/2 = 127, (245+19)/2 = 132, (249+48)/2 = 148.5 → 149
    EXPECT_EQ(mid.canvas, QColor(127, 132, 149, 255));
    // accentSoft 0xFFE3F9F1 → 0x242BD4A4: alpha (255+36)/2 = 145.5 → 146
    EXPECT_EQ(mid.accentSoft.alpha(), 146);
    EXPECT_EQ(mid.shadowLarge, d.shadowLarge);
    EXPECT_EQ(mid.shadowSmall, d.shadowSmall);
    const J8Tokens before = l.lerp(d, 0.49);
    EXPECT_EQ(before.shadowSmall, l.shadowSmall);
    EXPECT_EQ(l.lerp(d, std::nan("")).shadowLarge, d.shadowLarge);
    EXPECT_EQ(l.lerp(d, 0), l);
    EXPECT_EQ(l.lerp(d, 1).canvas, d.canvas);
    EXPECT_EQ(StatusColors::light().lerp(StatusColors::dark(), 1), StatusColors::dark());
}

TEST(J8TokensTest, OfFallsBackToTheBuiltInSetByBrightness)
{
    QWidget plain;
    QPalette darkPalette;
    darkPalette.setColor(QPalette::Window, Qt::black);
    plain.setPalette(darkPalette);
    EXPECT_EQ(J8Tokens::of(&plain), J8Tokens::dark());
    EXPECT_EQ(StatusColors::of(&plain), StatusColors::dark());
    QPalette lightPalette;
    lightPalette.setColor(QPalette::Window, Qt::white);
    plain.setPalette(lightPalette);
    EXPECT_EQ(J8Tokens::of(&plain), J8Tokens::light());

    // A theme attached above wins, whatever the palette says.
    QWidget window;
    auto *child = new QWidget(&window);
    AppTheme::apply(AppTheme::dark(true), &window);
    EXPECT_EQ(J8Tokens::of(child), J8Tokens::dark());
    AppTheme::apply(AppTheme::light(true), &window);
    EXPECT_EQ(J8Tokens::of(child), J8Tokens::light());
}

TEST(AppThemeTest, HeadingsArePoppinsInEnglishOnly)
{
    struct Case { bool arabic; TextRole role; QString family; qreal spacing; };
    const Case cases[] = {
        {false, TextRole::headlineMedium, AppFonts::poppins(), -0.3},
        {false, TextRole::titleMedium, AppFonts::poppins(), 0},
        {false, TextRole::titleSmall, AppFonts::sansArabic(), 0},
        {false, TextRole::bodyMedium, AppFonts::sansArabic(), 0},
        {true, TextRole::headlineMedium, AppFonts::sansArabic(), 0},
        {true, TextRole::displayLarge, AppFonts::sansArabic(), 0},
    };
    for (const auto &c : cases) {
        const QFont font = AppTheme::light(c.arabic).font(c.role);
        EXPECT_EQ(QFontInfo(font).family(), c.family) << int(c.role) << c.arabic;
        EXPECT_NEAR(font.letterSpacing(), c.spacing, 1.0 / 64); // QFont keeps 26.6 fixed point
        EXPECT_EQ(font.families().last(), AppFonts::sansArabic());
    }
    EXPECT_EQ(QFontInfo(AppTheme::mono(13)).family(), AppFonts::mono());
    EXPECT_EQ(AppTheme::light(true, true).style(TextRole::bodyLarge).size, 15);
    EXPECT_EQ(AppTheme::light(true).style(TextRole::bodyLarge).size, 14);
}

TEST(AppThemeTest, ControlsAreFortyPixelsOnDesktopAndFortyEightInTouch)
{
    struct Case { bool touch; int height; };
    for (const Case c : {Case{false, 40}, Case{true, 48}}) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("Save"), &window);
        auto *filled = new QPushButton(QStringLiteral("Send"), &window);
        filled->setProperty("variant", QStringLiteral("filled"));
        auto *edit = new QLineEdit(&window);
        layout->addWidget(button);
        layout->addWidget(filled);
        layout->addWidget(edit);
        AppTheme::apply(AppTheme::light(false, c.touch), &window);
        window.resize(500, 300);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(button->height(), c.height);
        EXPECT_EQ(filled->height(), c.height);
        EXPECT_EQ(edit->height(), c.height);
    }
}

// Crossing the phone width restyles only what is on screen; what was hidden then (a page of a
// stack, a hidden control, one hidden across two changes) takes the density when shown, the same as
// what was on screen during the change.
TEST(AppThemeTest, WhatWasHiddenDuringADensityChangeTakesItWhenShown)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *shown = new QPushButton(QStringLiteral("Save"), &window);
    auto *hidden = new QLineEdit(&window);
    auto *pages = new QStackedWidget(&window);
    auto *first = new QPushButton(QStringLiteral("One"), pages);
    auto *page = new QWidget(pages);
    auto *onPage = new QPushButton(QStringLiteral("Two"), page);
    (new QVBoxLayout(page))->addWidget(onPage);
    pages->addWidget(first);
    pages->addWidget(page);
    for (QWidget *w : {static_cast<QWidget *>(shown), static_cast<QWidget *>(hidden), static_cast<QWidget *>(pages)})
        layout->addWidget(w);
    AppTheme::apply(AppTheme::light(false, false), &window);
    window.resize(500, 400);
    window.show();
    hidden->hide();
    QApplication::processEvents();

    struct Case { bool touch; int height; };
    for (const Case c : {Case{true, 48}, Case{false, 40}, Case{true, 48}}) {
        SCOPED_TRACE(c.touch);
        AppTheme::apply(AppTheme::light(false, c.touch), &window);
        QApplication::processEvents();
        EXPECT_EQ(shown->height(), c.height);
        hidden->show();
        pages->setCurrentWidget(page);
        QApplication::processEvents();
        EXPECT_EQ(hidden->height(), c.height);
        EXPECT_EQ(onPage->height(), c.height);
        // Hidden again for the next change.
        hidden->hide();
        pages->setCurrentWidget(first);
        QApplication::processEvents();
    }
    // Hidden across a change there and back: shown as it was.
    AppTheme::apply(AppTheme::light(false, false), &window);
    AppTheme::apply(AppTheme::light(false, true), &window);
    hidden->show();
    QApplication::processEvents();
    EXPECT_EQ(hidden->height(), 48);
}

TEST(IconsTest, GlyphsDrawInTheGivenColour)
{
    const QIcon icon = themedIcon(IconSubject::dashboardFilled, argb(0xFF2BD4A4));
    const QImage image = icon.pixmap(48, 48).toImage();
    int tinted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixelColor(x, y)).alpha() == 255 && image.pixelColor(x, y).rgb() == argb(0xFF2BD4A4).rgb())
                ++tinted;
    EXPECT_GT(tinted, 100); // the glyph rendered (not a missing-glyph box or nothing)
}

TEST(WindowSizeTest, ClassBounds)
{
    struct Case { qreal width; WindowSize::Class expected; };
    const Case cases[] = {{599.9, WindowSize::compact}, {600, WindowSize::medium}, {1024, WindowSize::medium},
                          {1024.1, WindowSize::expanded}, {0, WindowSize::compact}};
    for (const auto &c : cases)
        EXPECT_EQ(WindowSize::of(c.width), c.expected) << c.width;
}

TEST(WindowSizeTest, AdaptiveBuilderFollowsItsOwnWidth)
{
    QWidget window;
    window.resize(1400, 400);
    int builds = 0;
    auto *builder = new AdaptiveBuilder([&](WindowSize::Class) { ++builds; return new QWidget; }, &window);
    builder->resize(500, 100);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(builder->sizeClass(), WindowSize::compact); // its own width, not the window's
    builder->resize(550, 100);
    QApplication::processEvents();
    EXPECT_EQ(builds, 1);
    builder->resize(700, 100);
    QApplication::processEvents();
    EXPECT_EQ(builder->sizeClass(), WindowSize::medium);
    EXPECT_EQ(builds, 2);
}

// A field of fixed height for the grid.
QWidget *field(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(40);
    return w;
}

TEST(FormGridLayoutTest, ColumnsFollowTheWidth)
{
    struct Case { qreal width; int columns; qreal columnWidth; };
    const Case cases[] = {{495, 1, 495}, {496, 2, 240}, {1100, 4, 263}, {2000, 4, 488}};
    FormGridLayout grid;
    for (const auto &c : cases) {
        EXPECT_EQ(grid.columnCount(c.width), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(grid.columnWidth(c.width), c.columnWidth) << c.width;
    }
}

TEST(FormGridLayoutTest, SpansShareRowsOrTakeTheirOwn)
{
    QWidget host;
    auto *grid = new FormGridLayout(&host);
    grid->setMinColumnWidth(240);
    grid->addWidget(field(&host), FormGridLayout::Span::two);
    grid->addWidget(field(&host));
    grid->addWidget(field(&host));
    grid->addWidget(field(&host), FormGridLayout::Span::fullRow);
    grid->addWidget(field(&host));
    // 800 wide: 3 columns of 256; the span is 528 and shares its row with one field.
    auto r = grid->place(800);
    EXPECT_EQ(r[0], QRectF(0, 0, 528, 40));
    EXPECT_EQ(r[1], QRectF(544, 0, 256, 40));
    EXPECT_EQ(r[2], QRectF(0, 56, 256, 40));
    EXPECT_EQ(r[3], QRectF(0, 112, 800, 40)); // a new row, not beside the third field
    EXPECT_EQ(r[4], QRectF(0, 168, 256, 40)); // nothing left beside the full row
    EXPECT_EQ(grid->heightForWidth(800), 208);
    // One column: the span is as wide as the grid.
    r = grid->place(400);
    EXPECT_EQ(r[0].width(), 400);
}

TEST(FormGridLayoutTest, PlacesRightToLeftInArabic)
{
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto *grid = new FormGridLayout(&host);
    auto *first = field(&host);
    auto *second = field(&host);
    grid->addWidget(first);
    grid->addWidget(second);
    host.resize(496, 40);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(first->geometry(), QRect(256, 0, 240, 40));
    EXPECT_EQ(second->geometry(), QRect(0, 0, 240, 40));
}

// Each text the interface draws on each surface reads at WCAG AA in both themes: 4.5:1 for body
// text, 3:1 for icons. Translucent backgrounds are taken over the surface they lie on.
TEST(J8TokensTest, TextOnEverySurfaceMeetsAA)
{
    using M = QColor J8Tokens::*;
    struct Pair { const char *name; M ink; M background; double minimum; };
    const M surfaces[] = {&J8Tokens::canvas, &J8Tokens::surface, &J8Tokens::surfaceAlt, &J8Tokens::surfaceSunken};
    QList<Pair> pairs;
    // Main and secondary text, accent and tone text, on every surface; hints on all but the sunken one
    // (tags on it take the secondary ink).
    for (M surface : surfaces) {
        for (M ink : {&J8Tokens::ink, &J8Tokens::inkSoft, &J8Tokens::accentInk, &J8Tokens::dangerInk, &J8Tokens::successInk,
                      &J8Tokens::infoInk, &J8Tokens::warningInk, &J8Tokens::neutralInk})
            pairs.append({"text on a surface", ink, surface, 4.5});
        if (surface != &J8Tokens::surfaceSunken)
            pairs.append({"hint", &J8Tokens::inkMuted, surface, 4.5});
        pairs.append({"icon", &J8Tokens::inkSoft, surface, 3.0});
    }
    pairs.append({"filled button", &J8Tokens::onPrimary, &J8Tokens::primary, 4.5});
    pairs.append({"sidebar", &J8Tokens::sidebarInk, &J8Tokens::sidebar, 4.5});
    pairs.append({"sidebar selection", &J8Tokens::sidebarInk, &J8Tokens::sidebarSelected, 4.5});
    pairs.append({"success tone", &J8Tokens::successInk, &J8Tokens::successSoft, 4.5});
    pairs.append({"info tone", &J8Tokens::infoInk, &J8Tokens::infoSoft, 4.5});
    pairs.append({"warning tone", &J8Tokens::warningInk, &J8Tokens::warningSoft, 4.5});
    pairs.append({"danger tone", &J8Tokens::dangerInk, &J8Tokens::dangerSoft, 4.5});
    pairs.append({"neutral tone", &J8Tokens::neutralInk, &J8Tokens::neutralSoft, 4.5});
    pairs.append({"selected chip", &J8Tokens::ink, &J8Tokens::accentSoft, 4.5});
    for (const J8Tokens *t : {&J8Tokens::light(), &J8Tokens::dark()}) {
        for (const Pair &p : pairs) {
            const QColor background = test::over(t->*p.background, t->surface);
            EXPECT_GE(test::contrastRatio(test::over(t->*p.ink, background), background), p.minimum)
                << (t == &J8Tokens::light() ? "light " : "dark ") << p.name << " " << (t->*p.ink).name().toStdString()
                << " on " << background.name().toStdString();
        }
    }
    // Snack bars and tooltips: white text, the action in mint, on their own backgrounds.
    for (const AppTheme &theme : {AppTheme::light(true), AppTheme::dark(true)}) {
        EXPECT_GE(test::contrastRatio(Qt::white, theme.tokens.inverse), 4.5);
        EXPECT_GE(test::contrastRatio(argb(0xFF2BD4A4), theme.tokens.inverse), 4.5);
        EXPECT_GE(test::contrastRatio(Qt::white, theme.palette().color(QPalette::ToolTipBase)), 4.5);
    }
}

// A key cap on a filled button reads in both themes: it was the window's ink on the button's fill.
TEST(KeyHintTest, CapOnAFilledButtonReads)
{
    for (bool dark : {false, true}) {
        QWidget window;
        test::applyLook(test::Look{true, dark}, &window);
        auto *layout = new QVBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("Add"));
        button->setProperty("variant", QStringLiteral("filled"));
        layout->addWidget(button);
        auto *cap = new KeyHint(QStringLiteral("Enter"), true, button);
        window.resize(300, 80);
        window.show();
        QApplication::processEvents();
        cap->move(8, (button->height() - cap->sizeHint().height()) / 2);
        cap->resize(cap->sizeHint());
        const QImage image = window.grab().toImage();
        const QRect box = QRect(cap->mapTo(&window, QPoint(0, 0)), cap->size()).adjusted(2, 2, -2, -2);
        QHash<QRgb, int> counts;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb fill = 0;
        int most = -1;
        double drawn = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                fill = it.key();
            }
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            drawn = std::max(drawn, test::contrastRatio(QColor(it.key()), QColor(fill)));
        EXPECT_GE(drawn, 3.0) << (dark ? "dark" : "light");
    }
    test::applyLook(test::Look{}, nullptr);
}

// A field whose style sheet gives it its text colour still draws its hint in the muted ink (the
// style sheet alone would halve the text colour's opacity), in both themes and after a switch.
TEST(FieldHintTest, HintsAreDrawnInTheMutedInk)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Search documents"));
    layout->addWidget(field);
    window.show();
    for (bool dark : {false, true, false}) {
        test::applyLook(test::Look{true, dark}, &window);
        const J8Tokens &t = J8Tokens::of(&window);
        field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; }").arg(t.ink.name()));
        QApplication::processEvents();
        EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), t.inkMuted) << dark;
        EXPECT_GE(test::contrastRatio(t.inkMuted, t.surface), 4.5) << dark;
    }
    test::applyLook(test::Look{}, nullptr);
}

// Captions spaced apart in English are not in Arabic, whose letters would no longer join.
TEST(AppThemeTest, ArabicIsNeverLetterSpaced)
{
    EXPECT_EQ(latinSpacing(true, 3.2), 0);
    EXPECT_EQ(latinSpacing(false, 3.2), 3.2);
    const AppTheme theme = AppTheme::light(true);
    for (TextRole role : {TextRole::displayLarge, TextRole::headlineSmall, TextRole::titleLarge, TextRole::bodyMedium,
                          TextRole::labelSmall})
        EXPECT_EQ(theme.font(role).letterSpacing(), 0) << int(role);
    // Codes and amounts: Arabic runs inside them fall back to the Arabic family, unspaced.
    EXPECT_EQ(AppTheme::mono(12).letterSpacing(), 0);
    EXPECT_TRUE(AppTheme::mono(12).families().contains(AppFonts::sansArabic()));
}

// A one-line label given less room than its text ends in an ellipsis (painted in its reading
// direction) and tells the whole text in its tooltip; one with room is painted as it is.
TEST(ElidedLabelTest, ACutLabelEndsInAnEllipsisAndTellsItsText)
{
    for (bool arabic : {true, false}) {
        // The look's fonts in place before any label is made: each then starts in the look's font.
        test::applyLook(test::Look{arabic, false}, nullptr);
        QApplication::processEvents();
        QWidget window;
        test::applyLook(test::Look{arabic, false}, &window);
        const QString text = arabic ? QStringLiteral("على مصلحة الضرائب · مرسلة ومستلمة") : QStringLiteral("On ETA · sent and received");
        auto *cut = new QLabel(text, &window);
        cut->setTextFormat(Qt::PlainText);
        auto *whole = new QLabel(text, &window);
        whole->setTextFormat(Qt::PlainText);
        window.resize(600, 100);
        window.show();
        QApplication::processEvents();
        const int full = cut->fontMetrics().horizontalAdvance(text);
        cut->setGeometry(10, 10, full / 2, 24);
        whole->setGeometry(10, 40, full + 4, 24);
        QApplication::processEvents();
        // The cut one shows what a label holding the shortened text shows. That label gets a little more room, on its trailing side: an Arabic text cut with
        // a joiner before its ellipsis measures a little wider than the room it was cut for, and
        // would be cut again.
        const int slack = 8;
        auto *shortened = new QLabel(cut->fontMetrics().elidedText(text, Qt::ElideRight, cut->width()), &window);
        shortened->setTextFormat(Qt::PlainText);
        shortened->setGeometry(arabic ? 10 - slack : 10, 70, cut->width() + slack, 24);
        QApplication::processEvents();
        EXPECT_TRUE(shortened->text().endsWith(QChar(0x2026))) << arabic;
        const QImage alike = shortened->grab().toImage().copy(arabic ? slack : 0, 0, cut->width(), 24);
        EXPECT_EQ(cut->grab().toImage(), alike) << arabic;
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), cut->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(cut, &help);
        EXPECT_TRUE(QToolTip::isVisible()) << arabic;
        EXPECT_EQ(QToolTip::text(), text) << arabic;
        QToolTip::hideText();
        QHelpEvent wholeHelp(QEvent::ToolTip, QPoint(5, 5), whole->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(whole, &wholeHelp);
        EXPECT_FALSE(wholeHelp.isAccepted()) << "no tooltip for a label that shows its whole text";
    }
    test::applyLook(test::Look{}, nullptr);
}

// The tabs row: a divider in `line` across its whole width and, under the selected label only, a
// `primary` underline, in both brightnesses and directions.
TEST(ThemedTabBarTest, TheSelectedTabIsUnderlinedInPrimaryOverALineDivider)
{
    for (bool dark : {false, true}) {
        for (bool arabic : {true, false}) {
            QWidget window;
            test::applyLook(test::Look{arabic, dark}, &window);
            auto *tabs = new ThemedTabBar(&window);
            tabs->addTab(arabic ? QStringLiteral("المسودات") : QStringLiteral("Drafts"));
            tabs->addTab(arabic ? QStringLiteral("عمليات الإرسال") : QStringLiteral("Submissions"));
            tabs->setCurrentIndex(1);
            window.resize(500, 60);
            tabs->setGeometry(0, 0, 500, tabs->sizeHint().height());
            window.show();
            QApplication::processEvents();
            const J8Tokens &t = J8Tokens::of(tabs);
            const QImage image = tabs->grab().toImage();
            const int bottom = image.height() - 1;
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (arabic ? "arabic" : "english"));
            EXPECT_EQ(tabs->height(), 46);
            const QRect selected = tabs->tabRect(1), other = tabs->tabRect(0);
            EXPECT_EQ(arabic, selected.right() < other.left()) << "the first tab stands at the start";
            EXPECT_EQ(image.pixelColor(arabic ? 2 : image.width() - 3, bottom), t.line) << "the divider runs on past the tabs";
            EXPECT_EQ(image.pixelColor(selected.center().x(), bottom - 1), t.primary);
            EXPECT_NE(image.pixelColor(other.center().x(), bottom - 1), t.primary);
        }
    }
    test::applyLook(test::Look{}, nullptr);
}

// Margins by start and end lie on the reading side in both directions, also for a nested layout
// made before it had a widget, and follow a change of direction.
TEST(EdgeMarginsTest, StartAndEndFollowTheDirection)
{
    QWidget host;
    auto *outer = new QVBoxLayout(&host);
    setEdgeMargins(outer, 16, 0, 4, 0);
    auto *top = new QWidget;
    top->setFixedHeight(10);
    outer->addWidget(top);
    auto *inner = new QHBoxLayout;
    setEdgeMargins(inner, 30, 0, 0, 0);
    auto *nested = new QWidget;
    nested->setFixedHeight(10);
    inner->addWidget(nested);
    outer->addLayout(inner);
    host.resize(200, 60);
    struct Case { Qt::LayoutDirection direction; int topLeft, topRight, nestedLeft, nestedRight; };
    const Case cases[] = {{Qt::LeftToRight, 16, 4, 46, 4}, {Qt::RightToLeft, 4, 16, 4, 46}, {Qt::LeftToRight, 16, 4, 46, 4}};
    for (const Case &c : cases) {
        host.setLayoutDirection(c.direction);
        host.show();
        QApplication::processEvents();
        EXPECT_EQ(top->x(), c.topLeft) << c.direction;
        EXPECT_EQ(host.width() - top->geometry().right() - 1, c.topRight) << c.direction;
        EXPECT_EQ(nested->x(), c.nestedLeft) << c.direction;
        EXPECT_EQ(host.width() - nested->geometry().right() - 1, c.nestedRight) << c.direction;
    }
}

TEST(ScreenshotTest, ThemeSampler)
{
    test::saveScreenshots(QStringLiteral("theme-sampler"), {520, 260}, [] {
        auto w = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(w.get());
        auto *filled = new QPushButton(QStringLiteral("Send · إرسال"));
        filled->setProperty("variant", QStringLiteral("filled"));
        filled->setIcon(themedIcon(IconSubject::add, J8Tokens::of(w.get()).onPrimary));
        layout->addWidget(filled);
        layout->addWidget(new QPushButton(QStringLiteral("Save · حفظ")));
        auto *edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("Search · بحث"));
        layout->addWidget(edit);
        auto *grid = new FormGridLayout;
        for (int i = 0; i < 4; ++i)
            grid->addWidget(new QLineEdit(QString::number(i + 1)));
        layout->addLayout(grid);
        return w;
    });
}

} // namespace
} // namespace ravlo
