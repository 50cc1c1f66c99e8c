/*
 * Shows a form of several stages one page at a time, with the step list, header, footer and aside
 * arranged by the width. The controller holds the current stage: the footer, shortcuts, step list
 * and swipes ask it to move, and its changed signal leads through controllerChanged to rebuild,
 * which brings pages, texts and footer in line. The page's place is the sum of m_slide, from the
 * transition, and m_dragOffset, from the finger or the settling animation. An event filter on the
 * application feeds touch and stylus input to the pointer methods.
 */
#include "presentation/widgets/staged_form.h"

#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/checks_card.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/staged_form_footer.h"
#include "presentation/widgets/staged_form_page.h"
#include "presentation/widgets/staged_form_steps.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace ravlo {

namespace {

// The card of the two wide layouts; in the narrow layout nothing is painted.
class StageCard final : public QWidget
{
public:
    using QWidget::QWidget;
    bool framed = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!framed)
            return;
        paintCardSurface(this);
    }
};

QScrollArea *scrollColumn(QWidget *child, QWidget *parent)
{
    auto *scroll = new GutterScrollArea(parent);
    scroll->setContent(child);
    return scroll;
}

// Counts from its first call, so only the difference of two readings means something. Changes of
// the system clock do not disturb it, which the swipe speed relies on.
qint64 monotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// Null answers false, so the focus widget can be passed in unchecked.
bool isTextField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

} // namespace

StagePageArea::StagePageArea(QWidget *parent) : StageLayoutScope(parent) {}

// The slide is a share of the width and the drag is in pixels: 0.05 of 400 and a drag of 10 give
// 30.
int StagePageArea::currentOffset() const { return qRound(m_slide * width() + m_dragOffset); }

void StagePageArea::place()
{
    if (m_current)
        m_current->setGeometry(rect().translated(currentOffset(), 0));
}

void StagePageArea::resizeEvent(QResizeEvent *event)
{
    StageLayoutScope::resizeEvent(event);
    // Hidden pages are sized too, so that they fit when they are shown; place then moves the
    // current one back to its offset.
    for (auto *page : findChildren<StagePage *>(Qt::FindDirectChildrenOnly))
        page->setGeometry(rect());
    place();
}

StagedForm::StagedForm(StagedFormController *controller, FooterBuilder footerBuilder, QWidget *aside,
                       std::function<void(const QString &)> onAdvance, QWidget *parent)
    : ThemedWidget(parent), m_footerBuilder(std::move(footerBuilder)), m_onAdvance(std::move(onAdvance)), m_clock(monotonicMs)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_steps = new StepList(true);
    auto *sideBox = new QWidget;
    auto *sideLayout = new QVBoxLayout(sideBox);
    setEdgeMargins(sideLayout, 16, 24, 8, 24);
    sideLayout->addWidget(m_steps);
    m_side = scrollColumn(sideBox, this);
    // This width and that of the aside return as plain numbers in kAsideFrom and placeCard, so
    // they change together.
    m_side->setFixedWidth(232);
    row->addWidget(m_side);

    m_centre = new QWidget(this);
    m_centreLayout = new QVBoxLayout(m_centre);
    m_centreLayout->setSpacing(0);
    m_progress = new StepProgress(m_centre);
    m_centreLayout->addWidget(m_progress);
    auto *card = new StageCard(m_centre);
    m_card = card;
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(0);
    m_header = new QWidget(m_card);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(24, 20, 24, 6);
    headerLayout->setSpacing(2);
    m_headerStep = new QLabel(m_header);
    m_headerTitle = new QLabel(m_header);
    m_headerDescription = new QLabel(m_header);
    for (QLabel *label : {m_headerStep, m_headerTitle, m_headerDescription}) {
        label->setTextFormat(Qt::PlainText);
        headerLayout->addWidget(label);
    }
    m_headerDescription->setWordWrap(true);
    m_cardLayout->addWidget(m_header);
    m_area = new StagePageArea(m_card);
    // Touch and stylus are followed as the window receives them (see eventFilter).
    qApp->installEventFilter(this);
    // The footer is added to this layout later, by rebuild, and so lands below the page area.
    m_cardLayout->addWidget(m_area, 1);
    m_centreLayout->addWidget(m_card, 1);
    row->addWidget(m_centre, 1);

    auto *asideBox = new QWidget;
    auto *asideLayout = new QVBoxLayout(asideBox);
    setEdgeMargins(asideLayout, 0, 24, 24, 24);
    if (aside)
        asideLayout->addWidget(aside);
    asideLayout->addStretch(1);
    m_aside = scrollColumn(asideBox, this);
    m_aside->setFixedWidth(296 + 24);
    row->addWidget(m_aside);

    m_transition.setDuration(220);
    m_transition.setStartValue(0.0);
    m_transition.setEndValue(1.0);
    m_transition.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_transition, &QVariantAnimation::valueChanged, this, &StagedForm::updateTransition);
    // When finished arrives the animation no longer runs, so updateTransition takes the end state
    // and removes the opacity effect.
    connect(&m_transition, &QVariantAnimation::finished, this, &StagedForm::updateTransition);
    m_settle.setDuration(200);
    m_settle.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_settle, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_area->m_dragOffset = value.toReal();
        m_area->place();
    });

    connect(m_steps, &StepList::selected, this, [this](int i) {
        if (m_controller && i < m_stages.size())
            m_controller->goTo(m_stages.at(i).id);
    });
    connect(m_progress, &QAbstractButton::clicked, this, [this] {
        if (!m_controller)
            return;
        // By the time a step is chosen the form may be gone or have fewer stages, so the callback
        // checks both again.
        QPointer<StagedForm> self(this);
        showAllSteps(this, m_stages, m_controller->index(), [self](int i) {
            if (self && self->m_controller && i < self->m_stages.size())
                self->m_controller->goTo(self->m_stages.at(i).id);
        });
    });

    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    // The keys answer only while the focus is on the form or inside it; showEvent takes the focus
    // for that reason.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, &StagedForm::forward);
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, &StagedForm::backward);

    // Comes after the widgets and animations are set up, because the rebuild it leads to uses
    // them.
    setController(controller);
    refreshTheme();
}

namespace {

// Beside the step list (232) and its card margins (28 + 28), the aside (296 + 24) leaves the card
// 316 px less. The card of the list layout stops growing at what the aside layout gives it where
// it starts, so that the card never narrows as the form widens (the lines' table at 1280 px
// turning to cards at 1350).
constexpr int kListCardMax = 744;
// Adds up to 1348, where the aside layout leaves the card 1348 - 232 - 52 - 320 = 744, exactly the
// most it gets in the list layout.
constexpr int kAsideFrom = kListCardMax + 232 + 28 + 24 + 296 + 24;

} // namespace

StagedForm::Layout StagedForm::layoutFor(qreal width)
{
    if (width >= kAsideFrom)
        return Layout::listAndAside;
    if (width >= 840)
        return Layout::list;
    return Layout::bar;
}

QWidget *StagedForm::asideColumn() const { return m_aside; }

bool StagedForm::compactWindow() const { return WindowSize::of(this) == WindowSize::compact; }

void StagedForm::setController(StagedFormController *controller)
{
    if (controller == m_controller && m_listening)
        return;
    // The former controller is let go first, or its changes would go on rebuilding this form. With
    // a null controller rebuild returns at once and the pages stay as they were.
    disconnect(m_listening);
    m_controller = controller;
    if (controller)
        m_listening = connect(controller, &StagedFormController::changed, this, &StagedForm::controllerChanged);
    rebuild();
}

void StagedForm::setStages(QList<FormStage> stages)
{
    m_stages = std::move(stages);
    rebuild();
}

void StagedForm::setStagesEnabled(bool enabled)
{
    m_enabled = enabled;
    rebuild();
}

void StagedForm::setBanners(std::function<QList<QWidget *>()> make)
{
    m_banners = std::move(make);
    // The maker runs once for each page, since a widget has one parent and cannot stand on two
    // pages. Pages made later get theirs in rebuild.
    for (StagePage *page : std::as_const(m_pages))
        page->setBanners(m_banners ? m_banners() : QList<QWidget *>{});
}

void StagedForm::forward()
{
    if (!m_controller || m_controller->isLast())
        return;
    // The callback runs before the move and is given the stage being left. Going backward does not
    // call it.
    if (m_controller->current() && m_onAdvance)
        m_onAdvance(*m_controller->current());
    // Tested again because the callback may have taken the controller away.
    if (m_controller)
        m_controller->next();
}

void StagedForm::backward()
{
    if (m_controller)
        m_controller->back();
}

void StagedForm::controllerChanged()
{
    // Compared before rebuild, which overwrites m_shown. A change that stays on the same stage
    // rebuilds without an animation.
    if (m_controller && m_controller->current() != m_shown) {
        // A finished swipe brings the next page in from further out than a button does: 120 px
        // against 20 in a form 400 wide.
        m_slideAmount = m_swipeCompleting ? 0.3 : 0.05;
        m_transition.stop();
        m_transition.start();
    }
    rebuild();
}

// Brings the whole form in line with the stages and the controller. It may run at any change,
// since a page whose stage id remains is kept and refreshed, not made again, and so are its
// fields. The steps build on each other: ids are synced, pages added and removed, the layout
// chosen, and only then are pages refreshed, because they are told the layout.
void StagedForm::rebuild()
{
    if (!m_controller)
        return;
    QStringList ids;
    for (const FormStage &stage : std::as_const(m_stages))
        ids.append(stage.id);
    // The current stage is read after the sync, so that it belongs to the new ids; the index is
    // used with m_stages from here on.
    const int index = m_controller->sync(ids);
    m_shown = m_controller->current();

    // Pages follow their stage id: new stages get a page, pages of removed stages go.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!ids.contains(it.key())) {
            delete it.value();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    for (const FormStage &stage : std::as_const(m_stages)) {
        if (!m_pages.contains(stage.id)) {
            auto *page = new StagePage(stage, m_controller, m_area);
            page->setGeometry(m_area->rect());
            if (m_banners)
                page->setBanners(m_banners());
            m_pages.insert(stage.id, page);
        }
    }
    m_layout = layoutFor(width());
    m_compact = compactWindow();
    applyLayout();
    const bool wide = m_layout != Layout::bar;
    for (const FormStage &stage : std::as_const(m_stages))
        m_pages.value(stage.id)->refresh(stage, m_enabled, wide, m_compact);

    m_steps->setStages(m_stages, index);
    m_progress->setStages(m_stages, index);
    const AppLocalizations &l10n = activeL10n();
    const int count = int(m_stages.size());
    // Without stages there is no entry to read at the index, so the header keeps its texts.
    if (count > 0) {
        const FormStage &current = m_stages.at(index);
        m_headerStep->setText(stepOfText(l10n, index + 1, count));
        m_headerTitle->setText(current.title);
        m_headerDescription->setText(current.description.value_or(QString()));
        m_headerDescription->setVisible(current.description.has_value());
    }

    StageNav nav;
    nav.index = index;
    nav.count = count;
    // The footer keeps these callbacks, so they check that the form still exists.
    QPointer<StagedForm> self(this);
    nav.onBack = [self] {
        if (self)
            self->backward();
    };
    nav.onNext = [self] {
        if (self)
            self->forward();
    };
    nav.previousTitle = index > 0 && index - 1 < count ? m_stages.at(index - 1).title : QString();
    nav.nextTitle = index + 1 < count ? m_stages.at(index + 1).title : QString();
    nav.inCard = wide;
    nav.showsSummary = m_layout != Layout::listAndAside;
    if (m_footerBuilder) {
        // The builder is handed the footer in use and may return it updated or give a new one. A
        // different answer replaces and deletes the old one, and null leaves the form without a
        // footer.
        QWidget *footer = m_footerBuilder(nav, m_footer);
        if (footer != m_footer) {
            delete m_footer;
            m_footer = footer;
            if (m_footer) {
                m_cardLayout->addWidget(m_footer);
                keepMessagesAbove(m_footer);
            }
        }
    } else {
        // The built-in footer is made on the first rebuild and afterwards only given the new
        // navigation.
        auto *own = qobject_cast<StageFooter *>(m_footer);
        if (!own) {
            own = new StageFooter(nullptr, nullptr, m_card);
            m_cardLayout->addWidget(own);
            m_footer = own;
        }
        own->setNav(nav);
    }

    StagePage *current = m_shown ? m_pages.value(*m_shown) : nullptr;
    // Shown before the others are hidden, because a hidden page could not take over the focus at
    // once.
    if (current)
        current->show();
    // A page hidden with the focus inside would hand it on to its next field and scroll there,
    // losing its scroll position: the focus moves to the shown page first.
    const QWidget *focus = QApplication::focusWidget();
    for (StagePage *page : std::as_const(m_pages)) {
        if (page != current && focus && page->isAncestorOf(focus)) {
            if (current)
                current->setFocus(Qt::OtherFocusReason);
            else
                m_area->setFocus(Qt::OtherFocusReason);
        }
    }
    for (StagePage *page : std::as_const(m_pages)) {
        if (page != current)
            page->hide();
    }
    if (current != m_area->m_current) {
        // A page left in the middle of its fade would come back half transparent if it kept the
        // effect.
        if (m_area->m_current)
            m_area->m_current->setGraphicsEffect(nullptr);
        m_area->m_current = current;
    }
    // Needed without an animation too: it puts the new current page at its offset.
    updateTransition();
}

void StagedForm::applyLayout()
{
    const bool wide = m_layout != Layout::bar;
    m_side->setVisible(wide);
    m_aside->setVisible(m_layout == Layout::listAndAside);
    m_progress->setVisible(!wide);
    m_header->setVisible(wide);
    // The cast holds because the constructor makes the card as a StageCard.
    static_cast<StageCard *>(m_card)->framed = wide;
    placeCard();
    m_area->setAsideShown(m_layout == Layout::listAndAside);
    m_card->update();
}

void StagedForm::placeCard()
{
    switch (m_layout) {
    case Layout::bar: m_centreLayout->setContentsMargins(0, 0, 0, 0); return;
    case Layout::listAndAside: setEdgeMargins(m_centreLayout, 28, 24, 24, 24); return;
    case Layout::list: break;
    }
    // The card stops growing and stands in the middle.
    const int extra = std::max(0, width() - 232 - 28 - 28 - kListCardMax);
    // At a width of 1200 the extra is 1200 - 232 - 56 - 744 = 168, so 84 more on each side. An odd
    // 169 splits into 84 and 85, which keeps the card at exactly 744.
    setEdgeMargins(m_centreLayout, 28 + extra / 2, 24, 28 + extra - extra / 2, 24);
}

void StagedForm::updateTransition()
{
    StagePage *current = m_area->m_current;
    if (!current)
        return;
    const bool running = m_transition.state() == QAbstractAnimation::Running;
    // An animation that does not run counts as finished, which gives a slide of 0 and full
    // opacity.
    const qreal t = running ? m_transition.currentValue().toReal() : 1.0;
    // A forward move brings the page in from the trailing side: the right in English, the left in Arabic.
    const int direction = m_controller ? m_controller->direction() : 1;
    const qreal mirror = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    // With direction 1, left to right, an amount of 0.05 and a width of 400, the page starts 20 px
    // to the right, is at 10 when t is 0.5 and ends at 0.
    m_area->m_slide = (1 - t) * m_slideAmount * direction * mirror;
    if (running && t < 1) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(current->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(current);
            current->setGraphicsEffect(effect);
        }
        effect->setOpacity(t);
    } else if (current->graphicsEffect()) {
        current->setGraphicsEffect(nullptr);
    }
    m_area->place();
}

void StagedForm::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // Crossing 840 or 1348 px moves the same page area into the other layout; nothing is rebuilt.
    if (layoutFor(event->size().width()) != m_layout || compactWindow() != m_compact || !m_laidOut) {
        m_laidOut = true;
        rebuild();
    } else if (m_layout == Layout::list) {
        placeCard();
    }
}

void StagedForm::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_headerStep, AppFonts::make(theme.families(TextRole::labelMedium), 12.5, 500), theme.tokens.inkMuted);
    styleLabel(m_headerTitle, theme.font(TextRole::titleLarge), theme.tokens.ink);
    styleLabel(m_headerDescription, theme.font(TextRole::bodySmall), theme.tokens.inkSoft);
}

void StagedForm::retranslate() { rebuild(); }

// Asks whether the header would show within the form, so the answer is right even before the form
// itself is on screen.
QString StagedForm::headerStepText() const { return m_header->isVisibleTo(this) ? m_headerStep->text() : QString(); }

void StagedForm::settle()
{
    m_settle.stop();
    if (qFuzzyIsNull(m_area->m_dragOffset))
        return;
    // Starts from where the page stands now, so a page let go in mid-drag glides back without a
    // jump.
    m_settle.setStartValue(m_area->m_dragOffset);
    m_settle.setEndValue(0.0);
    m_settle.start();
}

bool StagedForm::eventFilter(QObject *watched, QEvent *event)
{
    // Input reaches the window before any widget: watched there, every event is seen once.
    const QEvent::Type type = event->type();
    // The filter is on the application and sees the events of every object, so it first narrows
    // them to the four types and to this form's own window.
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
         type != QEvent::Wheel) ||
        !watched->isWindowType() || watched != static_cast<QObject *>(window()->windowHandle()))
        return ThemedWidget::eventFilter(watched, event);
    // Finds the innermost widget under the point, or null outside the page area, so that a swipe
    // cannot start on the header or the footer.
    const auto hitAt = [this](QPointF global) -> QWidget * {
        QWidget *hit = window()->childAt(window()->mapFromGlobal(global.toPoint()));
        return hit && (hit == m_area || m_area->isAncestorOf(hit)) ? hit : nullptr;
    };
    if (type == QEvent::Wheel) {
        // A horizontal scroll inside the page, outside a text field, ends the swipe; it still scrolls.
        auto *wheel = static_cast<QWheelEvent *>(event);
        // A plain wheel reports no pixels, only angles; just the larger of the two directions
        // matters here.
        const QPoint d = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
        QWidget *hit = hitAt(wheel->globalPosition());
        if (m_swipe.pointId >= 0 && std::abs(d.x()) > std::abs(d.y()) && hit && !isTextField(hit))
            pointerCancel();
        return false;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Measured in the page area, which stays put while the page inside it moves, so the
    // differences are the finger's own movement.
    const QPointF at = m_area->mapFromGlobal(mouse->globalPosition());
    if (type == QEvent::MouseButtonPress) {
        const QPointingDevice *device = mouse->pointingDevice();
        // A mouse starts no swipe; its presses pass through as usual.
        const bool touchLike = device && (device->type() == QInputDevice::DeviceType::TouchScreen ||
                                          device->type() == QInputDevice::DeviceType::Stylus);
        if (mouse->button() == Qt::LeftButton && touchLike)
            pointerDown(at, hitAt(mouse->globalPosition()));
    } else if (m_swipe.pointId >= 0) {
        if (type == QEvent::MouseMove)
            pointerMove(at);
        else if (mouse->button() == Qt::LeftButton)
            pointerUp(at);
    }
    return false;
}

void StagedForm::pointerDown(QPointF at, QWidget *hit)
{
    // A press is followed only in a compact window, on the page area, and while no other is
    // followed: a pointId of 0 or more means one is.
    if (!hit || !compactWindow() || m_swipe.pointId >= 0)
        return;
    // A drag inside the focused text field selects text.
    const QWidget *focus = QApplication::focusWidget();
    if (isTextField(focus) && m_area->isAncestorOf(focus) && focus->rect().contains(focus->mapFrom(m_area, at.toPoint())))
        return;
    m_swipe = Swipe{0, at, at, false, {{m_clock(), at.x()}}};
    m_pressed = hit;
}

void StagedForm::pointerCancel()
{
    // Read before the reset. A swipe that was not recognised has not moved the page, so there is
    // nothing to settle.
    const bool recognised = m_swipe.recognised;
    m_swipe = Swipe{};
    m_pressed.clear();
    if (recognised)
        settle();
}

void StagedForm::pointerUp(QPointF position)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Positive towards the next stage.
    const auto reading = [rtl](qreal dx) { return rtl ? dx : -dx; };
    // The state is copied and cleared first, so that the move to another stage below already finds
    // no swipe under way.
    const Swipe swipe = m_swipe;
    m_swipe = Swipe{};
    m_pressed.clear();
    if (!swipe.recognised)
        return;
    const qreal o = reading(m_area->m_dragOffset);
    qreal v = 0;
    // The velocity over the last 100 ms of samples.
    const qint64 now = m_clock();
    QList<QPair<qint64, qreal>> samples = swipe.samples;
    samples.append({now, position.x()});
    int first = int(samples.size()) - 1;
    // Steps back through samples at most 100 ms old. With samples at 0, 60 and 120 and the release
    // at 180 it stops at 120, so the speed covers 60 ms. A finger that rested before lifting
    // leaves only the release itself, so the speed is 0.
    while (first > 0 && now - samples.at(first - 1).first <= 100)
        --first;
    const qint64 dt = now - samples.at(first).first;
    if (dt > 0)
        v = reading((position.x() - samples.at(first).second) * 1000.0 / dt);
    const qreal w = width();
    // The speed must point the same way as the drag: a page dragged forward and flicked back is
    // not a fling.
    const bool fling = std::abs(v) > 400 && ((v > 0) == (o > 0));
    const bool exists = o > 0 ? (m_controller && !m_controller->isLast()) : (m_controller && m_controller->index() > 0);
    // In a form 400 wide a drag of 120 passes the quarter, and one of 40 counts if it ends at 500
    // px a second. At the first or last stage the page glides back instead.
    if ((std::abs(o) > w / 4 || fling) && exists) {
        m_settle.stop();
        m_area->m_dragOffset = 0;
        // controllerChanged reads this during the move to choose the wider slide, so it is set
        // only around the call.
        m_swipeCompleting = true;
        if (o > 0)
            forward();
        else
            backward();
        m_swipeCompleting = false;
        // If the controller stayed on its stage, no rebuild has moved the page, and this puts it
        // back at 0.
        m_area->place();
    } else {
        settle();
    }
}

void StagedForm::pointerMove(QPointF position)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto reading = [rtl](qreal dx) { return rtl ? dx : -dx; };
    m_swipe.samples.append({m_clock(), position.x()});
    // The last 20 samples are enough for the speed and keep a long drag from growing the list.
    if (m_swipe.samples.size() > 20)
        m_swipe.samples.removeFirst();
    if (!m_swipe.recognised) {
        const QPointF d = position - m_swipe.start;
        if (std::hypot(d.x(), d.y()) < 18)
            return;
        // After 18 px the direction decides: (30, 10) is a swipe since 30 >= 15, while (20, 16) is
        // not since 20 < 24.
        if (std::abs(d.x()) >= 1.5 * std::abs(d.y())) {
            m_swipe.recognised = true;
            // A page still gliding back stops where it is, and the drag goes on from there.
            m_settle.stop();
            // Makes the first step 0, so the page does not jump by the distance the finger needed
            // to be recognised.
            m_swipe.last = position;
            // The control under the finger lets go without a click: released outside itself.
            if (m_pressed) {
                const QPointF outside(-100000, -100000);
                QMouseEvent release(QEvent::MouseButtonRelease, outside, m_pressed->mapToGlobal(outside), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                // Sent to the widget itself and not to the window, so the event filter does not
                // take it for the finger lifting.
                QApplication::sendEvent(m_pressed, &release);
            }
        } else {
            m_swipe = Swipe{}; // left to vertical scrolling until the finger is lifted
            m_pressed.clear();
            return;
        }
    }
    qreal delta = position.x() - m_swipe.last.x();
    m_swipe.last = position;
    const qreal next = reading(m_area->m_dragOffset + delta);
    // Past the first or last stage the page follows at a quarter of the pace: 40 px of finger move
    // it 10.
    const bool beyond = m_controller && ((next > 0 && m_controller->isLast()) || (next < 0 && m_controller->index() == 0));
    if (beyond)
        delta /= 4;
    m_area->m_dragOffset += delta;
    m_area->place();
}

// The step keys answer while the focus is inside the form: a form opened from the frame takes the
// focus the frame holds, so that they work before any field was clicked.
void StagedForm::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    QWidget *focus = QApplication::focusWidget();
    // The focus is taken only when nobody holds it or a widget around the form does; a field
    // elsewhere in the window keeps it.
    if (!focus || (focus != this && !isAncestorOf(focus) && focus->isAncestorOf(this)))
        setFocus(Qt::OtherFocusReason);
}

} // namespace ravlo
