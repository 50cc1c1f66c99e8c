#pragma once

#include "core/utils/decimal.h"
#include "presentation/widgets/staged_form_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>

class QHBoxLayout;
class QSpacerItem;
class QLabel;
class QPushButton;

namespace ravlo {

class MoneyText;

// The running total in a footer: a label over the amount; a tap runs its action.
class FooterTotal final : public QAbstractButton
{
    Q_OBJECT
public:
    FooterTotal(std::optional<Decimal> amount, QString currency, QString label, bool warn, std::function<void()> onTap,
                QWidget *parent = nullptr);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override {}
    bool event(QEvent *event) override;

private:
    bool m_warn;
    QLabel *m_label;
    MoneyText *m_amount;
};

// The row under a staged form: the total, Back and Next (or the last stage's own action).
class StageFooter final : public ThemedWidget
{
    Q_OBJECT
public:
    StageFooter(QWidget *total = nullptr, QWidget *lastAction = nullptr, QWidget *parent = nullptr);
    void setNav(const StageNav &nav);
    const StageNav &nav() const { return m_nav; }

    QPushButton *backButton() const { return m_back; }
    QPushButton *nextButton() const { return m_next; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    StageNav m_nav;
    bool m_compact = false;
    QHBoxLayout *m_row;
    QSpacerItem *m_gap;
    QWidget *m_total;
    QWidget *m_lastAction;
    QPushButton *m_back;
    QPushButton *m_next;
    QWidget *m_nextBox;
};

} // namespace ravlo
