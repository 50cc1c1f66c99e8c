/*
 * Limits a label to a number of lines and shortens the last one when text is left over.
 * clampText() breaks the lines with QTextLayout and joins them with newlines; the label keeps the
 * full text apart and hands QLabel only the broken one, again after each change of text, size or
 * font.
 */
#include "presentation/widgets/clamped_label.h"

#include "presentation/widgets/elided_label.h"

#include <QEvent>
#include <QTextLayout>

#include <algorithm>

namespace ravlo {

ClampedLabel::ClampedLabel(int maxLines, QWidget *parent) : QLabel(parent), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    // The lines are broken here; the label only draws them, each one fitting its width.
    setWordWrap(true);
    setAlignment(Qt::AlignTop | Qt::AlignLeading);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ClampedLabel::setFullText(const QString &text)
{
    if (text == m_full && !text.isEmpty())
        return;
    m_full = text;
    updateGeometry();
    clamp();
}

int ClampedLabel::extraWidth() const
{
    // An indent below zero means that QLabel picks it itself, so it adds nothing here.
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin() + std::max(0, indent());
}

ClampedText clampText(const QString &text, const QFont &font, int width, int maxLines)
{
    // A newline in the result marks a line break made here, and heightForWidth() counts them, so
    // those of the text become spaces.
    const QString full = QString(text).replace(u'\n', u' ');
    if (full.isEmpty() || width <= 0)
        return {full, false};
    QTextLayout layout(full, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int lastStart = 0;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 2, the second line is met at size 1 and its start noted; a third, met at
        // size 2, only proves that text is left over.
        if (lines.size() == maxLines - 1)
            lastStart = line.textStart();
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        lines << full.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (!more)
        return {lines.join(u'\n'), false};
    const QFontMetrics metrics(font);
    // Taken from the last line's start to the end of the text, so that a word wrapped onto the
    // next line can still fill the remaining width in part.
    const QString rest = full.mid(lastStart).trimmed();
    lines.back() = elideToWidth(metrics, rest, width);
    return {lines.join(u'\n'), true};
}

ClampedText ClampedLabel::shownAt(int width) const
{
    return clampText(m_full, font(), width, m_maxLines);
}

int ClampedLabel::heightForWidth(int width) const
{
    const int room = width - extraWidth();
    const QString shown = shownAt(room).text;
    const QMargins m = contentsMargins();
    // An empty text still gets the height of one line.
    const int lines = shown.isEmpty() ? 1 : int(shown.count(u'\n')) + 1;
    return lines * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
}

QSize ClampedLabel::sizeHint() const
{
    // As a wrapped label asks: its text up to about forty characters wide.
    const int width = std::min(fontMetrics().horizontalAdvance(m_full), fontMetrics().averageCharWidth() * 40) + extraWidth();
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(QChar(0x2026)) + extraWidth();
    const QMargins m = contentsMargins();
    return {width, fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin()};
}

void ClampedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    clamp();
}

void ClampedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        clamp();
    }
}

void ClampedLabel::clamp()
{
    // Takes off the same insets as extraWidth(), so the text breaks where heightForWidth()
    // measured it.
    const ClampedText shown = shownAt(contentsRect().width() - 2 * margin() - std::max(0, indent()));
    m_elided = shown.elided;
    setToolTip(m_elided ? m_full : QString());
    setAccessibleName(m_full);
    // Setting a text makes QLabel ask for a new layout, which a resize that leaves the lines
    // unchanged should not cause.
    if (shown.text != text())
        QLabel::setText(shown.text);
}

} // namespace ravlo
