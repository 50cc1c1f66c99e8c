/*
 * Shows a form in a bottom sheet or a dialog and lets a coroutine wait until it closes.
 * runFormModal chooses the host by window width, puts the FormModal into it and suspends. Esc
 * inside the form, Cancel and the close button ask the form's close guard and then emit
 * closeRequested, which the host turns into its own closing. The barrier, a swipe and the dialog's
 * own close button start at the host, which asks the same guard through a function set on it.
 * closeFormModal asks no guard, since the content has then produced its result.
 */
#include "presentation/widgets/form_modal.h"

#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/disabled_focus.h"
#include "presentation/widgets/display_components.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

#include <QCoro/QCoroSignal>

namespace ravlo {

namespace {

constexpr Tx closeText{u"Close", u"إغلاق"};
constexpr Tx cancelText{u"Cancel", u"إلغاء"};

// Qt reports the main key as Key_Return and the one on the keypad as Key_Enter.
bool isEnter(const QKeyEvent *event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// Fixed heights through the widget's own style sheet, which the application's one would override.
void setButtonHeight(QPushButton *button, int height, const QString &extra = {})
{
    // A style sheet's min-height leaves out padding and border, so 2 px are taken off: 44 is
    // written as 42px. The call replaces the button's whole sheet, so an `extra` from an earlier
    // call is dropped.
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; %2 }").arg(height - 2).arg(extra));
}

} // namespace

BottomSheet::BottomSheet(QWidget *window, QWidget *content, bool dragHandle)
    : ThemedWidget(window), m_window(window)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_panel = new QWidget(this);
    m_panel->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(m_panel);
    // With a handle, the 22 px on top are the strip that eventFilter accepts as the start of a
    // drag.
    layout->setContentsMargins(0, dragHandle ? 22 : 8, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    m_panel->setProperty("ravloDragHandle", dragHandle);
    // The panel is a plain QWidget: its background, its drag handling and its re-measuring all
    // happen in eventFilter.
    m_panel->installEventFilter(this);
    if (window)
        window->installEventFilter(this);
    hide();
}

BottomSheet::~BottomSheet() { finish(); }

void BottomSheet::open()
{
    // Remembered before the focus moves below, so that dismiss() can give it back.
    m_previousFocus = QApplication::focusWidget();
    place();
    show();
    raise();
    // Keys go to the sheet from now on; the first focusable field takes them.
    m_panel->setFocus();
    // The focus chain is a ring through the whole window, so widgets outside the panel are skipped
    // and coming back to the panel ends the walk. If nothing qualifies, the panel keeps the focus.
    for (QWidget *w = m_panel->nextInFocusChain(); w && w != m_panel; w = w->nextInFocusChain()) {
        if (m_panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(m_panel) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

// Gives the focus back before closed() is emitted, so a listener that moves the focus has the last
// word. The deletion is deferred because this can run inside the sheet's own event handlers or a
// click of a button it contains. A second call does nothing.
void BottomSheet::dismiss()
{
    if (m_finished)
        return;
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus();
    finish();
    deleteLater();
}

// The sheet's own ways of closing pass through here. dismiss() does not ask the guard, so a form
// that has already asked it does not ask twice.
void BottomSheet::requestDismiss()
{
    if (!m_guard || m_guard())
        dismiss();
}

void BottomSheet::finish()
{
    if (m_finished)
        return;
    // Set before the signal, so a slot that calls dismiss() or deletes the sheet cannot cause a
    // second closed().
    m_finished = true;
    Q_EMIT closed();
}

void BottomSheet::place()
{
    if (!m_window)
        return;
    setGeometry(m_window->rect());
    // The panel takes its preferred height, up to 90 % of the window. In a window 800 px high, a
    // hint of 500 puts the top at 300, or at 360 while dragged down by 60; a hint of 900 is cut to
    // 720.
    const int height = std::min(m_panel->sizeHint().height(), int(m_window->height() * 0.9));
    m_panel->setGeometry(0, m_window->height() - height + m_dragOffset, m_window->width(), height);
}

// Paints and drags the panel on its behalf and keeps the sheet fitted to the window. Paint events
// are passed on after the background is drawn, so the content appears on top of it; the drag
// events are consumed.
bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    if (watched == m_panel && event->type() == QEvent::Paint) {
        QPainter p(m_panel);
        p.setRenderHint(QPainter::Antialiasing);
        const J8Tokens &t = tokens();
        QPainterPath path;
        const QRectF r = m_panel->rect();
        // The shape reaches 18 px below the panel, which clips it, so only the top corners look
        // rounded.
        path.addRoundedRect(r.adjusted(0, 0, 0, 18), 18, 18);
        p.fillPath(path, t.surface);
        if (m_panel->property("ravloDragHandle").toBool()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.lineStrong);
            p.drawRoundedRect(QRectF(r.center().x() - 18, 9, 36, 4), 2, 2);
        }
    }
    // Content that grows or shrinks while the sheet is open changes the panel's size hint, so it
    // is measured again.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        place();
    // Swipe down on the handle strip (touch reaches here as synthesised mouse events).
    if (watched == m_panel && m_panel->property("ravloDragHandle").toBool()) {
        const QEvent::Type type = event->type();
        const bool mouseEvent = type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
        auto *mouse = mouseEvent ? static_cast<QMouseEvent *>(event) : nullptr;
        // Measured in the sheet's coordinates because the panel itself moves during the drag; a
        // position relative to the panel would shift with it. Call this only for the three mouse
        // types, as `mouse` is null otherwise.
        const auto y = [this, mouse] { return int(mapFromGlobal(mouse->globalPosition()).y()); };
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && mouse->position().y() < 22) {
            m_dragStart = y();
            return true;
        }
        if (type == QEvent::MouseMove && m_dragStart) {
            // An upward drag counts as 0, so the panel never rises above its resting place.
            m_dragOffset = std::max(0, y() - *m_dragStart);
            place();
            return true;
        }
        // The limit is 75 px for a panel 300 px high and 96 px, not 150, for one of 600. The
        // distance is compared before the offset is cleared, and the panel returns to its place
        // before the guard is asked, so a refused close leaves the sheet where it was.
        if (type == QEvent::MouseButtonRelease && m_dragStart) {
            // A quarter of the sheet, or 96 px on a tall one, is enough to close it.
            const bool far = m_dragOffset > std::min(m_panel->height() / 4, 96);
            m_dragStart.reset();
            m_dragOffset = 0;
            place();
            if (far)
                requestDismiss();
            return true;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 0x66)); // the barrier
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses that the content ignores travel up to the sheet as well, so the position decides
    // whether the barrier was hit.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        requestDismiss();
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    // Esc inside a FormModal is consumed by that form's filter; this handles it when the focus is
    // elsewhere in the sheet, such as on the panel itself.
    if (event->key() == Qt::Key_Escape) {
        requestDismiss();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

ModalDialog::ModalDialog(QWidget *window) : QDialog(window)
{
    // finished covers accept(), reject() and done(); the destructor covers a dialog deleted
    // without any of them.
    connect(this, &QDialog::finished, this, &ModalDialog::finish);
}

void ModalDialog::showEvent(QShowEvent *event)
{
    // Wrapped texts need their height at the dialog's own width; the first size the window gets is
    // worked out at its size hint's width, which a fixed-width dialog does not have.
    fitHeight();
    QDialog::showEvent(event);
}

bool ModalDialog::focusNextPrevChild(bool next)
{
    // A true result from the helper counts as the move being done, and QDialog's own Tab step is
    // skipped.
    return dropFocusOfDisabledControl(this) || QDialog::focusNextPrevChild(next);
}

bool ModalDialog::event(QEvent *event)
{
    const bool done = QDialog::event(event);
    // A banner or an error line shown later needs its height too: the dialog grows rather than
    // squeezing its fields.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitHeight();
    return done;
}

// Makes the height that the layout needs at the current width the minimum, limited by the maximum
// height: a need of 900 under a maximum of 840 gives 840. The minimum follows the need up and
// down, but the window only grows: when the need falls from 700 to 600, it stays at 700.
void ModalDialog::fitHeight()
{
    if (!layout() || !layout()->hasHeightForWidth())
        return;
    const int needed = std::min(heightForWidth(width()), maximumHeight());
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
    if (isVisible() && height() < needed)
        resize(width(), needed);
}

// Esc and the window's close button arrive here through QDialog. accept() and done() do not, so
// closing through them skips the guard.
void ModalDialog::reject()
{
    if (!m_guard || m_guard())
        QDialog::reject();
}

ModalDialog::~ModalDialog() { finish(); }

void ModalDialog::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT closed();
}

ModalChip::ModalChip(QString label, std::optional<QColor> dotColor, bool mono, bool outlined, QWidget *parent)
    : ThemedWidget(parent), m_label(std::move(label)), m_dot(dotColor), m_mono(mono), m_outlined(outlined)
{
    // The painted label may be cut, so the tooltip carries the full text.
    setToolTip(m_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (mono)
        setLayoutDirection(Qt::LeftToRight);
}

// Used for measuring and for painting alike; different fonts would make sizeHint() too narrow or
// too wide for the drawn label.
QFont ModalChip::labelFont() const
{
    if (m_mono)
        return AppTheme::mono(12);
    return AppFonts::make(themeFor(this).families(TextRole::labelMedium), 12.5, 500);
}

QSize ModalChip::sizeHint() const
{
    // Rounded up so that a fraction of a pixel does not cut the label. A text of 61.2 px with a
    // dot gives 62 + 20 + 14 = 96: 10 px at both ends, then the 8 px dot and a 6 px gap.
    const int text = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_label)));
    return {text + 20 + (m_dot ? 14 : 0), 24};
}

// Narrower than the label may need, so a crowded header can shrink the chip and paintEvent
// shortens the text.
QSize ModalChip::minimumSizeHint() const { return {(m_dot ? 14 : 0) + 40, 24}; }

void ModalChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    // Inset by half a pixel so that the 1 px outline falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_outlined) {
        p.setPen(QPen(t.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surfaceSunken);
        p.drawRoundedRect(box, 6, 6);
    }
    QRect content = rect().adjusted(10, 0, -10, 0);
    if (m_dot) {
        const QRect dot = QStyle::visualRect(layoutDirection(), rect(), QRect(content.left(), (height() - 8) / 2, 8, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(*m_dot);
        p.drawRoundedRect(QRectF(dot), 2, 2);
        // Dot and text are laid out left to right and then mirrored. In a chip 100 px wide the dot
        // starts at 10 and the text at 24; right to left, the dot starts at 82 and the text fills
        // 10 to 76.
        content = QStyle::visualRect(layoutDirection(), rect(), content.adjusted(14, 0, 0, 0));
    }
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(t.inkSoft);
    p.drawText(content, Qt::AlignVCenter | Qt::AlignLeading, QFontMetrics(font).elidedText(m_label, Qt::ElideRight, content.width()));
}

FormModal::FormModal(QString title, QWidget *body, QString primaryLabel, std::function<void()> onPrimary, QWidget *header,
                     QWidget *secondary, int maxWidth, QWidget *parent)
    : ThemedWidget(parent), m_onPrimary(std::move(onPrimary)), m_maxWidth(maxWidth), m_secondary(secondary)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    setEdgeMargins(head, 24, 20, 12, 8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(8);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    // The title reads in its own direction: a Latin product name left to right in Arabic.
    for (const QChar c : title) {
        // Digits and punctuation have no strong direction and are passed over; a title with no
        // strong character keeps the inherited one.
        if (c.direction() == QChar::DirL || c.direction() == QChar::DirR || c.direction() == QChar::DirAL) {
            m_title->setLayoutDirection(c.direction() == QChar::DirL ? Qt::LeftToRight : Qt::RightToLeft);
            break;
        }
    }
    titles->addWidget(m_title);
    if (header)
        titles->addWidget(header);
    head->addLayout(titles, 1);
    m_close = new QToolButton(this);
    head->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(head);
    connect(m_close, &QToolButton::clicked, this, &FormModal::requestClose);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *bodyBox = new QWidget;
    auto *bodyLayout = new QVBoxLayout(bodyBox);
    bodyLayout->addWidget(body);
    m_scroll->setWidget(bodyBox);
    column->addWidget(m_scroll, 1);

    auto *actionBar = new QWidget(this);
    actionBar->setObjectName(QStringLiteral("modalActions"));
    m_actions = new QHBoxLayout(actionBar);
    m_actions->setSpacing(0);
    column->addWidget(actionBar);
    if (m_secondary)
        m_secondary->setParent(actionBar);
    m_cancel = new QPushButton(actionBar);
    // Push buttons in a QDialog are auto-default, and the dialog would press one on Enter by
    // itself. Enter is handled in eventFilter instead.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &FormModal::requestClose);
    m_primary = new QPushButton(primaryLabel, actionBar);
    m_primary->setAutoDefault(false);
    m_primary->setProperty("variant", QStringLiteral("filled"));
    m_primary->setAccessibleName(primaryLabel);
    auto *hintRow = new QHBoxLayout(m_primary);
    hintRow->setContentsMargins(12, 0, 12, 0);
    hintRow->addStretch(1);
    m_enterHint = new KeyHint(QStringLiteral("Enter"), true, m_primary);
    hintRow->addWidget(m_enterHint, 0, Qt::AlignVCenter);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_onPrimary)
            m_onPrimary();
    });
    m_primary->setEnabled(bool(m_onPrimary));

    // Key presses go to whichever descendant has the focus, including ones added later, so the
    // filter sits on the application and picks out its own widgets.
    qApp->installEventFilter(this);
    // Needs the scroll area, the buttons and the key hint, so it runs after they are all created.
    arrange();
    refreshTheme();
    retranslate();
}

FormModal::~FormModal()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

// Sets the enabled state afresh: a primary button that was disabled from outside is enabled again
// by a new action, and an empty function disables it.
void FormModal::setOnPrimary(std::function<void()> onPrimary)
{
    m_onPrimary = std::move(onPrimary);
    m_primary->setEnabled(bool(m_onPrimary));
}

void FormModal::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    arrange();
    refreshTheme();
}

void FormModal::arrange()
{
    // Deleting a layout item leaves its widget alive, so the same buttons are added again below in
    // the new order.
    while (m_actions->count())
        delete m_actions->takeAt(0);
    m_actions->setContentsMargins(m_compact ? 20 : 24, 12, m_compact ? 20 : 24, m_compact ? 16 : 20);
    if (m_secondary) {
        m_actions->addWidget(m_secondary);
        m_actions->addSpacing(10);
    }
    // The cast relies on the constructor giving the scrolled box a QVBoxLayout.
    auto *bodyLayout = static_cast<QVBoxLayout *>(m_scroll->widget()->layout());
    bodyLayout->setContentsMargins(m_compact ? 20 : 24, 4, m_compact ? 20 : 24, 20);
    // The compact row has no Cancel; the close button, Esc and the sheet's own gestures remain.
    m_cancel->setVisible(!m_compact);
    m_enterHint->setVisible(!m_compact);
    if (m_compact) {
        m_actions->addWidget(m_primary, 1);
        setButtonHeight(m_primary, 52);
    } else {
        m_actions->addStretch(1);
        m_actions->addWidget(m_cancel);
        m_actions->addSpacing(10);
        m_actions->addWidget(m_primary);
        setButtonHeight(m_cancel, 44);
        // Room on the trailing side for the key hint (style sheet paddings mirror by themselves).
        const int room = m_enterHint->sizeHint().width() + 24;
        // A hint 40 px wide gives 64 px of padding: the 12 px margin of the hint's row at the edge
        // and 12 px between the hint and the label.
        setButtonHeight(m_primary, 44, QStringLiteral("padding-right: %1px;").arg(room));
    }
}

bool FormModal::eventFilter(QObject *watched, QEvent *event)
{
    // Keys reach the focused widget first; only that delivery is looked at.
    auto *target = qobject_cast<QWidget *>(watched);
    if (event->type() != QEvent::KeyPress || !target || !isVisible() || !(target == this || isAncestorOf(target)))
        return ThemedWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Consumed even when the guard refuses; passed on, Esc would reach the host and ask the guard
    // a second time.
    if (key->key() == Qt::Key_Escape) {
        requestClose();
        return true;
    }
    // Without a usable primary action, Enter goes on to the focused widget as usual.
    if (!isEnter(key) || !m_onPrimary || !m_primary->isEnabled())
        return false;
    // A code picker uses Enter to pick its entry.
    if (CodePickerField::holdsFocus(target))
        return false;
    if (key->isAutoRepeat())
        return true; // a held Enter acts once
    m_onPrimary();
    return true;
}

FormModal *FormModal::enclosing(QWidget *inside)
{
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *modal = qobject_cast<FormModal *>(w))
            return modal;
    }
    return nullptr;
}

// Only announces the wish to close; the connection made in runFormModal closes the host.
void FormModal::requestClose()
{
    if (mayClose())
        Q_EMIT closeRequested();
}

void FormModal::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const qreal size = m_compact ? 18 : 19;
    styleLabel(m_title, AppFonts::make(theme.families(TextRole::titleLarge), size, 600), theme.tokens.ink);
    m_close->setIcon(themedIcon(IconSubject::close, theme.tokens.inkSoft));
    // The bar is found by its object name, which is also the style sheet's selector, so the border
    // stays off the buttons inside it.
    if (auto *bar = findChild<QWidget *>(QStringLiteral("modalActions")))
        bar->setStyleSheet(QStringLiteral("#modalActions { border-top: 1px solid %1; }").arg(theme.tokens.line.name()));
}

void FormModal::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_close->setToolTip(closeText.text(l10n) + QStringLiteral(" (Esc)"));
    m_close->setAccessibleName(closeText.text(l10n));
    m_cancel->setText(cancelText.text(l10n));
}

QCoro::Task<> runFormModal(QWidget *context, FormModal *modal)
{
    // Without a context there is no window to measure, and the form opens as a dialog.
    QWidget *window = context ? context->window() : nullptr;
    const bool compact = window && WindowSize::of(window->width()) == WindowSize::compact;
    modal->setCompact(compact);
    if (compact) {
        QPointer<BottomSheet> sheet = new BottomSheet(window, modal, true);
        modal->setHost(sheet);
        QObject::connect(modal, &FormModal::closeRequested, sheet, &BottomSheet::dismiss);
        // The guard holds a QPointer, so a form that is already deleted does not keep its host
        // open.
        sheet->setDismissGuard([modal = QPointer<FormModal>(modal)] { return !modal || modal->mayClose(); });
        sheet->open();
        co_await qCoro(sheet.data(), &BottomSheet::closed);
        co_return;
    }
    QPointer<ModalDialog> dialog = new ModalDialog(window);
    dialog->setWindowTitle(modal->titleLabel()->text());
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(modal);
    modal->setHost(dialog);
    // The body was asked already; the dialog asks it only for its own Esc and close button.
    QObject::connect(modal, &FormModal::closeRequested, dialog, [d = dialog.data()] { d->done(QDialog::Rejected); });
    dialog->setRejectGuard([modal = QPointer<FormModal>(modal)] { return !modal || modal->mayClose(); });
    // Leaves 24 px free around the dialog. In a window of 1280 by 800, a form with a maximum width
    // of 560 gets at most 560 by 752; without a window the height limit is 840.
    const QSize room = window ? window->size() - QSize(48, 48) : QSize(modal->maxWidth(), 840);
    dialog->setMaximumSize(std::min(modal->maxWidth(), room.width()), std::min(840, room.height()));
    dialog->resize(dialog->maximumWidth(), std::min(dialog->sizeHint().height(), dialog->maximumHeight()));
    // Fades in over 100 ms where the platform composes window opacity.
    auto *entry = new QPropertyAnimation(dialog, "windowOpacity", dialog);
    entry->setDuration(100);
    entry->setStartValue(0.0);
    entry->setEndValue(1.0);
    auto answering = awaitDialog(dialog.data());
    // Started before the co_await, because the code after it runs only once the wait for the
    // dialog is over.
    entry->start(QAbstractAnimation::DeleteWhenStopped);
    co_await answering;
}

// The value itself travels through showFormModal's shared result, stored before this call, so the
// dialog's accepted code carries nothing. A form without a host, not yet shown or with its host
// already deleted, is left alone.
void closeFormModal(FormModal *modal)
{
    if (!modal)
        return;
    if (auto *sheet = qobject_cast<BottomSheet *>(modal->host()))
        sheet->dismiss();
    else if (auto *dialog = qobject_cast<QDialog *>(modal->host()))
        dialog->accept();
}

} // namespace ravlo
