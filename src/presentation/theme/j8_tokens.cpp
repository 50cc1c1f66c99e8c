/*
 * Supplies the light and dark colour sets, finds the set that applies to a widget, and blends one
 * set into another. The fixed sets are built once on first use and shared by reference. A lookup
 * prefers the theme attached to the widget and otherwise judges by the brightness of its palette.
 * Blending walks tables of member pointers, so a colour joins a transition only if it is listed in
 * its table.
 */
#include "presentation/theme/j8_tokens.h"

#include "presentation/theme/app_theme.h"

#include <QWidget>

#include <cmath>

namespace ravlo {

namespace {

// Every colour member in table order, so that lerp and the tests walk the same list.
constexpr QColor J8Tokens::*tokenColours[] = {
    &J8Tokens::canvas,      &J8Tokens::surface,        &J8Tokens::surfaceAlt, &J8Tokens::surfaceSunken,
    &J8Tokens::line,        &J8Tokens::lineStrong,     &J8Tokens::ink,        &J8Tokens::inkSoft,
    &J8Tokens::inkMuted,    &J8Tokens::primary,        &J8Tokens::onPrimary,  &J8Tokens::accentInk,
    &J8Tokens::accentSoft,  &J8Tokens::focusRing,      &J8Tokens::sidebar,    &J8Tokens::sidebarSelected,
    &J8Tokens::sidebarInk,  &J8Tokens::successInk,     &J8Tokens::successSoft, &J8Tokens::infoInk,
    &J8Tokens::infoSoft,    &J8Tokens::warningInk,     &J8Tokens::warningSoft, &J8Tokens::dangerInk,
    &J8Tokens::dangerSoft,  &J8Tokens::neutralInk,     &J8Tokens::neutralSoft, &J8Tokens::inverse,
};

// A new status colour has to be added here as well as in makeStatus(); left out, it would keep its
// starting value through a whole blend, even at t = 1.
constexpr QColor StatusColors::*statusColours[] = {
    &StatusColors::success,          &StatusColors::onSuccess,          &StatusColors::successContainer,
    &StatusColors::onSuccessContainer, &StatusColors::info,             &StatusColors::infoContainer,
    &StatusColors::onInfoContainer,  &StatusColors::warningContainer,   &StatusColors::onWarningContainer,
    &StatusColors::neutralContainer, &StatusColors::onNeutralContainer,
};

J8Tokens makeLight()
{
    J8Tokens t;
    t.canvas = argb(0xFFF3F5F9);
    t.surface = argb(0xFFFFFFFF);
    t.surfaceAlt = argb(0xFFF7F8FB);
    t.surfaceSunken = argb(0xFFEDF0F6);
    t.line = argb(0xFFE3E6EE);
    t.lineStrong = argb(0xFFCBCED7);
    t.ink = argb(0xFF13204A);
    t.inkSoft = argb(0xFF4A5578);
    t.inkMuted = argb(0xFF646E8E);
    t.primary = argb(0xFF13204A);
    t.onPrimary = argb(0xFFFFFFFF);
    t.accentInk = argb(0xFF0B7C5E);
    t.accentSoft = argb(0xFFE3F9F1);
    // The leading byte is alpha: 0x59 is 89 of 255, about 35 %, so the surface underneath shows
    // through.
    t.focusRing = argb(0x592BD4A4);
    t.sidebar = argb(0xFF13204A);
    t.sidebarSelected = argb(0xFF1D2C5C);
    t.sidebarInk = argb(0xFFB9C2DE);
    t.successInk = argb(0xFF0B7C5E);
    t.successSoft = argb(0xFFE3F9F1);
    t.infoInk = argb(0xFF2F4DB5);
    t.infoSoft = argb(0xFFE8EDFC);
    t.warningInk = argb(0xFF8F5200);
    t.warningSoft = argb(0xFFFFF2D9);
    t.dangerInk = argb(0xFFB42318);
    t.dangerSoft = argb(0xFFFDECEA);
    t.neutralInk = argb(0xFF555F80);
    t.neutralSoft = argb(0xFFEEF0F5);
    t.inverse = argb(0xFF13204A);
    t.shadowSmall = {{argb(0x0F13204A), {0, 1}, 2}, {argb(0x0A13204A), {0, 2}, 8}};
    t.shadowLarge = {{argb(0x2913204A), {0, 10}, 30}, {argb(0x1413204A), {0, 2}, 6}};
    return t;
}

J8Tokens makeDark()
{
    J8Tokens t;
    t.canvas = argb(0xFF0B1330);
    t.surface = argb(0xFF111A3C);
    t.surfaceAlt = argb(0xFF152046);
    t.surfaceSunken = argb(0xFF1B2752);
    t.line = argb(0xFF232F5E);
    t.lineStrong = argb(0xFF34437A);
    t.ink = argb(0xFFEDF0FA);
    t.inkSoft = argb(0xFFB9C2DE);
    t.inkMuted = argb(0xFF8C96BA);
    t.primary = argb(0xFF2BD4A4);
    t.onPrimary = argb(0xFF0B1330);
    t.accentInk = argb(0xFF4FE0B6);
    t.accentSoft = argb(0x242BD4A4);
    t.focusRing = argb(0x662BD4A4);
    t.sidebar = argb(0xFF080F28);
    t.sidebarSelected = argb(0xFF152046);
    t.sidebarInk = argb(0xFFAAB3D4);
    t.successInk = argb(0xFF5BE3BC);
    t.successSoft = argb(0x242BD4A4);
    t.infoInk = argb(0xFFA9B8F5);
    t.infoSoft = argb(0x297A92F0);
    t.warningInk = argb(0xFFF6C56F);
    t.warningSoft = argb(0x24F6C56F);
    t.dangerInk = argb(0xFFFF8F85);
    t.dangerSoft = argb(0x24FF786E);
    t.neutralInk = argb(0xFFA7B0CF);
    t.neutralSoft = argb(0x1FB9C2DE);
    t.inverse = argb(0xFF1B2752);
    // No small shadow in the dark set, so code that draws shadows has to accept an empty list.
    t.shadowSmall = {};
    t.shadowLarge = {{argb(0x73000000), {0, 12}, 32}};
    return t;
}

// These literals repeat the Ink and Soft values of makeLight() and makeDark(), for example
// successContainer and successSoft. Change both places together, or badges and other views drift
// apart.
StatusColors makeStatus(bool dark)
{
    StatusColors s;
    s.success = argb(dark ? 0xFF5BE3BC : 0xFF0B7C5E);
    s.onSuccess = argb(dark ? 0xFF0B1330 : 0xFFFFFFFF);
    s.successContainer = argb(dark ? 0x242BD4A4 : 0xFFE3F9F1);
    s.onSuccessContainer = argb(dark ? 0xFF5BE3BC : 0xFF0B7C5E);
    s.info = argb(dark ? 0xFFA9B8F5 : 0xFF2F4DB5);
    s.infoContainer = argb(dark ? 0x297A92F0 : 0xFFE8EDFC);
    s.onInfoContainer = argb(dark ? 0xFFA9B8F5 : 0xFF2F4DB5);
    s.warningContainer = argb(dark ? 0x24F6C56F : 0xFFFFF2D9);
    s.onWarningContainer = argb(dark ? 0xFFF6C56F : 0xFF8F5200);
    s.neutralContainer = argb(dark ? 0x1FB9C2DE : 0xFFEEF0F5);
    s.onNeutralContainer = argb(dark ? 0xFFA7B0CF : 0xFF555F80);
    return s;
}

bool paletteIsDark(const QWidget *widget)
{
    // Lightness runs from 0 to 255, so 128 is the midpoint: #F3F5F9 gives about 246 and counts as
    // light, #0B1330 about 29 and counts as dark. A null widget counts as light.
    return widget && widget->palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // Rounding a NaN to an integer has no defined result, so an undefined position counts as the
    // end of the blend.
    if (std::isnan(t))
        return b;
    // Expects t from 0 to 1; it is not clamped, and a channel pushed outside 0 to 255 makes the
    // colour invalid. Going from 243 to 11 at t = 0.25 gives 243 - 58 = 185. Alpha blends the same
    // way, so 255 to 36 at 0.5 gives 146.
    const auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

const J8Tokens &J8Tokens::light()
{
    static const J8Tokens tokens = makeLight();
    return tokens;
}

const J8Tokens &J8Tokens::dark()
{
    static const J8Tokens tokens = makeDark();
    return tokens;
}

const J8Tokens &J8Tokens::of(const QWidget *widget)
{
    // This reference points into the attached theme and is valid only as long as that theme
    // object; the fallback sets live until the program ends.
    if (const AppTheme *theme = AppTheme::of(widget))
        return theme->tokens;
    return paletteIsDark(widget) ? dark() : light();
}

J8Tokens J8Tokens::lerp(const J8Tokens &other, double t) const
{
    J8Tokens result = *this;
    for (auto member : tokenColours)
        result.*member = lerpColor(this->*member, other.*member, t);
    // Shadow lists can differ in length, so they switch whole at the halfway point instead of
    // blending. NaN is tested separately because NaN >= 0.5 is false, which would pair the old
    // shadows with the new colours.
    const bool switched = std::isnan(t) || t >= 0.5;
    result.shadowSmall = switched ? other.shadowSmall : shadowSmall;
    result.shadowLarge = switched ? other.shadowLarge : shadowLarge;
    return result;
}

const StatusColors &StatusColors::light()
{
    static const StatusColors colours = makeStatus(false);
    return colours;
}

const StatusColors &StatusColors::dark()
{
    static const StatusColors colours = makeStatus(true);
    return colours;
}

const StatusColors &StatusColors::of(const QWidget *widget)
{
    // Same order as J8Tokens::of(), so tokens and status colours agree on light or dark for a
    // widget.
    if (const AppTheme *theme = AppTheme::of(widget))
        return theme->status;
    return paletteIsDark(widget) ? dark() : light();
}

StatusColors StatusColors::lerp(const StatusColors &other, double t) const
{
    StatusColors result = *this;
    for (auto member : statusColours)
        result.*member = lerpColor(this->*member, other.*member, t);
    return result;
}

} // namespace ravlo
