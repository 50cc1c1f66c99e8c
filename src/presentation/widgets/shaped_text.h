#pragma once

#include <QCache>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <vector>

class QPainter;

namespace ravlo {

// A text shaped once for a font and direction, drawn in a rectangle exactly as
// QPainter::drawText(rect, flags, text) draws it (mnemonics and tab stops aside), without
// shaping it again: rows of long lists paint from these.
class ShapedText
{
public:
    ShapedText(const QString &text, const QFont &font, Qt::LayoutDirection direction);

    // The advance of its widest line, trailing spaces aside.
    qreal width() const { return m_width; }
    void draw(QPainter *painter, const QRectF &rect, int flags) const;

private:
    QTextLayout m_layout;
    Qt::LayoutDirection m_direction;
    qreal m_width = 0;
    qreal m_height = 0;
};

// The texts last drawn, by text, painter font and direction, up to a number of texts.
class ShapedTexts
{
public:
    explicit ShapedTexts(int capacity) : m_cache(capacity) {}

    // The text in the painter's font and direction; valid until the next call.
    const ShapedText &of(QPainter *painter, const QString &text);
    // Draws the text as painter->drawText(rect, flags, text) would.
    void draw(QPainter *painter, const QRectF &rect, int flags, const QString &text);
    void clear() { m_cache.clear(); }

    struct Key
    {
        QString text;
        QFont font;
        Qt::LayoutDirection direction;
        int dpi;
        bool operator==(const Key &) const = default;
    };

private:
    QCache<Key, ShapedText> m_cache;
};

size_t qHash(const ShapedTexts::Key &key, size_t seed = 0);

} // namespace ravlo
