#pragma once

#include <QLabel>

namespace ravlo {

// A text broken into at most `maxLines` lines of `width` in `font` (joined with line breaks), the
// last ending in an ellipsis when the text needs more; elided says whether it did.
struct ClampedText
{
    QString text;
    bool elided = false;
};
ClampedText clampText(const QString &text, const QFont &font, int width, int maxLines);

// Plain text wrapped to at most a number of lines from the top; a text that needs more ends its
// last line in an ellipsis, and its tooltip says the whole text. Its height follows its width.
class ClampedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClampedLabel(int maxLines, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    // What is drawn: the whole text or its first lines and an ellipsis.
    QString shownText() const { return text(); }
    bool elided() const { return m_elided; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The text as drawn in a width of its content box.
    ClampedText shownAt(int width) const;
    int extraWidth() const;
    void clamp();

    int m_maxLines;
    QString m_full;
    bool m_elided = false;
};

} // namespace ravlo
