#include "presentation/theme/app_theme.h"
#include "presentation/theme/density_catch_up.h"

#include "presentation/theme/fonts.h"
#include "presentation/widgets/themed_widget.h"
#include "presentation/widgets/wheel_guard.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace ravlo {

namespace {
constexpr char kLeaving[] = "ravloLeaving";
} // namespace


namespace {

// Holds the theme attached to a window, as a child object found by AppTheme::of.
class ThemeAnchor final : public QObject
{
public:
    ThemeAnchor(const AppTheme &theme, QObject *parent) : QObject(parent), theme(theme)
    {
        setObjectName(QStringLiteral("ravloThemeAnchor"));
    }
    AppTheme theme;
};

// Found by name and checked with dynamic_cast: without Q_OBJECT a qobject_cast would accept any
// child object.
ThemeAnchor *anchorOf(const QWidget *widget)
{
    return dynamic_cast<ThemeAnchor *>(widget->findChild<QObject *>(QStringLiteral("ravloThemeAnchor"), Qt::FindDirectChildrenOnly));
}

QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString px(qreal v) { return QString::number(v) + QStringLiteral("px"); }

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

Density densityOf(bool touch)
{
    if (touch)
        return Density{48, 12, 15, {48, 44}, 14.5, {48, 44}, 44, {14, 13}, 60, 20};
    return Density{};
}

// Set on every window: the touch rules of the sheet hold inside one whose value is "true".
constexpr char kTouch[] = "ravloTouch";

// The same rules (one per line) for the inside of a touch window: every selector also as the
// window itself and as anything in it. Each gains the same weight, so among themselves the rules
// cascade as before and each outweighs its desktop twin.
QString insideTouchWindow(const QString &rules)
{
    const QString attribute = QStringLiteral("[%1=\"true\"]").arg(QLatin1String(kTouch));
    QString out;
    for (const QString &line : rules.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype open = line.indexOf(u'{');
        QStringList selectors;
        for (QString selector : line.left(open).split(u',')) {
            selector = selector.trimmed();
            selectors.append(u"*" + attribute + u' ' + selector);
            // On the first compound, ahead of its pseudo-states.
            qsizetype end = 0;
            while (end < selector.size() && selector[end] != u' ' && selector[end] != u':')
                ++end;
            selectors.append(selector.left(end) + attribute + selector.mid(end));
        }
        out += selectors.join(QStringLiteral(", ")) + u' ' + line.mid(open) + u'\n';
    }
    return out;
}

} // namespace

AppTheme AppTheme::make(bool dark, bool arabic, bool touch)
{
    AppTheme theme;
    theme.isDark = dark;
    theme.arabic = arabic;
    theme.touch = touch;
    theme.tokens = dark ? J8Tokens::dark() : J8Tokens::light();
    theme.status = dark ? StatusColors::dark() : StatusColors::light();
    theme.density = densityOf(touch);
    return theme;
}

AppTheme AppTheme::light(bool arabic, bool touch) { return make(false, arabic, touch); }
AppTheme AppTheme::dark(bool arabic, bool touch) { return make(true, arabic, touch); }

QFont AppTheme::mono(qreal size)
{
    return AppFonts::make({AppFonts::mono(), AppFonts::sansArabic()}, size, 500, 0);
}

TextStyle AppTheme::style(TextRole role) const
{
    switch (role) {
    case TextRole::displayLarge: return {40, 48, 600, true, -0.5};
    case TextRole::displayMedium: return {34, 42, 600, true, -0.4};
    case TextRole::displaySmall: return {28, 36, 600, true, -0.3};
    case TextRole::headlineLarge: return {28, 36, 600, true, -0.3};
    case TextRole::headlineMedium: return {24, 32, 600, true, -0.3};
    case TextRole::headlineSmall: return {21, 28, 600, true, -0.2};
    case TextRole::titleLarge: return {20, 28, 600, true, -0.2};
    case TextRole::titleMedium: return {16, 24, 600, true, 0};
    case TextRole::titleSmall: return {14, 20, 600, false, 0};
    case TextRole::bodyLarge: return touch ? TextStyle{15, 22, 400, false, 0} : TextStyle{14, 20, 400, false, 0};
    case TextRole::bodyMedium: return {14, 20, 400, false, 0};
    case TextRole::bodySmall: return {12.5, 17, 400, false, 0};
    case TextRole::labelLarge: return {14, 20, 600, false, 0};
    case TextRole::labelMedium: return {13, 18, 500, false, 0};
    case TextRole::labelSmall: return {11.5, 16, 500, false, 0};
    }
    return {};
}

QStringList AppTheme::families(TextRole role) const
{
    if (style(role).heading && !arabic)
        return {AppFonts::poppins(), AppFonts::sansArabic()};
    return {AppFonts::sansArabic()};
}

QFont AppTheme::font(TextRole role) const
{
    const TextStyle s = style(role);
    return AppFonts::make(families(role), s.size, s.weight, arabic ? 0 : s.latinSpacing);
}

QColor AppTheme::errorContainer() const { return isDark ? argb(0xFF322743) : tokens.dangerSoft; }
QColor AppTheme::onErrorContainer() const { return tokens.dangerInk; }

QPalette AppTheme::palette() const
{
    const J8Tokens &t = tokens;
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, t.canvas);
        p.setColor(group, QPalette::WindowText, disabled ? t.inkMuted : t.ink);
        p.setColor(group, QPalette::Base, t.surface);
        p.setColor(group, QPalette::AlternateBase, t.surfaceAlt);
        p.setColor(group, QPalette::Text, disabled ? t.inkMuted : t.ink);
        p.setColor(group, QPalette::PlaceholderText, t.inkMuted);
        p.setColor(group, QPalette::Button, t.surface);
        p.setColor(group, QPalette::ButtonText, disabled ? t.inkMuted : t.ink);
        p.setColor(group, QPalette::BrightText, argb(0xFFFFFFFF));
        p.setColor(group, QPalette::Highlight, withAlpha(argb(0xFF2BD4A4), 0.28));
        p.setColor(group, QPalette::HighlightedText, t.ink);
        p.setColor(group, QPalette::Link, t.accentInk);
        p.setColor(group, QPalette::LinkVisited, t.accentInk);
        p.setColor(group, QPalette::ToolTipBase, isDark ? t.surfaceSunken : argb(0xFF13204A));
        p.setColor(group, QPalette::ToolTipText, argb(0xFFFFFFFF));
        p.setColor(group, QPalette::Light, t.surface);
        p.setColor(group, QPalette::Midlight, t.line);
        p.setColor(group, QPalette::Mid, t.lineStrong);
        p.setColor(group, QPalette::Dark, t.lineStrong);
        p.setColor(group, QPalette::Shadow, isDark ? argb(0xFF000000) : argb(0xFF13204A));
    }
    return p;
}

namespace {

// The sheet's rules for one density, one rule per line.
QString sheetRules(const AppTheme &theme, const Density &d)
{
    const J8Tokens &t = theme.tokens;
    const bool isDark = theme.isDark;
    // Heights are fixed through the content box: the control height less a 1 px border each side.
    const QString inner = px(d.controlHeight - 2);
    const QString radius = px(d.radius);
    QString s;
    s += QStringLiteral("QToolTip { background: %1; color: #ffffff; border: none; border-radius: 8px; padding: 6px 10px; }\n")
             .arg(css(isDark ? t.surfaceSunken : argb(0xFF13204A)));
    s += QStringLiteral("QPushButton { min-height: %1; max-height: %1; min-width: 64px; padding: 0 14px; border-radius: %2;"
                        " border: 1px solid %3; background: %4; color: %5; font-size: %6; font-weight: 600; }\n")
             .arg(inner, radius, css(t.lineStrong), css(t.surface), css(t.ink), px(d.buttonLabel));
    s += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(css(lerpColor(t.surface, t.ink, 0.06)));
    s += QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(css(lerpColor(t.surface, t.ink, 0.12)));
    s += QStringLiteral("QPushButton:disabled { background: transparent; color: %1; border-color: %2; }\n")
             .arg(css(t.inkMuted), css(t.line));
    s += QStringLiteral("QPushButton[variant=\"filled\"] { background: %1; color: %2; border-color: %1; padding: 0 16px; }\n")
             .arg(css(t.primary), css(t.onPrimary));
    s += QStringLiteral("QPushButton[variant=\"filled\"]:hover { background: %1; }\n").arg(css(lerpColor(t.primary, t.onPrimary, 0.08)));
    s += QStringLiteral("QPushButton[variant=\"filled\"]:disabled { background: %1; color: %2; border-color: %1; }\n")
             .arg(css(t.surfaceSunken), css(t.inkMuted));
    s += QStringLiteral("QPushButton[variant=\"tonal\"] { background: %1; color: %2; border-color: %1; }\n")
             .arg(css(t.surfaceSunken), css(t.ink));
    s += QStringLiteral("QPushButton[variant=\"text\"] { background: transparent; border-color: transparent; color: %1;"
                        " min-height: %2; max-height: %2; min-width: %3; padding: 0 12px; font-size: %4; }\n")
             .arg(css(t.inkSoft), px(d.textButtonMin.height() - 2), px(d.textButtonMin.width()), px(d.textButtonLabel));
    s += QStringLiteral("QPushButton[variant=\"text\"]:hover { background: %1; }\n").arg(css(withAlpha(t.ink, 0.06)));
    s += QStringLiteral("QToolButton { border: none; border-radius: %1; min-width: %2; min-height: %2; background: transparent; }\n")
             .arg(radius, px(d.iconButton));
    s += QStringLiteral("QToolButton:hover { background: %1; }\n").arg(css(withAlpha(t.ink, 0.06)));
    // A button that only opens a menu shows it by its icon (three dots, a drop arrow): no arrow of
    // the style's beside it.
    s += QStringLiteral("QToolButton[popupMode=\"InstantPopup\"]::menu-indicator { image: none; }\n");
    s += QStringLiteral("QPushButton::menu-indicator { image: none; width: 0; }\n");
    // A line edit sizes and places its own action buttons; the icon-button minimum above would push
    // them past the box.
    s += QStringLiteral("QLineEdit QToolButton { min-width: 0; min-height: 0; padding: 0; }\n");
    s += QStringLiteral("QLineEdit, QPlainTextEdit, QComboBox, QSpinBox, QDateEdit { background: %1; color: %2; border: 1px solid %3;"
                        " border-radius: %4; padding: 0 %5; selection-background-color: %6; }\n")
             .arg(css(t.surface), css(t.ink), css(t.lineStrong), radius, px(d.fieldInset.width()),
                  css(withAlpha(argb(0xFF2BD4A4), 0.28)));
    s += QStringLiteral("QLineEdit, QComboBox, QSpinBox, QDateEdit { min-height: %1; max-height: %1; }\n").arg(inner);
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 1.5px solid %1; }\n").arg(css(t.primary));
    s += QStringLiteral("QLineEdit[error=\"true\"] { border: 1.5px solid %1; }\n").arg(css(t.dangerInk));
    s += QStringLiteral("QLineEdit:disabled { border-color: %1; color: %2; }\n").arg(css(t.line), css(t.inkMuted));
    // A styled box otherwise gets the style's framed arrow column; the arrow stands free inside it.
    s += QStringLiteral("QComboBox::drop-down { border: none; width: 28px; }\n");
    s += QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }\n"
                        "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }\n"
                        "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px; min-width: 24px; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
             .arg(css(withAlpha(t.inkMuted, 0.4)));
    s += QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 12px; padding: 6px 0; }\n"
                        "QMenu::item { padding: 6px 16px; color: %3; }\n"
                        "QMenu::item:selected { background: %4; }\n")
             .arg(css(t.surface), css(t.line), css(t.ink), css(t.surfaceAlt));
    s += QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 1px; }\n"
                        "QProgressBar::chunk { background: %2; }\n")
             .arg(css(t.surfaceSunken), css(t.primary));
    s += QStringLiteral("QScrollArea { background: transparent; border: none; }\n");
    return s;
}

} // namespace

QString AppTheme::styleSheet() const
{
    // Both densities in one sheet: crossing the phone width restyles only what is on screen.
    return sheetRules(*this, densityOf(false)) + insideTouchWindow(sheetRules(*this, densityOf(true)));
}

const AppTheme *AppTheme::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *anchor = anchorOf(w))
            return &anchor->theme;
    }
    return nullptr;
}

namespace {

std::optional<AppTheme> &currentTheme()
{
    static std::optional<AppTheme> theme;
    return theme;
}

} // namespace

const AppTheme *AppTheme::current() { return currentTheme() ? &*currentTheme() : nullptr; }

namespace {

// A hidden part of a window keeps the density it was styled with until it is shown, as the
// generation of whole restyles and that density: "ravloStyledTouch" = generation * 2 + touch.
constexpr char kStyledTouch[] = "ravloStyledTouch";
int wholeRestyles = 0;
bool anyBehind = false;

bool currentTouch() { return currentTheme() && currentTheme()->touch; }

// The density a hidden widget was styled with, when it was recorded since the last whole restyle.
std::optional<bool> styledTouch(const QWidget *widget)
{
    const QVariant mark = widget->property(kStyledTouch);
    if (!mark.isValid() || mark.toInt() / 2 != wholeRestyles)
        return std::nullopt;
    return mark.toInt() % 2 == 1;
}

void markStyled(QWidget *widget, bool touch)
{
    // Not styled yet: its first polish takes the density it finds.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    if (styledTouch(widget))
        return; // hidden since an earlier change: it knows its own
    widget->setProperty(kStyledTouch, wholeRestyles * 2 + int(touch));
    anyBehind = true;
}

// Restyles what of the tree is not hidden for the current density; the hidden parts, styled with
// `styled`, wait until shown.
void restyleShown(QWidget *root, bool styled)
{
    if (root->property(kLeaving).toBool())
        return;
    if (root->property(kStyledTouch).isValid())
        root->setProperty(kStyledTouch, QVariant());
    QStyle *style = root->style();
    style->unpolish(root);
    style->polish(root);
    QEvent styleChange(QEvent::StyleChange);
    QApplication::sendEvent(root, &styleChange);
    QEvent themed(themeChangedEvent());
    QApplication::sendEvent(root, &themed);
    QList<QPointer<QWidget>> children;
    for (QObject *child : root->children()) {
        if (child->isWidgetType())
            children.append(static_cast<QWidget *>(child));
    }
    for (const QPointer<QWidget> &child : std::as_const(children)) {
        if (!child || child->isWindow())
            continue;
        if (child->isHidden())
            markStyled(child, styled);
        else
            restyleShown(child, styled);
    }
}

void markWindows(bool touch)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->property(kTouch).toBool() != touch)
            window->setProperty(kTouch, touch);
    }
}

} // namespace

void AppTheme::apply(const AppTheme &theme, QWidget *window)
{
    const std::optional<AppTheme> previous = currentTheme();
    currentTheme() = theme;
    watchLook();
    guardFieldWheels();
    if (window) {
        if (auto *anchor = anchorOf(window))
            anchor->theme = theme;
        else
            new ThemeAnchor(theme, window);
    }
    static bool styled = false;
    if (!styled) {
        systemPrefersDark(); // before the first palette replaces the platform's
        QApplication::setStyle(QStringLiteral("Fusion"));
        styled = true;
    }
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.font(TextRole::bodyMedium));
    markWindows(theme.touch);
    const QString sheet = theme.styleSheet();
    if (qApp->styleSheet() != sheet) {
        ++wholeRestyles;
        anyBehind = false;
        qApp->setStyleSheet(sheet);
    } else if (previous && previous->touch != theme.touch) {
        // The sheet holds both densities: what is on screen now takes the new one, the rest as it
        // is shown.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isHidden())
                markStyled(top, previous->touch);
            else
                restyleShown(top, previous->touch);
        }
    }
    // Tokens, status colours and fonts follow these two.
    if (previous && previous->touch != theme.touch && previous->isDark == theme.isDark &&
        previous->arabic == theme.arabic) {
        if (window)
            window->update();
        return;
    }
    // Painting components and labels coloured from tokens pick the new theme up from this; every
    // widget gets it, also those not in the window now (a page taken out, a closed popup), as the
    // style sheet re-polished them all. A widget may drop others while it refreshes.
    QEvent event(themeChangedEvent());
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : QApplication::allWidgets())
        widgets.append(widget);
    for (const QPointer<QWidget> &widget : std::as_const(widgets)) {
        if (widget && !widget->window()->property(kLeaving).toBool())
            QApplication::sendEvent(widget, &event);
    }
    if (window)
        window->update();
}

void catchUpDensity(QWidget *widget)
{
    if (!anyBehind)
        return;
    const std::optional<bool> styled = styledTouch(widget);
    if (!styled) {
        if (widget->property(kStyledTouch).isValid())
            widget->setProperty(kStyledTouch, QVariant());
        return;
    }
    if (*styled == currentTouch()) {
        widget->setProperty(kStyledTouch, QVariant());
        return;
    }
    restyleShown(widget, *styled);
}

void markWindowDensity(QWidget *window)
{
    if (currentTheme() && window->property(kTouch).toBool() != currentTheme()->touch)
        window->setProperty(kTouch, currentTheme()->touch);
}

void markLeaving(QWidget *view)
{
    view->setProperty(kLeaving, true);
}

bool systemPrefersDark()
{
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

bool themeIsDark(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light: return false;
    case AppThemeMode::dark: return true;
    case AppThemeMode::system: break;
    }
    return systemPrefersDark();
}

} // namespace ravlo
