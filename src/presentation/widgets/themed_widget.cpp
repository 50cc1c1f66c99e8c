#include "presentation/widgets/themed_widget.h"

#include "l10n/formats.h"

#include <QLabel>

namespace ravlo {

const AppLocalizations &activeL10n() { return lookupAppLocalizations(Formats::language()); }

QEvent::Type themeChangedEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

AppTheme themeFor(const QWidget *widget)
{
    if (const AppTheme *theme = AppTheme::of(widget))
        return *theme;
    return AppTheme::light(Formats::isArabic());
}

void styleLabel(QLabel *label, const QFont &font, const QColor &color)
{
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    label->setPalette(p);
}

bool ThemedWidget::event(QEvent *e)
{
    const auto type = e->type();
    const bool themeEvent = type == themeChangedEvent() || type == QEvent::ParentChange ||
                            type == QEvent::ApplicationPaletteChange || type == QEvent::Polish;
    if (themeEvent && !m_refreshing) {
        m_refreshing = true;
        refreshTheme();
        update();
        m_refreshing = false;
    }
    if (type == QEvent::LanguageChange)
        retranslate();
    return QWidget::event(e);
}

} // namespace ravlo
