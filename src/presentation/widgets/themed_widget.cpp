#include "presentation/widgets/themed_widget.h"

#include "l10n/formats.h"
#include "presentation/theme/density_catch_up.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/value_text.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QToolTip>

#include <optional>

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
    // Not yet in a themed window (built before being put in place): the application's look.
    if (const AppTheme *current = AppTheme::current())
        return *current;
    return AppTheme::light(Formats::isArabic());
}

QFont bodyFont(const QWidget *widget, qreal size, int weight)
{
    return AppFonts::make(themeFor(widget).families(TextRole::bodyMedium), size, weight);
}

namespace {

const char *const keptFont = "ravloKeptFont";
const char *const keptInk = "ravloKeptInk";

void applyKept(QWidget *widget)
{
    const QVariant font = widget->property(keptFont);
    if (font.isValid() && widget->font() != font.value<QFont>())
        widget->setFont(font.value<QFont>());
    const QVariant ink = widget->property(keptInk);
    if (!ink.isValid())
        return;
    const QColor color = ink.value<QColor>();
    if (widget->palette().color(QPalette::WindowText) == color && widget->palette().color(QPalette::Text) == color)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

// A style sheet that gives a field its text colour also gives its hint that colour at half opacity,
// too faint to read: hints are drawn in the theme's muted ink instead.
void muteHint(QWidget *widget)
{
    if (!qobject_cast<QLineEdit *>(widget) && !qobject_cast<QPlainTextEdit *>(widget))
        return;
    const QColor muted = J8Tokens::of(widget).inkMuted;
    if (widget->palette().color(QPalette::PlaceholderText) == muted)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::PlaceholderText, muted);
    widget->setPalette(p);
}

// A style sheet's polish puts back the font a widget had at its first polish and the palette of its
// last one, so a font or colour set later (a hint turned error, a new theme) would be lost on the
// next polish: after every polish the kept style is put back.
class KeptStyle final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto type = event->type();
        if (!watched->isWidgetType())
            return false;
        if (type == QEvent::Polish && static_cast<QWidget *>(watched)->isWindow())
            markWindowDensity(static_cast<QWidget *>(watched)); // ahead of the style's polish
        if (type == QEvent::Show)
            catchUpDensity(static_cast<QWidget *>(watched));
        if (type == QEvent::Polish || type == QEvent::StyleChange) {
            applyKept(static_cast<QWidget *>(watched));
            muteHint(static_cast<QWidget *>(watched));
        }
        if (type == QEvent::Paint || type == QEvent::LayoutDirectionChange) {
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                alignToStart(edit);
            if (auto *label = qobject_cast<QLabel *>(watched)) {
                directLabel(label);
                if (type == QEvent::Paint)
                    return paintPlainLabel(label);
            }
        }
        if (type == QEvent::ToolTip) {
            if (auto *label = qobject_cast<QLabel *>(watched))
                return tellWhole(label, event);
        }
        return false;
    }

private:
    // A line edit lays its text out in the direction of the text's first letter, and an empty one
    // left to right: its caret waited at the left edge of an empty Arabic field. A field aligned to
    // its start is aligned here to the start of its text's direction (contentDirection), or of the
    // field's own when the text has none, as the placeholder is.
    static void alignToStart(QLineEdit *edit)
    {
        static const char *const managed = "ravloStartAligned";
        const Qt::Alignment horizontal = edit->alignment() & Qt::AlignHorizontal_Mask;
        const QVariant last = edit->property(managed);
        const bool ours = last.isValid() && last.toInt() == int(edit->alignment());
        if (!ours && horizontal != Qt::AlignLeading)
            return; // an alignment of the field's own
        if (qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
            return;
        const Qt::LayoutDirection direction = contentDirection(edit->text()).value_or(edit->layoutDirection());
        const Qt::Alignment wanted = QStyle::visualAlignment(direction, Qt::AlignLeading) |
                                     (edit->alignment() & Qt::AlignVertical_Mask);
        edit->setProperty(managed, int(wanted));
        if (edit->alignment() != wanted)
            edit->setAlignment(wanted);
    }

    // A label laid out through a text document (selectable or rich text) takes each paragraph's
    // direction from its first letter, so Latin text drifts left in the Arabic window and Arabic
    // text right in the English one: its paragraphs take the label's direction instead, and a
    // plain paragraph that is a value of the other script reads in its own, at the label's start.
    static void directLabel(QLabel *label)
    {
        auto *document = label->findChild<QTextDocument *>();
        if (!document)
            return;
        const Qt::LayoutDirection direction = label->layoutDirection();
        QTextOption option = document->defaultTextOption();
        if (option.textDirection() != direction) {
            option.setTextDirection(direction);
            document->setDefaultTextOption(option);
        }
        if (label->textFormat() != Qt::PlainText && !(label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())))
            return;
        const Qt::Alignment along = QStyle::visualAlignment(direction, label->alignment() & Qt::AlignHorizontal_Mask);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const Qt::LayoutDirection reads = readingDirection(block.text(), direction);
            QTextBlockFormat format = block.blockFormat();
            if (reads == direction) {
                if (!format.hasProperty(QTextFormat::LayoutDirection) && !format.hasProperty(QTextFormat::BlockAlignment))
                    continue;
                format.clearProperty(QTextFormat::LayoutDirection);
                format.clearProperty(QTextFormat::BlockAlignment);
            } else {
                if (format.layoutDirection() == reads && format.hasProperty(QTextFormat::BlockAlignment) &&
                    format.alignment() == along)
                    continue;
                format.setLayoutDirection(reads);
                format.setAlignment(along);
            }
            QTextCursor(block).setBlockFormat(format);
        }
    }

    // The box a plain one-line label draws its text in, or none when the label draws otherwise
    // (rich or selectable text, a frame, a buddy's mnemonic).
    static std::optional<QRect> plainBox(const QLabel *label)
    {
        const QString text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)) || label->buddy() ||
            label->frameShape() != QFrame::NoFrame || label->findChild<QTextDocument *>())
            return std::nullopt;
        QRect box = label->contentsRect();
        const int margin = label->margin() + std::max(0, label->indent());
        box.adjust(margin, margin, -margin, -margin);
        return box;
    }

    // A one-line label given less width than its text: it ends in an ellipsis rather than
    // cutting a letter in half, and its tooltip says the whole text.
    // Only plain QLabels: a subclass may paint more than its text.
    static bool elided(const QLabel *label, const QRect &box)
    {
        return label->metaObject() == &QLabel::staticMetaObject && !label->wordWrap() && !label->text().contains(u'\n') &&
               label->fontMetrics().horizontalAdvance(label->text()) > box.width();
    }

    static bool tellWhole(QLabel *label, QEvent *event)
    {
        const auto box = plainBox(label);
        if (!label->toolTip().isEmpty() || !box || !elided(label, *box))
            return false;
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), label->text(), label);
        return true;
    }

    // A plain label paints its paragraph in the direction of its text's first letter (and none
    // when every part is isolated), aligned by it: when that is not the window's direction, its
    // text is painted here as the label would, aligned by the label's own direction and read in
    // it, or in its own when it is a value of the other script. So is a text cut short.
    static bool paintPlainLabel(QLabel *label)
    {
        const auto box = plainBox(label);
        if (!box)
            return false;
        const QString text = label->text();
        const Qt::LayoutDirection direction = label->layoutDirection();
        const bool cut = elided(label, *box);
        const Qt::LayoutDirection reads = readingDirection(text, direction);
        if (!cut && reads == direction && (text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight) == direction)
            return false; // the label's own painting is right
        QPainter painter(label);
        QStyleOption option;
        option.initFrom(label);
        int flags = valueTextFlags(text, direction, int(label->alignment()));
        if (label->wordWrap())
            flags |= Qt::TextWordWrap;
        const QString shown = cut ? label->fontMetrics().elidedText(text, Qt::ElideRight, box->width()) : text;
        label->style()->drawItemText(&painter, *box, flags, option.palette, label->isEnabled(), shown, label->foregroundRole());
        return true;
    }
};

void watchKeptStyles()
{
    static QObject *watcher = [] {
        auto *w = new KeptStyle(qApp);
        qApp->installEventFilter(w);
        return w;
    }();
    Q_UNUSED(watcher);
}

} // namespace

void watchLook() { watchKeptStyles(); }

void keepStyle(QWidget *widget, const QFont &font, const std::optional<QColor> &color)
{
    watchKeptStyles();
    widget->setProperty(keptFont, font);
    if (color)
        widget->setProperty(keptInk, *color);
    applyKept(widget);
}

void styleLabel(QLabel *label, const QFont &font, const QColor &color) { keepStyle(label, font, color); }

namespace {

int themeKey(const AppTheme &theme) { return int(theme.isDark) | int(theme.arabic) << 1 | int(theme.touch) << 2; }

} // namespace

bool ThemedWidget::event(QEvent *e)
{
    const auto type = e->type();
    const bool themeEvent = type == themeChangedEvent() || type == QEvent::ParentChange ||
                            type == QEvent::ApplicationPaletteChange || type == QEvent::Polish;
    // Shown in another look than the one it last took (built apart, moved between windows).
    const bool stale = type == QEvent::Show && m_themeKey != themeKey(themeFor(this));
    if ((themeEvent || stale) && !m_refreshing) {
        m_refreshing = true;
        m_themeKey = themeKey(themeFor(this));
        refreshTheme();
        update();
        m_refreshing = false;
    }
    if (type == QEvent::LanguageChange)
        retranslate();
    return QWidget::event(e);
}

} // namespace ravlo
