#pragma once

#include "presentation/widgets/themed_widget.h"

#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace ravlo {

// The bar of a selection on the products page: how many are selected (and how many of them the
// list does not show), and the actions on all of them. Labelled actions from 640 px of its own
// width, icon buttons below.
class SelectionBar final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> clear;
        std::function<void()> setCode;
        std::function<void()> setCategory;
        std::function<void(bool)> setOnTill;
        std::function<void()> remove;
    };

    SelectionBar(Actions actions, QWidget *parent = nullptr);
    void setCounts(int count, int hiddenCount);
    void setPinned(bool pinned);

    int count() const { return m_count; }
    bool labelled() const { return m_labelled; }
    QString countText() const;
    QString hiddenText() const;
    QLabel *hiddenLabel() const { return m_hidden; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *codeButton() const { return m_code; }
    QToolButton *categoryButton() const { return m_category; }
    QToolButton *tillButton() const { return m_till; }
    QToolButton *deleteButton() const { return m_delete; }
    QMenu *tillMenu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    void arrange();

    Actions m_actions;
    int m_count = 0;
    int m_hiddenCount = 0;
    bool m_pinned = false;
    bool m_labelled = true;
    QToolButton *m_clear;
    QLabel *m_countLabel;
    QLabel *m_hidden;
    QToolButton *m_code;
    QToolButton *m_category;
    QToolButton *m_till;
    QToolButton *m_delete;
    QMenu *m_menu;
    QAction *m_show;
    QAction *m_hide;
};

} // namespace ravlo
