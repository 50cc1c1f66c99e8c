#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <cmath>
#include <string>

namespace ravlo::test {

inline bool managedBy(const QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && managedBy(item->layout(), widget)))
            return true;
    }
    return false;
}

inline QString widgetName(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (auto *label = qobject_cast<const QLabel *>(w))
        name += QStringLiteral(" \"") + label->text() + QLatin1Char('"');
    else if (auto *button = qobject_cast<const QAbstractButton *>(w))
        name += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    return name;
}

inline QString rectText(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// How wide a one-line label's text is drawn: rich text as its document lays it out.
inline int textWidth(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->fontMetrics().horizontalAdvance(label->text());
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    document.setHtml(label->text());
    return int(std::ceil(document.idealWidth()));
}

// A plain one-line label of the plain QLabel class short of room is painted with an ellipsis by
// the application (and tells its whole text in a tooltip): its text may be wider than its box.
inline bool paintedElided(const QLabel *label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return label->metaObject() == &QLabel::staticMetaObject && !rich && !label->buddy() &&
           label->frameShape() == QFrame::NoFrame && !text.contains(QLatin1Char('\n')) &&
           !(label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
}

// The directions in which a widget on a scroll area's viewport may reach past it. An area whose
// vertical bar is always off is a row that scrolls sideways (by bar, wheel, drag or focus): what
// stands out at its top or bottom is lost, not scrolled. Any other area scrolls up and down only:
// content wider than its viewport is cut, or hangs on a sideways bar nobody wants.
struct ScrollAxes
{
    bool sideways = false;
    bool upDown = false;
};

inline ScrollAxes scrollAxes(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    const auto *area = qobject_cast<const QAbstractScrollArea *>(parent ? parent->parentWidget() : nullptr);
    if (!area || area->viewport() != parent)
        return {};
    const bool row = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
    return {.sideways = row, .upDown = !row};
}

// How the visible widgets under `root` are laid out, as a list of faults (empty when sound):
// a widget standing out of its parent (the content of a scroll area only where it scrolls), two widgets
// of one layout over each other, a one-line label whose text is cut rather than elided, a plain
// button squeezed below the width its label needs. Subtrees of the classes named in `mayStandOut`
// (rows that scroll sideways, shadows) may reach beyond their parents.
inline QStringList layoutFaults(QWidget *root, const QStringList &mayStandOut = {})
{
    QStringList out;
    const auto exempt = [&](const QWidget *w) {
        for (const QWidget *a = w; a && a != root->parentWidget(); a = a->parentWidget()) {
            if (mayStandOut.contains(QString::fromLatin1(a->metaObject()->className())))
                return true;
        }
        return false;
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        QWidget *parent = w->parentWidget();
        if (!w->isVisible() || w->isWindow() || !parent || exempt(w))
            continue;
        const QRect r = w->geometry();
        const QRect box = parent->rect();
        const ScrollAxes axes = scrollAxes(w);
        if ((!axes.sideways && (r.left() < box.left() || r.right() > box.right())) ||
            (!axes.upDown && (r.top() < box.top() || r.bottom() > box.bottom())))
            out << widgetName(w) + QStringLiteral(" ") + rectText(r) + QStringLiteral(" stands out of ") +
                       widgetName(parent) + QStringLiteral(" ") + rectText(box);
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap() && !label->text().isEmpty() &&
                                                     label->pixmap().isNull() && !paintedElided(label)) {
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            if (textWidth(label) > room + 1)
                out << widgetName(label) + QStringLiteral(" is cut at ") + QString::number(room) + QStringLiteral(" px");
        }
        // A line edit shorter than its text needs shows its text cut at the top and bottom.
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && edit->minimumHeight() != edit->maximumHeight() &&
                                                       edit->height() < edit->minimumSizeHint().height())
            out << widgetName(edit) + QStringLiteral(" is squeezed to ") + QString::number(edit->height()) +
                       QStringLiteral(" px high");
        // Plain buttons only: a button class of its own may cut its label itself, and one that lays
        // out a key hint inside it has the size its layout gives.
        if (auto *button = qobject_cast<QPushButton *>(w); button && button->metaObject() == &QPushButton::staticMetaObject &&
                                                          !button->layout() &&
                                                          !button->text().isEmpty() && button->width() < button->sizeHint().width())
            out << widgetName(button) + QStringLiteral(" is squeezed to ") + QString::number(button->width()) +
                       QStringLiteral(" px");
        // Siblings of one layout, each pair once.
        if (!parent->layout() || !managedBy(parent->layout(), w))
            continue;
        for (QWidget *other : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other <= w || !other->isVisible() || other->isWindow() || !managedBy(parent->layout(), other))
                continue;
            if (r.intersects(other->geometry()))
                out << widgetName(w) + QStringLiteral(" ") + rectText(r) + QStringLiteral(" lies over ") +
                           widgetName(other) + QStringLiteral(" ") + rectText(other->geometry());
        }
    }
    return out;
}

// The one-line texts under `root` shown cut with an ellipsis: labels short of room and the hints
// of empty line edits. Allowed by layoutFaults (a long name may be cut in a narrow window), they
// are faults where the window has room for them.
inline QStringList elidedTexts(QWidget *root)
{
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap() && !label->text().isEmpty() &&
                                                     label->pixmap().isNull()) {
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            if (label->text().endsWith(QChar(0x2026)) || label->fontMetrics().horizontalAdvance(label->text()) > room + 1)
                out << widgetName(label) + QStringLiteral(" is cut to ") + QString::number(room) + QStringLiteral(" px");
        }
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && edit->text().isEmpty() && !edit->placeholderText().isEmpty()) {
            const QMargins m = edit->textMargins();
            // The line edit's own inset: 2 px a side.
            const int room = edit->contentsRect().width() - m.left() - m.right() - 4;
            if (edit->fontMetrics().horizontalAdvance(edit->placeholderText()) > room)
                out << QStringLiteral("the hint \"") + edit->placeholderText() + QStringLiteral("\" is cut to ") +
                           QString::number(room) + QStringLiteral(" px");
        }
    }
    return out;
}

// Where a plain one-line label draws its text, in its parent's coordinates, without the spaces at
// its ends (a currency label "EGP " keeps its space before the amount beside it).
inline QRect drawnTextRect(const QLabel *label)
{
    QRect box = label->contentsRect();
    const int inset = label->margin() + std::max(0, label->indent());
    box.adjust(inset, 0, -inset, 0);
    const QFontMetrics metrics = label->fontMetrics();
    const QString text = label->text();
    const int width = std::min(box.width(), metrics.horizontalAdvance(text));
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    int x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() + 1 - width;
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    qsizetype lead = 0, trail = 0;
    while (lead < text.size() && text.at(lead).isSpace())
        ++lead;
    while (trail < text.size() - lead && text.at(text.size() - 1 - trail).isSpace())
        ++trail;
    const int leading = metrics.horizontalAdvance(text.left(lead)), trailing = metrics.horizontalAdvance(text.right(trail));
    const bool rtl = label->layoutDirection() == Qt::RightToLeft;
    QRect r(x + (rtl ? trailing : leading), box.top(), std::max(0, width - leading - trailing), box.height());
    return r.translated(label->pos());
}

// One-line labels side by side in one layout whose texts are drawn less than `gap` pixels apart:
// column headings read as one word ("AmountStatus").
inline QStringList textsRunTogether(QWidget *root, int gap = 3)
{
    QStringList out;
    QList<QLabel *> labels;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->wordWrap() && !label->text().trimmed().isEmpty() && label->pixmap().isNull() &&
            label->parentWidget() && label->parentWidget()->layout() && managedBy(label->parentWidget()->layout(), label))
            labels << label;
    }
    for (QLabel *a : labels) {
        for (QLabel *b : labels) {
            if (a >= b || a->parentWidget() != b->parentWidget())
                continue;
            const QRect ra = drawnTextRect(a), rb = drawnTextRect(b);
            if (ra.bottom() < rb.top() || rb.bottom() < ra.top())
                continue; // not on one line
            const int apart = std::max(rb.left() - ra.right() - 1, ra.left() - rb.right() - 1);
            if (apart < gap)
                out << widgetName(a) + QStringLiteral(" runs into ") + widgetName(b) + QStringLiteral(" (") +
                           QString::number(apart) + QStringLiteral(" px apart)");
        }
    }
    return out;
}

// The faults one per line, for a test's message.
inline std::string faultText(QWidget *root, const QStringList &mayStandOut = {})
{
    return layoutFaults(root, mayStandOut).join(QLatin1Char('\n')).toStdString();
}

} // namespace ravlo::test
