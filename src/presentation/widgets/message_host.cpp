/*
 * Lays a message bar over the bottom of a window and shows queued messages one at a time. show()
 * appends to the queue, next() makes the front message current, and the timer, the close button
 * and the action all end it through dismiss(), which schedules next() again. Texts are held as
 * functions of the language, so retranslate() can call them anew for the message on screen.
 * place() works out the geometry whenever a message appears, the window is resized or the language
 * changes. The free functions at the end look for a host from any widget upwards and do nothing
 * when they find none.
 */
#include "presentation/widgets/message_host.h"

#include "l10n/failure_sentences.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QPushButton>

namespace ravlo {

namespace {

// Written by keepMessagesAbove() and read by place(); both must use the same property name.
const char *const messagesAbove = "ravloMessagesAbove";

Words always(QString text)
{
    return [text = std::move(text)](const AppLocalizations &) { return text; };
}

Words pair(Tx text)
{
    return [text](const AppLocalizations &l10n) { return text.text(l10n); };
}

} // namespace

// Inside the initializers, label and run name the parameters, not the members they hide.
Toast::Action::Action(QString label, std::function<void()> run) : label(always(std::move(label))), run(std::move(run)) {}

Toast::Action::Action(Tx label, std::function<void()> run) : label(pair(label)), run(std::move(run)) {}

Toast toast(QString text, std::optional<Toast::Action> action)
{
    return Toast{always(std::move(text)), std::move(action)};
}

Toast toast(Words text, std::optional<Toast::Action> action)
{
    return Toast{std::move(text), std::move(action)};
}

MessageHost::MessageHost(QWidget *window) : ThemedWidget(window)
{
    // of() finds the host by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("messageHost"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *layout = new QHBoxLayout(this);
    setEdgeMargins(layout, 16, 8, 8, 8);
    layout->setSpacing(8);
    m_text = new QLabel(this);
    // Messages can hold names or other free text; plain format keeps characters such as < from
    // being read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
    m_action = new QPushButton(this);
    m_action->setProperty("variant", QStringLiteral("text"));
    layout->addWidget(m_action);
    m_close = new QPushButton(this);
    m_close->setProperty("variant", QStringLiteral("text"));
    layout->addWidget(m_close);
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_current && m_current->action) {
            // Copied out first, because dismiss() resets m_current and with it the action that
            // owns the function.
            auto run = m_current->action->run;
            dismiss();
            if (run)
                run();
        }
    });
    connect(m_close, &QPushButton::clicked, this, &MessageHost::dismiss);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageHost::dismiss);
    // The bar is in no layout of the window, so it learns of a resize only through this filter.
    // The window must not be null.
    window->installEventFilter(this);
    hide();
    refreshTheme();
    retranslate();
}

MessageHost *MessageHost::of(const QWidget *widget)
{
    // Starts with the widget itself and looks only at direct children on each level, so the
    // nearest host wins. Parents are followed across window borders, which lets a dialog reach the
    // host of the window it belongs to. A null widget gives null.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = w->findChild<MessageHost *>(QStringLiteral("messageHost"), Qt::FindDirectChildrenOnly))
            return host;
    }
    return nullptr;
}

void MessageHost::show(Toast t)
{
    m_queue.push_back(std::move(t));
    // Also true between dismiss() and its deferred next(). The front of the queue then shows at
    // once, still in order, and the deferred call finds a current message and returns.
    if (!m_current)
        next();
}

std::optional<QString> MessageHost::currentText() const
{
    return m_current ? std::optional<QString>(m_text->text()) : std::nullopt;
}

void MessageHost::dismiss()
{
    // A timer left running could close the following message early: one with an action never
    // restarts it.
    m_timer.stop();
    m_current.reset();
    hide();
    // The next one shows once this one has gone.
    QTimer::singleShot(0, this, &MessageHost::next);
}

void MessageHost::clear()
{
    // Unlike dismiss(), this schedules nothing. A next() still pending from an earlier dismiss()
    // finds the queue empty and returns.
    m_queue.clear();
    m_timer.stop();
    m_current.reset();
    hide();
}

void MessageHost::next()
{
    if (m_current || m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    // The texts and the action's visibility come before place(), since the bar's height depends on
    // both.
    showTexts();
    m_action->setVisible(m_current->action.has_value());
    if (!m_current->action)
        m_timer.start(m_displayTime.value_or(m_current->displayTime));
    place();
    raise();
    // Qualified because show(Toast) hides the inherited function.
    QWidget::show();
}

// Needs a current message; both callers make sure of that.
void MessageHost::showTexts()
{
    const AppLocalizations &l10n = activeL10n();
    m_text->setText(m_current->text(l10n));
    if (m_current->action)
        m_action->setText(m_current->action->label(l10n));
}

void MessageHost::retranslate()
{
    static constexpr Tx close{u"Close", u"إغلاق"};
    m_close->setAccessibleName(close.text(activeL10n()));
    if (!m_current)
        return;
    // The message shown takes the new language (and, through the new direction, the other side).
    showTexts();
    place();
}

// Setting the mark does not move a message already on screen; place() reads it the next time it
// runs.
void keepMessagesAbove(QWidget *bar) { bar->setProperty(messagesAbove, true); }

// In a window of 1000 by 700 with no marked bar, the message is 440 wide at x = 280, and at the
// least height of 48 its top is at 636. A marked bar with its top at 640 that reaches the window's
// bottom lifts the lower limit from 684 to 632, so the top moves to 584.
void MessageHost::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    const int available = window->width() - 32;
    // 440 px from a 600 px window; narrower windows use the full width less the margins.
    const int w = WindowSize::of(window->width()) == WindowSize::compact ? available : std::min(440, available);
    const int h = std::max(48, layout()->heightForWidth(w));
    // Above any marked bar that lies along the window's bottom.
    int bottom = window->height() - 16;
    for (QWidget *bar : window->findChildren<QWidget *>()) {
        if (!bar->property(messagesAbove).toBool() || !bar->isVisible())
            continue;
        const QRect at(bar->mapTo(window, QPoint(0, 0)), bar->size());
        // Bars ending higher than 48 px above the window's bottom are ignored. Of several that
        // count, the one with the highest top decides.
        if (at.bottom() >= window->height() - 48)
            bottom = std::min(bottom, at.top() - 8);
    }
    setGeometry(QStyle::visualRect(layoutDirection(), window->rect(), QRect((window->width() - w) / 2, bottom - h, w, h)));
}

bool MessageHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_current)
        place();
    return ThemedWidget::eventFilter(watched, event);
}

void MessageHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().inverse);
    p.drawRoundedRect(rect(), 12, 12);
}

void MessageHost::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_text, theme.font(TextRole::bodyMedium), Qt::white);
    QPalette p = m_action->palette();
    p.setColor(QPalette::ButtonText, argb(0xFF2BD4A4));
    m_action->setPalette(p);
    m_action->setStyleSheet(QStringLiteral("color: #2BD4A4;"));
    m_close->setIcon(themedIcon(IconSubject::close, Qt::white));
}

void showMessage(const QWidget *from, const QString &text)
{
    if (MessageHost *host = MessageHost::of(from))
        host->show(toast(text));
}

void showMessage(const QWidget *from, Words text)
{
    if (MessageHost *host = MessageHost::of(from))
        host->show(toast(std::move(text)));
}

void showMessage(const QWidget *from, Tx text) { showMessage(from, pair(text)); }

void showFailureSnackBar(const QWidget *from, const std::exception_ptr &error)
{
    // The captured pointer keeps the exception alive while the message waits or shows, so it can
    // be described again in another language.
    showMessage(from, Words([error](const AppLocalizations &l10n) { return describeFailure(l10n, error); }));
}

} // namespace ravlo
