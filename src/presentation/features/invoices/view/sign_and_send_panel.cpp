/*
 * Shows the progress and outcome of a signing and sending run, and holds the coroutine that puts
 * this panel on screen. The run lives in the controller: each change signal from it leads to
 * refresh(), which turns the run into a PanelContent and rebuilds the whole body from it. Clicks
 * go through run(), which either asks to be closed or starts a retry, so the panel never closes
 * itself. showSignAndSend() needs an existing run, picks a bottom sheet or a dialog by window
 * width, waits for it to close, and only then decides whether the run is dismissed or merely
 * hidden.
 */
#include "presentation/features/invoices/view/sign_and_send_panel.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/signer_badge.h"
#include "presentation/widgets/status_badge.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kCloudSignerWord{u"cloud signer", u"جهاز التوقيع السحابي"};
// This prefix and the next end in a space because the value is appended to them directly.
constexpr Tx kSealOf{u"eSeal of ", u"ختم "};
constexpr Tx kValidUntil{u"Valid until ", u"صالحة حتى "};

Logger &signAndSendPanelLog()
{
    return Logger::get(u"SignAndSend");
}

// Plain text is forced because QLabel otherwise detects markup by itself; a name or message
// holding something like "<b>" must appear as written.
QLabel *plainLabel(const QString &text, QWidget *parent, bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// Returns the fill first and the text colour second. The error tone leaves the switch and takes
// the final return, which also covers a value outside the enum.
std::pair<QColor, QColor> boxColors(const J8Tokens &t, BoxTone tone)
{
    switch (tone) {
    case BoxTone::success: return {t.successSoft, t.successInk};
    case BoxTone::warning: return {t.warningSoft, t.warningInk};
    case BoxTone::error: break;
    }
    return {t.dangerSoft, t.dangerInk};
}

// A rounded box tinted with its tone.
class ResultBox final : public ThemedWidget
{
public:
    ResultBox(PanelBox box, QWidget *parent) : ThemedWidget(parent), m_box(std::move(box))
    {
        setObjectName(u"resultBox"_s);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        m_text = plainLabel(m_box.text, this);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_text);
        // Comes last because it styles m_text, which must exist by then.
        refreshTheme();
    }
    QString text() const { return m_box.text; }

protected:
    void refreshTheme() override
    {
        styleLabel(m_text, bodyFont(this, 13.5, 500), boxColors(tokens(), m_box.tone).second);
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(boxColors(tokens(), m_box.tone).first);
        p.drawRoundedRect(rect(), 12, 12);
    }

private:
    PanelBox m_box;
    QLabel *m_text;
};

// The remote signer: key tile, name, certificate and the station's badge.
class SignerCard final : public ThemedWidget
{
public:
    // A missing signer is allowed: the card then shows only the key tile and the name, with no
    // certificate line and no badge. The caller passes the time in, so the badge is judged against
    // the app's clock provider and not the system clock.
    SignerCard(const QString &name, const std::optional<CloudSigner> &signer, bool compact, const DateTime &now,
               QWidget *parent)
        : ThemedWidget(parent)
    {
        setObjectName(u"signerCard"_s);
        const AppLocalizations &l10n = activeL10n();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        // The tile size also sets the icon size in refreshTheme(): 53 percent in whole numbers, so
        // 38 gives 20 px and 34 gives 18 px.
        const int tile = compact ? 34 : 38;
        m_icon = new QLabel(this);
        m_icon->setFixedSize(tile, tile);
        m_icon->setAlignment(Qt::AlignCenter);
        row->addWidget(m_icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QString first = name;
        if (!compact)
            first += u" \u00B7 "_s + kCloudSignerWord.text(l10n);
        m_first = plainLabel(first, this, false);
        m_first->setObjectName(u"signerName"_s);
        texts->addWidget(m_first);
        m_second = plainLabel(QString(), this);
        m_second->setObjectName(u"signerCertificate"_s);
        // The expiry date is shown only next to a subject, and only in the wide layout. Without a
        // subject the label is hidden, so that it takes no space under the name.
        if (signer && signer->certificateSubject) {
            QString text = kSealOf.text(l10n) + Formats::isolate(*signer->certificateSubject);
            if (!compact && signer->certificateNotAfter)
                text += u" \u00B7 "_s + kValidUntil.text(l10n) + Formats::date(signer->certificateNotAfter);
            m_second->setText(text);
        } else {
            m_second->hide();
        }
        texts->addWidget(m_second);
        row->addLayout(texts, 1);
        if (signer)
            row->addWidget(signerBadge(*signer, now, this));
        refreshTheme();
    }

protected:
    void refreshTheme() override
    {
        const J8Tokens &t = tokens();
        styleLabel(m_first, bodyFont(this, 14, 600), t.ink);
        styleLabel(m_second, bodyFont(this, 12.5), t.inkMuted);
        m_icon->setPixmap(themedIcon(IconSubject::key, t.accentInk).pixmap(m_icon->width() * 53 / 100));
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens().line, 1));
        p.setBrush(tokens().surfaceAlt);
        // The half pixel inset puts the centre of the 1 px outline inside the widget; on the bare
        // rectangle half of the line would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().accentSoft);
        // The card paints the tile behind the icon label, since the label itself carries only the
        // pixmap. Using its geometry keeps the tile in place in right-to-left layouts too.
        p.drawRoundedRect(QRectF(m_icon->geometry()), 10, 10);
    }

private:
    QLabel *m_icon;
    QLabel *m_first;
    QLabel *m_second;
};

} // namespace

// The row paints its texts itself and has no child labels, so the height-for-width flag has to be
// set here. Without it the layout would not ask heightForWidth(), and wrapped texts would be cut
// off.
SendStepRow::SendStepRow(PanelStep step, bool compact, QWidget *parent)
    : ThemedWidget(parent), m_step(std::move(step)), m_compact(compact)
{
    setObjectName(u"stepRow"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The width left for the texts after the margins, the mark, the gap and, if there is one, the time
// column. A wide row of 360 px without a time leaves 360 - 4 - 26 - 12 - 4 = 314. The time column
// is measured with a sample of eight characters plus a 12 px gap. The floor of 40 keeps the
// wrapping width positive in a very narrow row. Both heightForWidth() and paintEvent() use this,
// so they wrap at the same place.
int SendStepRow::textWidth(int width) const
{
    const int mark = m_compact ? 22 : 26;
    const int time = m_step.time ? QFontMetrics(bodyFont(this, 12)).horizontalAdvance(u"00:00:00"_s) + 12 : 0;
    return std::max(40, width - 4 - mark - 12 - 4 - time);
}

// Adds up the same blocks that paintEvent() draws, so a change to a gap or font there has to be
// made here as well. A detail adds a 2 px gap and its own height, a progress bar 8 + 6 = 14. The
// mark sets the minimum, and the final 12 are the 6 px kept free above and below: a short wide row
// is at least 26 + 12 = 38 high.
int SendStepRow::heightForWidth(int width) const
{
    const int w = textWidth(width);
    int h = QFontMetrics(bodyFont(this, 14, 600)).boundingRect(QRect(0, 0, w, 1000), Qt::TextWordWrap, m_step.label).height();
    if (!m_step.detail.isEmpty())
        h += 2 + QFontMetrics(bodyFont(this, 12.5))
                     .boundingRect(QRect(0, 0, w, 1000), Qt::TextWordWrap, m_step.detail)
                     .height();
    if (m_step.progress)
        h += 8 + 6;
    return std::max(h, m_compact ? 22 : 26) + 12;
}

QSize SendStepRow::sizeHint() const
{
    // 360 is just a starting width; the real height follows from heightForWidth() once the layout
    // has set the width.
    return {360, heightForWidth(360)};
}

void SendStepRow::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = tokens();
    const StatusColors &status = StatusColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect all = rect().adjusted(0, 6, 0, -6);
    const int markSize = m_compact ? 22 : 26;
    // Positions are written for left-to-right and mirrored by visualRect(). In a row 360 px wide
    // the 26 px mark at x = 4 moves to x = 330 when the layout runs right to left.
    const QRect markRect = QStyle::visualRect(dir, rect(), QRect(4, all.top() + 1, markSize, markSize));

    // The mark.
    switch (m_step.mark) {
    case StepMark::done:
        p.setPen(Qt::NoPen);
        p.setBrush(t.successSoft);
        p.drawEllipse(markRect);
        p.setPen(QPen(t.successInk, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(markRect.left() + markSize * 0.28, markRect.top() + markSize * 0.52),
                                  QPointF(markRect.left() + markSize * 0.44, markRect.top() + markSize * 0.68),
                                  QPointF(markRect.left() + markSize * 0.72, markRect.top() + markSize * 0.36)}));
        break;
    case StepMark::now: {
        QColor glow = t.primary;
        glow.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        // The glow reaches 4 px past the mark, which just fits: the mark starts 4 px from the edge
        // and 7 px from the top.
        p.drawEllipse(markRect.adjusted(-4, -4, 4, 4));
        p.setBrush(t.primary);
        p.drawEllipse(markRect);
        break;
    }
    case StepMark::todo:
        p.setPen(QPen(t.lineStrong, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the ellipse, so an inset of 1 keeps the ring's outer size
        // equal to that of the filled marks.
        p.drawEllipse(QRectF(markRect).adjusted(1, 1, -1, -1));
        break;
    case StepMark::failed: {
        p.setPen(Qt::NoPen);
        p.setBrush(t.warningSoft);
        p.drawEllipse(markRect);
        p.setPen(QPen(t.warningInk, 2, Qt::SolidLine, Qt::RoundCap));
        // The cross takes the middle 36 percent of the mark: at 26 px it is inset by 8.32 on each
        // side and is 9.36 wide.
        const QRectF c = QRectF(markRect).adjusted(markSize * 0.32, markSize * 0.32, -markSize * 0.32, -markSize * 0.32);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
        break;
    }
    }

    // The texts.
    const int w = textWidth(width());
    const int x = 4 + markSize + 12;
    // From here y runs down the row: each block is drawn at y and then adds its height, so the
    // label, detail and bar must keep this order.
    int y = all.top();
    const QFont labelFont = bodyFont(this, 14, m_step.mark == StepMark::todo ? 500 : 600);
    p.setFont(labelFont);
    p.setPen(m_step.mark == StepMark::todo ? t.inkSoft : t.ink);
    // Leading: the painter turns it to the right in a right-to-left layout.
    const int align = int(Qt::AlignLeft) | Qt::TextWordWrap;
    QRect labelRect = QFontMetrics(labelFont).boundingRect(QRect(0, 0, w, 1000), Qt::TextWordWrap, m_step.label);
    QRect placed = QStyle::visualRect(dir, rect(), QRect(x, y, w, labelRect.height()));
    p.drawText(placed, align, m_step.label);
    y += labelRect.height();
    if (!m_step.detail.isEmpty()) {
        const QFont detailFont = bodyFont(this, 12.5);
        p.setFont(detailFont);
        p.setPen(t.inkMuted);
        const QRect d = QFontMetrics(detailFont).boundingRect(QRect(0, 0, w, 1000), Qt::TextWordWrap, m_step.detail);
        p.drawText(QStyle::visualRect(dir, rect(), QRect(x, y + 2, w, d.height())), align, m_step.detail);
        y += 2 + d.height();
    }
    if (m_step.progress) {
        const QRect track = QStyle::visualRect(dir, rect(), QRect(x, y + 8, w, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(t.neutralSoft);
        p.drawRoundedRect(track, 3, 3);
        // Progress is a fraction of the track and is clamped, so a value outside 0 to 1 cannot
        // draw past it. With w = 314 and 0.5 the bar is 157 px wide. Mirroring makes it fill from
        // the right in a right-to-left layout.
        const double f = std::clamp(*m_step.progress, 0.0, 1.0);
        const QRect bar = QStyle::visualRect(dir, rect(), QRect(x, y + 8, int(w * f), 6));
        p.setBrush(status.success);
        p.drawRoundedRect(bar, 3, 3);
    }
    if (m_step.time) {
        QFont timeFont = bodyFont(this, 12);
        p.setFont(timeFont);
        p.setPen(t.inkMuted);
        const QString time = Formats::timeWithSeconds(m_step.time);
        const int tw = QFontMetrics(timeFont).horizontalAdvance(time);
        p.drawText(QStyle::visualRect(dir, rect(), QRect(width() - tw - 4, all.top() + 2, tw + 2, 20)),
                   Qt::AlignVCenter, time);
    }
}

// The connection is listened to as well as the controller, because its environment goes into the
// panel's content. The closing refresh() builds the first body, so the panel has its size before
// showSignAndSend() asks for the size hint.
SignAndSendPanel::SignAndSendPanel(AppServices &services, bool compact, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_compact(compact)
{
    setObjectName(u"signAndSendPanel"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    Container &c = services.container();
    auto controller = c.read(services.invoices.signAndSendProvider);
    connect(controller.get(), &SignAndSendController::changed, this, &SignAndSendPanel::refresh);
    m_subscriptions.push_back(c.listen<AsyncValue<std::optional<ConnectionConfig>>>(
        services.data.connectionProvider, [this](const auto &) { refresh(); }));
    refresh();
}

// The pointers belong to the current body and are valid only until the next refresh(). Without a
// run there is no body and the list is empty.
QList<SendStepRow *> SignAndSendPanel::stepRows() const
{
    return m_body ? m_body->findChildren<SendStepRow *>() : QList<SendStepRow *>();
}

QStringList SignAndSendPanel::boxTexts() const
{
    QStringList texts;
    if (m_body) {
        // ResultBox does not declare Q_OBJECT, so findChildren() cannot select it by type. The
        // object name does that instead, and the cast relies on nothing but a ResultBox carrying
        // this name.
        for (const QWidget *box : m_body->findChildren<QWidget *>(u"resultBox"_s))
            texts << static_cast<const ResultBox *>(box)->text();
    }
    return texts;
}

// Colours and fonts are set while the body is built, so a theme change needs a full rebuild; the
// same holds for the texts in retranslate().
void SignAndSendPanel::refreshTheme()
{
    refresh();
}

void SignAndSendPanel::retranslate()
{
    refresh();
}

// Hide, done and close differ only in their labels and button style: what becomes of the run is
// decided by showSignAndSend() from the run's state, not from the button. Retry leaves the panel
// open and runs detached, and its progress comes back through the controller's change signal.
void SignAndSendPanel::run(PanelAction action)
{
    switch (action) {
    case PanelAction::hide:
    case PanelAction::done:
    case PanelAction::close: Q_EMIT closeRequested(); break;
    case PanelAction::viewSubmissions: Q_EMIT submissionsRequested(); break;
    case PanelAction::retry: {
        auto controller = m_services.container().read(m_services.invoices.signAndSendProvider);
        detach(controller->retry(), signAndSendPanelLog());
        break;
    }
    }
}

// Discards the old body and builds a new one from the controller's run; nothing is updated in
// place, so widgets from an earlier body must not be kept. With no run the panel stays empty.
void SignAndSendPanel::refresh()
{
    Container &c = m_services.container();
    auto controller = c.read(m_services.invoices.signAndSendProvider);
    const std::optional<SendRun> &current = controller->run();
    if (m_body) {
        m_body->hide();
        // Deletion is deferred because a refresh may begin inside a click on one of these buttons,
        // and deleting the sender during its own signal would crash. Hiding it first takes it out
        // of the layout at once, so the old and new body never show together.
        m_body->deleteLater();
        m_body = nullptr;
        m_primary = m_secondary = nullptr;
        m_close = nullptr;
    }
    m_content.reset();
    if (!current) {
        m_signers.reset();
        return;
    }
    const SendRun &run = *current;
    const AppLocalizations &l10n = activeL10n();
    const J8Tokens &t = tokens();

    std::optional<CloudSigner> primary;
    if (run.cloud) {
        // Cloud signers are listened to only while a cloud run is shown. The check keeps repeated
        // refreshes from adding further subscriptions, and the reset above ends this one when the
        // run is gone.
        if (!m_signers)
            m_signers = c.listen<AsyncValue<std::optional<CloudSigningStatus>>>(
                m_services.signing.cloudSignersProvider, [this](const auto &) { refresh(); });
        const auto signers = c.read(m_services.signing.cloudSignersProvider);
        // Two levels can be empty: the value may not have loaded yet, or it may have loaded as
        // none. Either way primary stays empty and the card is built without certificate and
        // badge; the listener refreshes the panel later.
        if (signers.value && *signers.value)
            primary = (*signers.value)->primary();
    }
    std::optional<QString> environment;
    const auto connection = c.read(m_services.data.connectionProvider);
    if (connection.value && *connection.value)
        environment = label((*connection.value)->environment, l10n);
    const QString signer = panelSignerName(run, primary, l10n);
    m_content = panelContent(run, l10n, signer, environment, m_compact);
    const PanelContent &content = *m_content;

    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(m_compact ? 16 : 24, m_compact ? 8 : 20, m_compact ? 16 : 24, 16);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = plainLabel(content.title, m_body);
    title->setObjectName(u"panelTitle"_s);
    styleLabel(title, bodyFont(this, m_compact ? 18 : 20, 600), t.ink);
    titles->addWidget(title);
    auto *subtitle = plainLabel(content.subtitle, m_body);
    subtitle->setObjectName(u"panelSubtitle"_s);
    styleLabel(subtitle, bodyFont(this, 13), t.inkMuted);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    // The compact layout has no close button of its own in the header.
    if (!m_compact) {
        m_close = new QToolButton(m_body);
        m_close->setObjectName(u"panelClose"_s);
        m_close->setAutoRaise(true);
        m_close->setIcon(themedIcon(IconSubject::close, t.inkSoft));
        m_close->setToolTip(content.closeTooltip);
        m_close->setAccessibleName(content.closeTooltip);
        connect(m_close, &QToolButton::clicked, this, &SignAndSendPanel::closeRequested);
        header->addWidget(m_close, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    if (run.cloud) {
        const DateTime now = c.read(m_services.root.clockProvider)->now();
        column->addWidget(new SignerCard(signer, primary, m_compact, now, m_body));
    }
    auto *steps = new QVBoxLayout;
    steps->setSpacing(2);
    for (const PanelStep &step : content.steps)
        steps->addWidget(new SendStepRow(step, m_compact, m_body));
    column->addLayout(steps);
    for (const PanelBox &box : content.boxes)
        column->addWidget(new ResultBox(box, m_body));

    const auto makeButton = [this](const PanelButton &b, bool primaryButton) {
        auto *button = new QPushButton(b.label, m_body);
        button->setObjectName(primaryButton ? u"panelPrimary"_s : u"panelSecondary"_s);
        button->setProperty("variant", primaryButton ? u"filled"_s
                                                     : (b.action == PanelAction::close ? u"text"_s : u"outlined"_s));
        // Push buttons inside a QDialog are auto-default, so without this Enter could press one of
        // them unasked.
        button->setAutoDefault(false);
        button->setMinimumHeight(m_compact ? 48 : 42);
        // The action is copied because b refers into m_content, which the next refresh() replaces.
        const PanelAction action = b.action;
        // The explicit this is needed: in refresh() the name run means the local SendRun, which
        // hides the method.
        connect(button, &QPushButton::clicked, this, [this, action] { this->run(action); });
        return button;
    };
    QLabel *hint = nullptr;
    if (!content.hint.isEmpty()) {
        hint = plainLabel(content.hint, m_body);
        hint->setObjectName(u"panelHint"_s);
        styleLabel(hint, bodyFont(this, 12.5), t.inkMuted);
    }
    if (content.primary)
        m_primary = makeButton(*content.primary, true);
    if (content.secondary)
        m_secondary = makeButton(*content.secondary, false);
    if (m_compact) {
        // Stacked at full width, the primary button comes first and the hint last. The wide footer
        // below reverses the buttons, so that the primary one ends the row.
        for (QPushButton *b : {m_primary, m_secondary}) {
            if (b)
                column->addWidget(b);
        }
        if (hint) {
            hint->setAlignment(Qt::AlignHCenter);
            column->addWidget(hint);
        }
    } else {
        auto *footer = new QHBoxLayout;
        footer->setSpacing(10);
        // Either the hint or an empty stretch takes the spare width, which keeps the buttons at
        // the trailing edge.
        if (hint) {
            hint->setMaximumWidth(300);
            footer->addWidget(hint, 1);
        } else {
            footer->addStretch(1);
        }
        for (QPushButton *b : {m_secondary, m_primary}) {
            if (b)
                footer->addWidget(b, 0, Qt::AlignBottom);
        }
        column->addLayout(footer);
    }
    m_layout->addWidget(m_body);
    updateGeometry();
}

// Returns at once when there is no run. Otherwise it finishes only after the sheet or dialog has
// closed and the run has been dismissed or hidden. Controller and router are fetched before the
// wait, so neither context nor services is used after it.
QCoro::Task<> showSignAndSend(QWidget *context, AppServices &services)
{
    auto controller = services.container().read(services.invoices.signAndSendProvider);
    if (!controller->run())
        co_return;
    controller->show();
    QWidget *window = context ? context->window() : nullptr;
    const bool compact = window && WindowSize::of(window->width()) == WindowSize::compact;
    auto router = services.container().read(services.shell.routerProvider);
    // Shared by the click handler and the code after the wait. The flag has to be set before
    // closeRequested is emitted, because closing resumes the coroutine that reads it; navigation
    // thus starts only once the panel is closed.
    auto wantsSubmissions = std::make_shared<bool>(false);
    auto *panel = new SignAndSendPanel(services, compact);
    QObject::connect(panel, &SignAndSendPanel::submissionsRequested, panel, [panel, wantsSubmissions] {
        *wantsSubmissions = true;
        Q_EMIT panel->closeRequested();
    });
    if (compact) {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(panel);
        QPointer<BottomSheet> sheet = new BottomSheet(window, scroll, true);
        sheet->setObjectName(u"signAndSendSheet"_s);
        QObject::connect(panel, &SignAndSendPanel::closeRequested, sheet, &BottomSheet::dismiss);
        sheet->open();
        co_await qCoro(sheet.data(), &BottomSheet::closed);
    } else {
        QPointer<ModalDialog> dialog = new ModalDialog(window);
        dialog->setObjectName(u"signAndSendDialog"_s);
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(dialog);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(panel);
        layout->addWidget(scroll);
        QObject::connect(panel, &SignAndSendPanel::closeRequested, dialog, [d = dialog.data()] { d->done(QDialog::Rejected); });
        // The dialog keeps 48 px of the window free and is never wider than 560. In a window of
        // 1000 by 700 the room is 952, so the width is 560, and the height is at most 652; taller
        // content scrolls. Without a window the limits are 560 and 720.
        const int room = window ? window->width() - 48 : 560;
        dialog->setMaximumWidth(std::min(560, room));
        dialog->resize(dialog->maximumWidth(),
                       std::min(panel->sizeHint().height() + 8, window ? window->height() - 48 : 720));
        auto answering = awaitDialog(dialog.data());
        co_await answering;
    }
    // The controller lives as long as the container; the run decides.
    if (controller->run() && controller->run()->finished()) {
        // Copied before dismiss(), because the report is still needed afterwards to choose the
        // route. Exactly one submission opens its own page; none, several or a missing report lead
        // to the submissions tab.
        const SendRun finished = *controller->run();
        controller->dismiss();
        if (*wantsSubmissions)
            router->go(finished.report && finished.report->submissions.size() == 1
                           ? AppRoutes::submission(finished.report->submissions.first().id)
                           : AppRoutes::invoices + u"?tab=submissions"_s);
    } else {
        controller->hide();
        if (*wantsSubmissions)
            router->go(AppRoutes::invoices + u"?tab=submissions"_s);
    }
}

} // namespace ravlo
