#pragma once

#include "core/utils/decimal.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

#include <optional>

class QBoxLayout;
class QPainter;
class QLabel;
class QToolButton;

namespace ravlo {

// Ancestor flags that cards read: set on a widget, found up the parent chain.
struct SectionFlags
{
    // Cards below draw as grouped rows (the settings pages).
    static void setGrouped(QWidget *widget, bool grouped);
    static bool grouped(const QWidget *widget);
    // Cards below draw without chrome or heading.
    static void setBare(QWidget *widget, bool bare);
    static bool bare(const QWidget *widget);
};

// A titled card around a child; a grouped row inside grouped sections, bare inside bare ones.
class SectionCard final : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Mode { card, grouped, bare };

    SectionCard(std::optional<QString> title, std::optional<QString> subtitle, QWidget *trailing, QWidget *child,
                int margin = 18, std::optional<IconSubject> icon = std::nullopt, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    bool headingShown() const;
    void setTitle(const std::optional<QString> &title);
    void setSubtitle(const std::optional<QString> &subtitle);
    std::optional<QString> subtitle() const { return m_subtitle; }
    // The grouped row's heading beside its child (from 720 px) rather than above it.
    bool headingBeside() const { return m_beside; }
    // A card that goes without its resting shadow.
    void setShadowed(bool shadowed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void refreshTheme() override;

private:
    void arrange();

    std::optional<QString> m_title, m_subtitle;
    std::optional<IconSubject> m_icon;
    QWidget *m_trailing;
    QWidget *m_child;
    int m_margin;
    Mode m_mode = Mode::card;
    bool m_beside = false;
    bool m_shadowed = true;
    bool m_arranged = false;
    QWidget *m_heading = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QBoxLayout *m_layout = nullptr;
};

// A bordered box with a title, optional subtitle, then the child stretched to the full width.
class PanelCard final : public ThemedWidget
{
    Q_OBJECT
public:
    PanelCard(QString title, std::optional<QString> subtitle, QWidget *child, int margin = 16, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// The child on the surface: edge to edge below 600 px, a rounded, outlined panel from 600 px.
class ListPanel final : public ThemedWidget
{
    Q_OBJECT
public:
    ListPanel(QWidget *child, int maxWidth, QWidget *parent = nullptr);
    bool rounded() const { return width() >= 600; }
    QRect panelRect() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
    int m_maxWidth;
};

// An icon button that copies a text to the clipboard and confirms it with a message.
class CopyButton final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CopyButton(QString text, QWidget *parent = nullptr);
    QToolButton *button() const { return m_button; }

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    QString m_text;
    QToolButton *m_button;
};

// A label and a value at the end; negative values get a minus sign, emphasised rows bigger type.
class AmountRow final : public ThemedWidget
{
    Q_OBJECT
public:
    AmountRow(QString label, QString value, bool emphasised = false, bool negative = false, QWidget *parent = nullptr);
    QString valueText() const;

protected:
    void refreshTheme() override;

private:
    bool m_emphasised;
    QLabel *m_label;
    QLabel *m_value;
};

// An amount with its currency label, in the language's order.
class MoneyText final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit MoneyText(std::optional<Decimal> amount, QString currency = QStringLiteral("EGP"),
                       std::optional<qreal> size = std::nullopt, QWidget *parent = nullptr);
    QString amountText() const;
    QString currencyText() const;
    qreal currencySize() const;

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    std::optional<Decimal> m_amount;
    QString m_currency;
    std::optional<qreal> m_size;
    QLabel *m_amountLabel;
    QLabel *m_currencyLabel;
};

// A key cap, always left to right.
class KeyHint final : public ThemedWidget
{
    Q_OBJECT
public:
    KeyHint(QString label, bool onDark = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_onDark;
};

// A square tile with an icon centred at 0.53 of its size.
class IconTile final : public ThemedWidget
{
    Q_OBJECT
public:
    IconTile(IconSubject icon, int size, std::optional<QColor> iconColor = std::nullopt,
             std::optional<QColor> background = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconSubject m_icon;
    std::optional<QColor> m_iconColor, m_background;
};

// The child at most maxWidth wide, centred at the top.
class ContentWidth final : public QWidget
{
    Q_OBJECT
public:
    ContentWidth(QWidget *child, int maxWidth, QWidget *parent = nullptr);
};

// An icon flipped in right-to-left layouts (arrows, chevrons).
class MirroredIcon final : public ThemedWidget
{
    Q_OBJECT
public:
    MirroredIcon(IconSubject icon, int size = 20, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IconSubject m_icon;
    int m_size;
    std::optional<QColor> m_color;
};

// The child with a dashed outline painted over it.
class DashedOutline final : public ThemedWidget
{
    Q_OBJECT
public:
    DashedOutline(QWidget *child, qreal radius, qreal strokeWidth, bool circle = false, QWidget *parent = nullptr);
    void setShape(qreal radius, qreal strokeWidth, bool circle);
    // Painted by the overlay above the child.
    void paintOutline(QPainter &painter) const;

protected:
    void refreshTheme() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_child;
    qreal m_radius, m_stroke;
    bool m_circle;
    QWidget *m_overlay = nullptr;
};

} // namespace ravlo
