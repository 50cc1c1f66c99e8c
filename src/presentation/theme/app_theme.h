#pragma once

#include "domain/entities/settings.h"
#include "presentation/theme/j8_tokens.h"

#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace ravlo {

enum class TextRole {
    displayLarge, displayMedium, displaySmall,
    headlineLarge, headlineMedium, headlineSmall,
    titleLarge, titleMedium, titleSmall,
    bodyLarge, bodyMedium, bodySmall,
    labelLarge, labelMedium, labelSmall,
};

struct TextStyle
{
    qreal size = 14;
    qreal lineHeight = 20;
    int weight = 400;
    bool heading = false; // Poppins outside Arabic
    qreal latinSpacing = 0;
};

// The sizes that differ between the desktop and the touch variant.
struct Density
{
    int controlHeight = 40;
    int radius = 10;
    qreal buttonLabel = 14;
    QSize textButtonMin{48, 36};
    qreal textButtonLabel = 13.5;
    QSize segmentMin{48, 36};
    int iconButton = 40;
    QSize fieldInset{12, 12};
    int topBarHeight = 64;
    qreal topBarTitle = 19;
};

// A complete theme: tokens, status colours, density, type scale and the toolkit roles derived
// from them, applied once as a palette and one style sheet on the Fusion style.
class AppTheme
{
public:
    static AppTheme light(bool arabic, bool touch = false);
    static AppTheme dark(bool arabic, bool touch = false);
    // Codes, identifiers and amounts: IBM Plex Mono (falling back to IBM Plex Sans Arabic), 500.
    static QFont mono(qreal size);

    bool isDark = false;
    bool arabic = true;
    bool touch = false;
    J8Tokens tokens;
    StatusColors status;
    Density density;

    TextStyle style(TextRole role) const;
    QFont font(TextRole role) const;
    // Families in fallback order for a role.
    QStringList families(TextRole role) const;
    QColor errorContainer() const;
    QColor onErrorContainer() const;

    QPalette palette() const;
    QString styleSheet() const;

    // The theme in effect for a widget: the nearest one attached up its parent chain.
    static const AppTheme *of(const QWidget *widget);
    // The theme last applied to the application; none before the first.
    static const AppTheme *current();
    // Attaches the theme to the window and makes it the application's palette, style sheet and
    // font (the style sheet only when it changed: setting one re-polishes every widget).
    static void apply(const AppTheme &theme, QWidget *window);

    friend bool operator==(const AppTheme &, const AppTheme &) = default;

private:
    static AppTheme make(bool dark, bool arabic, bool touch);
};

// Whether the platform's own palette was dark when the program started (Qt 6.4 has no colour
// scheme API); captured on the first call, which start-up makes before any theme is applied.
bool systemPrefersDark();

// Marks a view that has left the window and is about to be deleted: a theme change no longer
// reaches it or its children, which may read services that are going.
void markLeaving(QWidget *view);
// The theme a mode picks.
bool themeIsDark(AppThemeMode mode);

} // namespace ravlo
