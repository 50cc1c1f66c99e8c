/*
 * Covers the window of a context widget with a child page made of a title bar and a body. An event
 * filter keeps the page at the window's size, and open() raises it and moves the focus into it.
 * The back button and Esc go through requestBack(), where the guard may refuse; finish() closes
 * without asking. The m_finished flag makes the close happen once, whether by finish() or by
 * destruction, and untilClosed() turns that single signal into something a coroutine can await.
 */
#include "presentation/features/csv_import/view/full_window_page.h"

#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/message_host.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>

namespace ravlo {

namespace {

constexpr Tx backTip{u"Back", u"رجوع"};
constexpr Tx closeTip{u"Close", u"إغلاق"};

} // namespace

FullWindowPage::FullWindowPage(QWidget *context, QWidget *body)
    : ThemedWidget(context ? context->window() : nullptr), m_window(context ? context->window() : nullptr), m_body(body)
{
    setObjectName(QStringLiteral("fullWindowPage"));
    // paintEvent() fills the whole page itself, so the style's background is turned off.
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("pageBar"));
    m_bar->setFixedHeight(64);
    auto *row = new QHBoxLayout(m_bar);
    setEdgeMargins(row, 8, 0, 16, 0);
    row->setSpacing(8);
    m_back = new QToolButton(m_bar);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    m_back->setIconSize({22, 22});
    m_back->setFixedSize(40, 40);
    row->addWidget(m_back);
    m_title = new QLabel(m_bar);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(40);
    // The Ignored policy keeps a long title from widening the bar: the label takes the room that
    // is left, and the text is elided to fit it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this);
    row->addWidget(m_title, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    row->addLayout(m_actions);
    column->addWidget(m_bar);
    body->setParent(this);
    column->addWidget(body, 1);

    connect(m_back, &QToolButton::clicked, this, &FullWindowPage::requestBack);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits Esc to the times when the focus is on this page or inside it, so widgets elsewhere in
    // the window keep their own Esc.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FullWindowPage::requestBack);
    if (m_window)
        m_window->installEventFilter(this);
    hide();
    refreshTheme();
    retranslate();
}

// A page destroyed without finish(), for example together with its window, still emits closed(),
// so a coroutine waiting for it goes on.
FullWindowPage::~FullWindowPage()
{
    if (!m_finished) {
        m_finished = true;
        Q_EMIT closed();
    }
}

void FullWindowPage::setTitle(const QString &title)
{
    m_titleText = title;
    m_title->setToolTip(title);
    // The label holds just the shortened text. The full title stays in m_titleText, which is what
    // a later resize elides again.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(0, m_title->width())));
}

QString FullWindowPage::title() const { return m_titleText; }

void FullWindowPage::setActions(const QList<QWidget *> &actions)
{
    while (QLayoutItem *item = m_actions->takeAt(0)) {
        // Deferred deletion allows an action to replace the whole set from its own click handler.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (QWidget *action : actions)
        m_actions->addWidget(action);
}

void FullWindowPage::setCloseLook(bool on)
{
    m_closeLook = on;
    retranslate();
}

void FullWindowPage::open()
{
    // Remembered before the page takes the focus, so that finish() can give it back.
    m_previousFocus = QApplication::focusWidget();
    place();
    show();
    raise();
    // Raising the page would cover the message host, so the host goes back on top.
    if (auto *messages = MessageHost::of(this))
        messages->raise();
    m_body->setFocus(Qt::OtherFocusReason);
    // A body that neither took the focus nor has a proxy leaves it to the page; without the focus
    // inside, Esc would not work.
    if (!m_body->hasFocus() && m_body->focusProxy() == nullptr)
        setFocus(Qt::OtherFocusReason);
}

void FullWindowPage::requestBack()
{
    if (m_finished || (m_guard && !m_guard()))
        return;
    finish();
}

void FullWindowPage::finish()
{
    if (m_finished)
        return;
    // Set before the signal goes out: a slot that calls finish() again returns at once, and the
    // destructor does not emit a second time.
    m_finished = true;
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    Q_EMIT closed();
    deleteLater();
}

FullWindowPage *FullWindowPage::top(const QWidget *inside)
{
    if (!inside)
        return nullptr;
    // raise() moves a widget to the end of its parent's child list, so going through the list
    // backwards meets the topmost page first.
    const QList<FullWindowPage *> pages =
        inside->window()->findChildren<FullWindowPage *>(QStringLiteral("fullWindowPage"), Qt::FindDirectChildrenOnly);
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        // A finished page stays a child until its deferred deletion runs and has to be passed
        // over.
        if (!(*it)->finished())
            return *it;
    }
    return nullptr;
}

bool FullWindowPage::eventFilter(QObject *watched, QEvent *event)
{
    // Both events are only observed and then passed on, so the window and the label still handle
    // their resize.
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    if (watched == m_title && event->type() == QEvent::Resize)
        setTitle(m_titleText);
    return ThemedWidget::eventFilter(watched, event);
}

void FullWindowPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const J8Tokens &t = tokens();
    painter.fillRect(rect(), t.canvas);
    painter.fillRect(m_bar->geometry(), t.surface);
    // QRect::bottom() is the last row inside the bar: for a 64 pixel bar at the top that is y =
    // 63, so the line lies on the bar.
    painter.fillRect(QRect(0, m_bar->geometry().bottom(), width(), 1), t.line);
}

void FullWindowPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    // The arrow points to the start edge.
    m_back->setIcon(themedIcon(m_closeLook ? IconSubject::close
                               : layoutDirection() == Qt::RightToLeft ? IconSubject::arrowForward : IconSubject::arrowBack,
                               theme.tokens.ink));
    styleLabel(m_title, AppFonts::make(theme.families(TextRole::titleLarge), theme.density.topBarTitle, 600),
               theme.tokens.ink);
    // The new font has other metrics, so the title is elided again.
    setTitle(m_titleText);
    update();
}

void FullWindowPage::retranslate()
{
    m_back->setToolTip((m_closeLook ? closeTip : backTip).text(activeL10n()));
    // The icon is renewed along with the tooltip, because the arrow depends on the layout
    // direction and on the close look.
    refreshTheme();
}

void FullWindowPage::place()
{
    if (m_window)
        setGeometry(m_window->rect());
}

QCoro::Task<> untilClosed(QPointer<FullWindowPage> page)
{
    if (!page || page->finished())
        co_return;
    // Not a signal awaiter: its resumption is queued to the page, and a page closed from inside
    // another continuation can be deleted before that event arrives, which would drop it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> closing = promise->future();
    // The lambda owns a reference to the promise. As closed() is emitted once, finish() is called
    // once.
    QObject::connect(page.data(), &FullWindowPage::closed, [promise] { promise->finish(); });
    co_await closing;
}

} // namespace ravlo
