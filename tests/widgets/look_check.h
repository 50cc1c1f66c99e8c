#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <cmath>
#include <string>

namespace ravlo::test {

// WCAG 2 contrast ratio of two opaque colours.
inline double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent colour laid over an opaque one.
inline QColor over(const QColor &top, const QColor &below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

// A label as the window drew it: its background (the commonest colour in its box), the colour its
// palette gives its text, and the drawn pixel that stands out most from the background.
struct DrawnLabel
{
    QString text;
    QColor background, ink, drawn;
    double inkRatio = 0, drawnRatio = 0;
};

inline QList<DrawnLabel> drawnLabels(QWidget *window, const QImage &image)
{
    QList<DrawnLabel> out;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisible() || !label->isEnabled() || label->text().trimmed().isEmpty())
            continue;
        const QRect box = label->visibleRegion().boundingRect().translated(label->mapTo(window, QPoint(0, 0))) & image.rect();
        if (box.width() < 6 || box.height() < 6)
            continue;
        QHash<QRgb, int> counts;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb common = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                common = it.key();
            }
        }
        DrawnLabel d;
        d.text = label->text();
        d.background = QColor(common);
        d.ink = over(label->palette().color(label->foregroundRole()), d.background);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const double r = contrastRatio(QColor(it.key()), d.background);
            if (r > d.drawnRatio) {
                d.drawnRatio = r;
                d.drawn = QColor(it.key());
            }
        }
        d.inkRatio = contrastRatio(d.ink, d.background);
        if (d.drawnRatio > 1.0) // something was drawn
            out.append(d);
    }
    return out;
}

// What a screen shows, comparable between a screen switched live and one built fresh: each
// visible label's and button's text with its font and colour, sorted.
inline QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text() + QLatin1Char('|') + button->toolTip();
        else
            continue;
        if (text.isEmpty() || text == QLatin1String("|"))
            continue;
        const QFont f = w->font();
        out << QStringLiteral("%1 [%2 %3 %4 %5]")
                   .arg(text, f.family())
                   .arg(f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize())
                   .arg(f.weight())
                   .arg(w->palette().color(w->foregroundRole()).name(QColor::HexArgb));
    }
    out.sort();
    return out;
}

// The lines that one of two visibleTexts lists holds and the other does not, both ways; empty
// when they agree.
inline std::string textDifferences(const QStringList &live, const QStringList &fresh)
{
    QStringList onlyLive, onlyFresh;
    for (const QString &t : live)
        if (!fresh.contains(t))
            onlyLive << t;
    for (const QString &t : fresh)
        if (!live.contains(t))
            onlyFresh << t;
    if (onlyLive.isEmpty() && onlyFresh.isEmpty())
        return {};
    const QString text = QStringLiteral("only live:\n    ") + onlyLive.join(QStringLiteral("\n    ")) +
                         QStringLiteral("\n  only fresh:\n    ") + onlyFresh.join(QStringLiteral("\n    "));
    return text.toStdString();
}

} // namespace ravlo::test
