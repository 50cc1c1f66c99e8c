#pragma once

#include "presentation/widgets/staged_form_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QVariantAnimation>

class QLabel;
class QVBoxLayout;

namespace ravlo {

// "Step n of m" in the interface language (n counted from 1).
QString stepOfText(const AppLocalizations &l10n, int n, int m);

// One stage in the step list: a marker, the title and a subtitle.
class StepTile final : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Marker { current, problem, pending, pendingOptional, done };

    explicit StepTile(QWidget *parent = nullptr);
    void setStage(const FormStage &stage, int index, int count, bool current);

    Marker marker() const { return m_marker; }
    bool isCurrent() const { return m_current; }
    QString title() const;
    QString subtitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void restyle();

    Marker m_marker = Marker::pending;
    bool m_current = false;
    int m_number = 1;
    StageStatus m_status = StageStatus::todo;
    bool m_subtitleWarns = false;
    QLabel *m_title;
    QLabel *m_subtitle;
};

// The stages as a list of tiles under a "Steps" heading; a tap selects a stage.
class StepList final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit StepList(bool showKeyHints, QWidget *parent = nullptr);
    void setStages(const QList<FormStage> &stages, int index);
    QList<StepTile *> tiles() const { return m_tiles; }

Q_SIGNALS:
    void selected(int index);

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    bool m_showKeyHints;
    QLabel *m_heading;
    QVBoxLayout *m_tileLayout;
    QList<StepTile *> m_tiles;
    QWidget *m_footnote = nullptr;
    QLabel *m_nextHint = nullptr;
    QLabel *m_previousHint = nullptr;
};

// The narrow layout's strip: "Step n of m · title", "All steps", and one segment per stage.
class StepProgress final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit StepProgress(QWidget *parent = nullptr);
    void setStages(const QList<FormStage> &stages, int index);
    QString lineText() const;
    // The colour of each segment once its animation has ended.
    QList<QColor> segmentColors() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor targetColor(int i) const;

    QList<FormStage> m_stages;
    int m_index = 0;
    QList<QColor> m_from, m_to;
    QVariantAnimation m_fade;
};

// The all-steps sheet: the step list in a bottom sheet; a tap closes it and selects the stage.
void showAllSteps(QWidget *context, const QList<FormStage> &stages, int index, std::function<void(int)> onSelect);

} // namespace ravlo
