#pragma once

#include <QLabel>

class QFontMetrics;
class QPushButton;

namespace ravlo {

// One line of plain text cut with an ellipsis at the end when its width is short; it never asks
// its layout for more than the ellipsis, so a long text cannot widen a row.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    // What is drawn: the whole text or its start and an ellipsis.
    QString shownText() const { return text(); }
    bool elided() const { return text() != m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    QString m_full;
};

// The text's start and an ellipsis in `room` pixels (the whole text when it fits). Joined Arabic
// letters before the ellipsis can come out a little wider than asked, so it shrinks until it fits.
QString elideToWidth(const QFontMetrics &metrics, const QString &text, int room);

// Gives the button the width its layout leaves and shows its text whole when it fits, else its
// start and an ellipsis with the whole text in the tooltip (above `tip`, which it always shows).
void setElidedText(QPushButton *button, const QString &text, const QString &tip = {});

} // namespace ravlo
