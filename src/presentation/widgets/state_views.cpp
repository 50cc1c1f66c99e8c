/*
 * Provides the views a screen shows while its data loads, turns out empty or fails, and switches
 * between them and the real content. AsyncValueView receives a value's state in setShape, which
 * picks the loading view, an error view or the content area and leaves the visibility change to
 * showOnly; the empty view lives inside the content area next to the content. Colours and fonts
 * are applied in refreshTheme, and ErrorView redoes its words in retranslate, so both can run
 * again on the existing labels.
 */
#include "presentation/widgets/state_views.h"

#include "core/errors/failure.h"
#include "l10n/failure_sentences.h"
#include "l10n/tx.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx retryText{u"Retry", u"إعادة المحاولة"};
// The trailing space matters: staleDataSentence appends the failure's sentence directly.
constexpr Tx staleText{u"Showing earlier data: ", u"تُعرض بيانات سابقة: "};

// Plain text is forced because QLabel otherwise guesses the format and would render a text that
// looks like HTML as markup.
QLabel *centredLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QPixmap glyphPixmap(IconSubject icon, const QColor &color, int size)
{
    return themedIcon(icon, color).pixmap(size, size);
}

} // namespace

LoadingView::LoadingView(QWidget *parent) : ThemedWidget(parent)
{
    setMinimumSize(80, 80);
}

void LoadingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the stroke falls outside this rectangle: at a width of 80 it runs from 25.5 to 54.5
    // and the painted ring from 24 to 56.
    const QRectF ring(width() / 2.0 - 14.5, height() / 2.0 - 14.5, 29, 29); // 32 px with a 3 px stroke
    QPen pen(themeFor(this).tokens.primary, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles counter-clockwise in sixteenths of a degree, so the negated angle turns
    // the ring clockwise; 270 degrees leave a quarter open.
    p.drawArc(ring, -m_angle * 16, 270 * 16);
}

void LoadingView::timerEvent(QTimerEvent *)
{
    // Steps of 12 degrees take 30 ticks for a full turn, about 900 ms with the 30 ms timer.
    m_angle = (m_angle + 12) % 360;
    update();
}

// The timer runs only between show and hide. A non-zero m_timer means it is running, which keeps a
// second show event from starting another.
void LoadingView::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    if (!m_timer)
        m_timer = startTimer(30);
}

void LoadingView::hideEvent(QHideEvent *event)
{
    ThemedWidget::hideEvent(event);
    if (m_timer)
        killTimer(m_timer);
    // Without this reset the next showEvent would take the timer for running and the ring would
    // stand still.
    m_timer = 0;
}

MessageColumn makeMessageColumn(QWidget *parent, int maxWidth, const QString &title,
                                const std::optional<QString> &message)
{
    auto *column = new QWidget(parent);
    column->setMaximumWidth(maxWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *icon = new QLabel(column);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(16);
    QLabel *titleLabel = centredLabel(column);
    titleLabel->setText(title);
    layout->addWidget(titleLabel);
    // Created even without a message, so callers get a usable pointer to style; it then stays out
    // of the layout, and the 8 px gap is dropped too.
    QLabel *messageLabel = centredLabel(column);
    if (message) {
        layout->addSpacing(8);
        messageLabel->setText(*message);
        layout->addWidget(messageLabel);
    } else {
        messageLabel->hide();
    }
    return {column, layout, icon, titleLabel, messageLabel};
}

// The column has stretch 1 against the spacers' 0, so it grows to its maximum width first and the
// spacers share the rest: in 1000 px, a 420 px column leaves 290 px on each side.
void addCentredColumn(QBoxLayout *layout, QWidget *column)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();
    layout->addLayout(row);
}

EmptyView::EmptyView(IconSubject icon, QString title, std::optional<QString> message, QWidget *action, QWidget *parent)
    : ThemedWidget(parent), m_icon(icon)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch();
    const MessageColumn parts = makeMessageColumn(this, 420, title, message);
    QWidget *column = parts.column;
    QVBoxLayout *layout = parts.layout;
    m_iconLabel = parts.icon;
    m_title = parts.title;
    m_message = parts.message;
    if (action) {
        layout->addSpacing(16);
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    addCentredColumn(outer, column);
    outer->addStretch();
    refreshTheme();
}

QString EmptyView::title() const { return m_title->text(); }
// Uses isHidden() because it reads the label's own flag; isVisible() would also be false while the
// window is not on screen.
QString EmptyView::message() const { return m_message->isHidden() ? QString() : m_message->text(); }

void EmptyView::setTexts(const QString &title, const std::optional<QString> &message)
{
    m_title->setText(title);
    // A view built without a message never laid out its label, so a new message is ignored there;
    // a missing one leaves the old text in place.
    if (message && !m_message->isHidden())
        m_message->setText(*message);
}

void EmptyView::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_iconLabel->setPixmap(glyphPixmap(m_icon, theme.tokens.lineStrong, 48));
    styleLabel(m_title, theme.font(TextRole::titleMedium), theme.tokens.ink);
    styleLabel(m_message, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
}

ErrorView::ErrorView(std::exception_ptr error, std::function<void()> retry, bool inlineForm, QWidget *parent)
    : ThemedWidget(parent), m_error(std::move(error)), m_inline(inlineForm)
{
    auto *outer = new QVBoxLayout(this);
    const int margin = inlineForm ? 16 : 24;
    outer->setContentsMargins(margin, margin, margin, margin);
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const Qt::Alignment align = inlineForm ? Qt::AlignLeading : Qt::AlignHCenter;
    if (!inlineForm) {
        column->setMaximumWidth(460);
        m_icon = new QLabel(column);
        m_icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_icon);
        layout->addSpacing(16);
    }
    m_sentence = centredLabel(column);
    m_sentence->setAlignment(align | Qt::AlignTop);
    layout->addWidget(m_sentence);
    m_reference = centredLabel(column);
    m_reference->setAlignment(align | Qt::AlignTop);
    m_reference->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addSpacing(4);
    layout->addWidget(m_reference);
    // An empty function gives no button, and m_retry stays null.
    if (retry) {
        layout->addSpacing(16);
        m_retry = new QPushButton(column);
        m_retry->setProperty("variant", QStringLiteral("tonal"));
        connect(m_retry, &QPushButton::clicked, this, [retry] { retry(); });
        layout->addWidget(m_retry, 0, align);
    }
    if (inlineForm) {
        outer->addWidget(column);
    } else {
        outer->addStretch();
        addCentredColumn(outer, column);
        outer->addStretch();
    }
    refreshTheme();
    retranslate();
}

QString ErrorView::sentence() const { return m_sentence->text(); }
QString ErrorView::reference() const { return m_reference->isHidden() ? QString() : m_reference->text(); }

void ErrorView::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    if (m_icon)
        m_icon->setPixmap(glyphPixmap(IconSubject::cloudOff, theme.tokens.dangerInk, 44));
    styleLabel(m_sentence, theme.font(TextRole::bodyLarge), theme.tokens.ink);
    styleLabel(m_reference, theme.font(TextRole::bodySmall), theme.tokens.inkSoft);
    if (m_retry)
        m_retry->setIcon(themedIcon(IconSubject::refresh, theme.tokens.ink));
}

void ErrorView::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_sentence->setText(describeFailure(l10n, m_error));
    std::optional<QString> id;
    try {
        // The id belongs to Failure, so the exception is rethrown to recover its type; other types
        // leave the id empty and the reference line hidden. Rethrowing a null pointer is
        // undefined, hence the check.
        if (m_error)
            std::rethrow_exception(m_error);
    } catch (const Failure &failure) {
        id = failure.correlationId();
    } catch (...) {
    }
    m_reference->setVisible(id.has_value());
    if (id)
        m_reference->setText((l10n.isEnglish() ? QStringLiteral("Reference: ") : QStringLiteral("المرجع: ")) + *id);
    if (m_retry)
        m_retry->setText(retryText.text(l10n));
}

AsyncValueView::AsyncValueView(QWidget *content, std::function<void()> retry, QWidget *emptyView, QWidget *parent)
    : ThemedWidget(parent), m_retry(std::move(retry)), m_content(content), m_empty(emptyView)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_contentArea = new QWidget(this);
    auto *area = new QVBoxLayout(m_contentArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    m_bar = new QProgressBar(m_contentArea);
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(2);
    area->addWidget(m_bar);
    area->addWidget(content, 1);
    if (emptyView)
        area->addWidget(emptyView, 1);
    m_layout->addWidget(m_contentArea);
    m_loading = new LoadingView(this);
    m_layout->addWidget(m_loading);
    m_contentArea->hide();
    m_bar->hide();
}

void AsyncValueView::showOnly(QWidget *widget)
{
    // m_errorView is null until the first error. Hiding the loading view also stops its timer
    // through hideEvent.
    for (QWidget *w : {m_contentArea, static_cast<QWidget *>(m_loading.data()), static_cast<QWidget *>(m_errorView.data())})
        if (w && w != widget)
            w->hide();
    widget->show();
}

QString staleDataSentence(const AppLocalizations &l10n, const std::exception_ptr &error)
{
    return staleText.text(l10n) + describeFailure(l10n, error);
}

// A value wins over everything else: with a value and an error the content stays and no error view
// appears. The loading flag counts only with a value, where it drives the bar. Without a value an
// error comes next, and with neither the loading view shows, even if loading is false. An empty
// value without an empty view falls back to the content.
void AsyncValueView::setShape(bool hasValue, std::exception_ptr error, bool loading, bool valueIsEmpty)
{
    if (hasValue) {
        const bool empty = valueIsEmpty && m_empty;
        m_showing = empty ? Showing::empty : Showing::content;
        m_content->setVisible(!empty);
        if (m_empty)
            m_empty->setVisible(empty);
        m_bar->setVisible(loading);
        showOnly(m_contentArea);
        return;
    }
    if (error) {
        m_showing = Showing::error;
        // Deleting the old view takes it out of the layout and clears the QPointer, so at most one
        // error view exists.
        delete m_errorView;
        m_errorView = new ErrorView(error, m_retry, false, this);
        m_layout->addWidget(m_errorView);
        showOnly(m_errorView);
        return;
    }
    m_showing = Showing::loading;
    showOnly(m_loading);
}

bool AsyncValueView::reloadBarShown() const { return !m_bar->isHidden(); }

} // namespace ravlo
