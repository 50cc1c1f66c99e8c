#pragma once

#include "l10n/app_localizations.h"
#include "presentation/theme/app_theme.h"

#include <QEvent>
#include <QWidget>

#include <optional>

class QLabel;

namespace ravlo {

// The interface language's texts (the formats' language, set by the root view).
const AppLocalizations &activeL10n();
// Sent by AppTheme::apply to every widget of the window it themes.
QEvent::Type themeChangedEvent();
// The theme in effect for a widget, or the light one of the current language.
AppTheme themeFor(const QWidget *widget);
// The theme's body family at a size of a widget's own (fractional pixels).
QFont bodyFont(const QWidget *widget, qreal size, int weight = 400);

// Sets a widget's font and text colour (through its own palette) and keeps them through later
// style-sheet polishes, which would otherwise put back older ones.
// Installs, once, what keeps every widget's look right whenever it was built: the kept styles
// below, and labels' paragraphs in their own direction. The theme's apply calls it.
void watchLook();
void keepStyle(QWidget *widget, const QFont &font, const std::optional<QColor> &color = std::nullopt);
void styleLabel(QLabel *label, const QFont &font, const QColor &color);

// A component that takes its colours and fonts from the theme and its texts from the language:
// refreshTheme() runs when it is shown, re-parented or the theme changes, retranslate() on a
// language change. Subclasses call both at the end of their constructor.
class ThemedWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    virtual void refreshTheme() {}
    virtual void retranslate() {}
    const J8Tokens &tokens() const { return J8Tokens::of(this); }
    bool event(QEvent *event) override;

private:
    bool m_refreshing = false;
    int m_themeKey = -1;
};

} // namespace ravlo
