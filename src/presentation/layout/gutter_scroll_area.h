#pragma once

#include <QScrollArea>

namespace ravlo {

// A vertical scroll area that lays its content out at one width whether or not its bar shows:
// the bar's width stays free at the end side. With a content whose height follows its width
// (wrapped text, a form grid, a table that turns into cards), a bar that comes and goes would
// change the width, the width the height, and the height the bar again, each resize inside the
// last one. Here the width depends on the area's own width alone; the content is as tall as its
// height for that width, or as the viewport when shorter.
class GutterScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit GutterScrollArea(QWidget *parent = nullptr);

    // Takes the content; it is sized by this area (not by widgetResizable).
    void setContent(QWidget *content);
    // The width the content is given for the area's current size.
    int contentWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void fit();
    void fitLater();

    bool m_fitQueued = false;
};

} // namespace ravlo
