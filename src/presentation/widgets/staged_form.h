#pragma once

#include "presentation/widgets/form_detail.h"
#include "presentation/widgets/staged_form_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QHash>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ravlo {

class StagePage;
class StepList;
class StepProgress;
class StageFooter;

// The area that shows the current stage page: every page stays alive and keeps its state, only
// the current one is shown; it fades and slides in when the stage changes and follows a swipe.
class StagePageArea final : public StageLayoutScope
{
    Q_OBJECT
public:
    explicit StagePageArea(QWidget *parent = nullptr);

    // Where the current page sits now: the slide of its transition plus the drag offset, in px.
    int currentOffset() const;
    void place();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class StagedForm;
    QPointer<StagePage> m_current;
    qreal m_slide = 0;      // fraction of the width, signed, already mirrored
    qreal m_dragOffset = 0; // pixels
};

// A long form as stages, one page per stage: a step list, or a progress bar in narrow widths,
// the current page, and a footer with Back and Next. Its layout follows its own width: from
// 1348 px the list and an aside column, from 840 px the list, below that the bar.
class StagedForm final : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Layout { listAndAside, list, bar };
    // Builds or updates the footer for the navigation; given the footer it returned last time.
    using FooterBuilder = std::function<QWidget *(const StageNav &nav, QWidget *previous)>;

    StagedForm(StagedFormController *controller, FooterBuilder footerBuilder = {}, QWidget *aside = nullptr,
               std::function<void(const QString &)> onAdvance = {}, QWidget *parent = nullptr);

    static Layout layoutFor(qreal width);

    void setStages(QList<FormStage> stages);
    void setController(StagedFormController *controller);
    // False while the document is read-only or being submitted: the pages take no input.
    void setStagesEnabled(bool enabled);
    // Banners above the content of every page; called once per page.
    void setBanners(std::function<QList<QWidget *>()> make);

    // The forward move (advance callback, then next) and the backward move.
    void forward();
    void backward();

    Layout layoutKind() const { return m_layout; }
    StagePage *page(const QString &id) const { return m_pages.value(id); }
    StagePageArea *pageArea() const { return m_area; }
    StepList *stepList() const { return m_steps; }
    StepProgress *stepProgress() const { return m_progress; }
    QWidget *footer() const { return m_footer; }
    QWidget *asideColumn() const;
    QWidget *card() const { return m_card; }
    QString headerStepText() const;
    // The fraction of the width a new page slides in from (0.05, or 0.3 after a swipe).
    qreal slideAmount() const { return m_slideAmount; }
    QVariantAnimation &transition() { return m_transition; }
    qreal dragOffset() const { return m_area->m_dragOffset; }
    // Test seam: the clock of the swipe's velocity, in milliseconds.
    void setSwipeClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void controllerChanged();
    void rebuild();
    void placeCard();
    void applyLayout();
    void updateTransition();
    // The swipe follows touch and stylus input through the mouse events the platform makes of it,
    // so a tap still reaches the control under the finger. Points are in the page area's terms.
    void pointerDown(QPointF at, QWidget *hit);
    void pointerMove(QPointF at);
    void pointerUp(QPointF at);
    void pointerCancel();
    void settle();
    bool compactWindow() const;

    QPointer<StagedFormController> m_controller;
    QMetaObject::Connection m_listening;
    FooterBuilder m_footerBuilder;
    std::function<void(const QString &)> m_onAdvance;
    std::function<QList<QWidget *>()> m_banners;
    std::function<qint64()> m_clock;
    QList<FormStage> m_stages;
    QHash<QString, StagePage *> m_pages;
    std::optional<QString> m_shown;
    bool m_enabled = true;
    Layout m_layout = Layout::bar;
    bool m_compact = false;
    bool m_laidOut = false;

    QScrollArea *m_side;
    StepList *m_steps;
    QWidget *m_centre;
    QVBoxLayout *m_centreLayout;
    StepProgress *m_progress;
    QWidget *m_card;
    QVBoxLayout *m_cardLayout;
    QWidget *m_header;
    QLabel *m_headerStep;
    QLabel *m_headerTitle;
    QLabel *m_headerDescription;
    StagePageArea *m_area;
    QWidget *m_footer = nullptr;
    QScrollArea *m_aside;

    QVariantAnimation m_transition;
    qreal m_slideAmount = 0.05;
    bool m_swipeCompleting = false;
    QVariantAnimation m_settle;

    struct Swipe
    {
        int pointId = -1;
        QPointF start;
        QPointF last;
        bool recognised = false;
        QList<QPair<qint64, qreal>> samples; // time, x
    } m_swipe;
    QPointer<QWidget> m_pressed; // the control the tracked pointer went down on
};

} // namespace ravlo
