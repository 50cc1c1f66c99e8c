#pragma once

#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVariantAnimation;

namespace ravlo {

// The writing direction a text asks for by its first strong character; none for a text without
// letters or digits (the surrounding screen's direction applies).
std::optional<Qt::LayoutDirection> contentDirection(QStringView text);

// " (Optional)" in the active language: a label ending in it marks an optional field.
QString optionalSuffix(const AppLocalizations &l10n);
// " (Required)": a label ending in it marks a field that a rule made required where it is
// usually optional.
QString requiredSuffix(const AppLocalizations &l10n);

// The label without the optional or required suffix, and which one it carried.
struct FieldLabelParts
{
    QString text;
    bool optional = false;
    bool required = false;
};
FieldLabelParts splitOptionalLabel(const QString &label, const AppLocalizations &l10n);

// A rounded tag reading "Optional" (or "Required") in the active language.
class OptionalTag final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit OptionalTag(QWidget *parent = nullptr);
    void setRequired(bool required);
    bool required() const { return m_required; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void retranslate() override { updateGeometry(); }

private:
    bool m_required = false;
};

// A code on a rounded tag in the monospace face, always left to right, cut with an ellipsis.
class CodeChip final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CodeChip(QString code, qreal fontSize = 12.5, QWidget *parent = nullptr);
    void setCode(const QString &code);
    QString code() const { return m_code; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Paints a chip into `rect` (its natural width at most), as the option rows draw it.
    static QRect paint(QPainter &painter, const QRect &rect, const QString &code, qreal fontSize, const J8Tokens &tokens);
    static QSize naturalSize(const QString &code, qreal fontSize);
    // The code as a chip of that width shows it (cut with an ellipsis when it does not fit).
    static QString shownText(const QString &code, qreal fontSize, int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_code;
    qreal m_fontSize;
};

// The decoration every text-like control of the field family shares: no label inside the
// outline (the label is the accessible name only), the error outline when `error`, suffix text
// inside the end of the box.
struct FieldDecoration
{
    QString label;
    bool enabled = true;
    bool error = false;
    std::optional<QString> suffixText = {};
};
void shellDecoration(QLineEdit *edit, const FieldDecoration &decoration);

// The frame of every field: the label line (with an Optional tag), the control inside a 4 px ring
// that shows focus and error, and one line under it with the error or else the hint.
class FieldShell final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit FieldShell(QWidget *child, QString label = {}, QWidget *parent = nullptr);
    ~FieldShell() override;

    void setLabel(const QString &label);
    void setHint(const std::optional<QString> &hint);
    void setError(const std::optional<QString> &error);
    void setFocusRing(bool on);

    QWidget *child() const { return m_child; }
    QString label() const { return m_label; }
    bool focused() const { return m_focused; }
    // What the line under the control shows (empty when it is hidden).
    QString lineText() const;
    bool lineIsError() const { return m_error.has_value(); }
    bool optionalTagShown() const;
    // What the tag after the label says, empty without one.
    QString tagText() const;
    QString shownLabel() const;
    // The label as drawn: cut with an ellipsis when its line is too narrow.
    QString drawnLabel() const;
    // The colour the ring is heading for; transparent when none is drawn.
    QColor ringColor() const;
    // The control's rectangle in this widget's coordinates.
    QRect controlRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void focusMoved(QWidget *now);
    void updateLine();
    void updateRing();

    QWidget *m_child = nullptr;
    QString m_label;
    std::optional<QString> m_hint, m_error;
    bool m_ring = true;
    bool m_focused = false;
    QLabel *m_labelText = nullptr;
    OptionalTag *m_tag = nullptr;
    QWidget *m_labelRow = nullptr;
    QLabel *m_lineIcon = nullptr;
    QLabel *m_lineText = nullptr;
    QWidget *m_line = nullptr;
    QColor m_ringShown = Qt::transparent;
    QColor m_ringTarget = Qt::transparent;
    QVariantAnimation *m_ringAnimation = nullptr;
    QMetaObject::Connection m_focusWatch;
};

// A label above a value (selectable), "—" when there is none, and a copy button when asked.
class KeyValue final : public ThemedWidget
{
    Q_OBJECT
public:
    KeyValue(QString label, std::optional<QString> value, bool copyable = false, bool emphasis = false,
             QWidget *parent = nullptr);
    QString valueText() const;
    bool copyShown() const { return m_copy != nullptr; }

protected:
    void refreshTheme() override;

private:
    bool m_emphasis;
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
    QWidget *m_copy = nullptr;
};

} // namespace ravlo
