#pragma once

#include "domain/entities/settings.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QVariant>

#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace ravlo {

// One segment: a value of any type (as a QVariant), its label, icon, tooltip and whether it can
// be chosen.
struct ChoiceSegment
{
    QVariant value;
    QString label;
    std::optional<IconSubject> icon = std::nullopt;
    std::optional<QString> tooltip = std::nullopt;
    bool enabled = true;

    template<typename T>
    static ChoiceSegment of(const T &value, QString label, std::optional<IconSubject> icon = std::nullopt,
                            std::optional<QString> tooltip = std::nullopt, bool enabled = true)
    {
        return {QVariant::fromValue(value), std::move(label), icon, std::move(tooltip), enabled};
    }
};

// A few values side by side, one selected. It keeps no choice of its own: a tap reports the value
// and the caller passes the new selection back.
class SegmentedChoice : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SegmentedChoice(QList<ChoiceSegment> segments = {}, QWidget *parent = nullptr);

    void setSegments(const QList<ChoiceSegment> &segments);
    void setSelected(const QVariant &value);
    template<typename T>
    void select(const T &value) { setSelected(QVariant::fromValue(value)); }
    // Without a listener (interactive off) no segment can be chosen.
    void setInteractive(bool on);
    void setExpand(bool expand);
    void setDense(bool dense);
    void setSemanticLabel(const QString &label);
    // The segments' icons stand in for all labels when they do not all fit (a segment without an
    // icon keeps its cut label); otherwise only the labels are shown.
    void setIconsWhenNarrow(bool on);
    bool iconsWhenNarrow() const { return m_iconsWhenNarrow; }
    bool iconsOnly() const { return m_iconsOnly; }
    // The segment's label as painted: empty while only icons are shown.
    QString shownLabel(int index) const;

    QAbstractButton *segmentButton(int index) const;
    int count() const { return int(m_segments.size()); }
    // The position of the selected segment, -1 when the selection matches none.
    int selectedIndex() const;
    bool tappable(int index) const;
    bool dense() const { return m_dense; }
    bool touch() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void changed(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;

private:
    void recreate();
    void sync();
    void place();
    int segmentHeight() const;
    int gap() const;

    QList<ChoiceSegment> m_segments;
    QVariant m_selected;
    bool m_interactive = true;
    bool m_expand = false;
    bool m_dense = false;
    bool m_iconsWhenNarrow = false;
    bool m_iconsOnly = false;
    QList<QAbstractButton *> m_buttons;
    QButtonGroup *m_group = nullptr;
};

// The two editor modes as a dense choice, labelled "Editor mode".
class EditorModeSwitch final : public SegmentedChoice
{
    Q_OBJECT
public:
    explicit EditorModeSwitch(EditorMode mode, std::optional<QString> simpleLabel = std::nullopt,
                              std::optional<QString> simpleTooltip = std::nullopt, QWidget *parent = nullptr);
    void setMode(EditorMode mode);

Q_SIGNALS:
    void modeChanged(EditorMode mode);

protected:
    void retranslate() override;

private:
    std::optional<QString> m_simpleLabel, m_simpleTooltip;
};

// A 1 px rule, 28 px high, between groups of header actions.
class HeaderDivider final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit HeaderDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The top bar of the document editors: close or back, the title with the document's reference
// and its save state, and the actions at the end.
class EditorHeader final : public ThemedWidget
{
    Q_OBJECT
public:
    EditorHeader(QString title, bool compact, QList<QWidget *> actions = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setReference(const std::optional<QString> &reference);
    void setStatus(const std::optional<QString> &status, const std::optional<QColor> &color = std::nullopt);

    QToolButton *closeButton() const { return m_close; }
    QString subtitleText() const;
    bool referenceChipShown() const;
    bool statusDotShown() const;
    QLabel *titleLabel() const { return m_title; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void update_();
    QString trimmedReference() const;

    bool m_compact;
    QString m_titleText;
    std::optional<QString> m_reference, m_status;
    std::optional<QColor> m_statusColor;
    QToolButton *m_close = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;    // compact: reference · status
    QLabel *m_chip = nullptr;        // wide: the reference
    QLabel *m_statusText = nullptr;  // wide
    QWidget *m_dot = nullptr;        // wide
    QWidget *m_statusRow = nullptr;
};

} // namespace ravlo
