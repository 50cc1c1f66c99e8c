#pragma once

#include <QTabBar>

namespace ravlo {

// The tabs row of the theme, painted in its tokens in both brightnesses: a 1 px `line` divider
// along its whole width, labels in the large label style (`ink` when selected, `inkSoft` at
// weight 500 otherwise) and a 2.5 px `primary` underline as wide as the selected label.
class ThemedTabBar final : public QTabBar
{
    Q_OBJECT
public:
    explicit ThemedTabBar(QWidget *parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QFont labelFont(bool selected) const;
};

} // namespace ravlo
