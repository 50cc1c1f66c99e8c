#pragma once

#include <QWidget>

namespace ravlo {

// Whether the optional fields of a stage are shown, for the field groups inside it. A field group
// asks `optionalShown(itself)` and listens to `of(itself)` for changes; outside any staged form
// there is no FormDetail and every field is shown.
class FormDetail final : public QWidget
{
    Q_OBJECT
public:
    explicit FormDetail(QWidget *child, bool optionalShown = true, QWidget *parent = nullptr);

    bool shown() const { return m_shown; }
    // Emits optionalShownChanged only when the flag changes.
    void setOptionalShown(bool shown);

    // The nearest FormDetail at or above the widget, or null.
    static FormDetail *of(const QWidget *widget);
    // Its flag, or true when there is none.
    static bool optionalShown(const QWidget *widget);

Q_SIGNALS:
    void optionalShownChanged(bool shown);

private:
    bool m_shown;
};

// Whether a staged form shows its aside column, for the stage pages below it (a review page
// leaves out the totals that the aside already shows).
class StageLayoutScope : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool asideShown() const { return m_asideShown; }
    void setAsideShown(bool shown);

    // The flag of the nearest scope at or above the widget; false when there is none.
    static bool asideShownOf(const QWidget *widget);
    static StageLayoutScope *of(const QWidget *widget);

Q_SIGNALS:
    void asideShownChanged(bool shown);

private:
    bool m_asideShown = false;
};

} // namespace ravlo
