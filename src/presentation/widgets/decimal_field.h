#pragma once

#include "core/utils/decimal.h"
#include "presentation/widgets/synced_text_field.h"

#include <QPointer>

#include <optional>

class QAction;
class QToolButton;

namespace ravlo {

// A stored decimal as an input shows it: no grouping, no trailing fractional zeros; empty for none.
QString canonicalDecimalText(const std::optional<Decimal> &value);

// An exact decimal input: digits, "." and "," (and "-" where negatives are allowed) survive every
// edit; a valid number is reported, an unreadable one shows "Enter a number" and reports nothing.
class DecimalField final : public ThemedWidget
{
    Q_OBJECT
public:
    DecimalField(std::optional<Decimal> value, QString label, QWidget *parent = nullptr);

    void setValue(const std::optional<Decimal> &value);
    void setLabel(const QString &label);
    void setHint(const std::optional<QString> &hint);
    void setError(const std::optional<QString> &error);
    void setAllowNegative(bool allow);
    void setSuffixText(const std::optional<QString> &suffix);
    // A control inside the box at its end (none removes it); the field does not own the action.
    void setSuffixIcon(QAction *action);
    QAction *suffixIcon() const { return m_suffixIcon; }

    QString text() const { return m_edit->text(); }
    bool invalid() const { return m_invalid; }
    FieldLineEdit *lineEdit() const { return m_edit; }
    FieldShell *shell() const { return m_shell; }

Q_SIGNALS:
    void changed(const std::optional<Decimal> &value);
    void blurred();

private:
    void edited(const QString &text);
    void redecorate();

    QString m_label;
    std::optional<QString> m_error;
    std::optional<QString> m_suffix;
    QPointer<QAction> m_suffixIcon;
    bool m_allowNegative = false;
    bool m_invalid = false;
    FieldLineEdit *m_edit = nullptr;
    FieldShell *m_shell = nullptr;
    CharacterFilter *m_filter = nullptr;
};

// A quantity between a decrease and an increase button; the caller's shell shows its errors.
class QuantityStepper final : public ThemedWidget
{
    Q_OBJECT
public:
    QuantityStepper(std::optional<Decimal> value, int height = 48, QWidget *parent = nullptr);

    void setValue(const std::optional<Decimal> &value);
    void setInvalid(bool invalid);

    QString text() const { return m_edit->text(); }
    QToolButton *decreaseButton() const { return m_decrease; }
    QToolButton *increaseButton() const { return m_increase; }
    FieldLineEdit *lineEdit() const { return m_edit; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void changed(const std::optional<Decimal> &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void step(int delta);
    void updateButtons();

    std::optional<Decimal> m_value;
    int m_height;
    bool m_invalid = false;
    FieldLineEdit *m_edit = nullptr;
    QToolButton *m_decrease = nullptr;
    QToolButton *m_increase = nullptr;
};

} // namespace ravlo
