/*
 * A card that shows the state of cloud sync and lets the user start one. It follows whichever
 * controller the provider currently holds, and the controller's stateChanged signal leads to
 * refresh(), which redraws everything from one snapshot of the state. Two timers feed the display:
 * a slow one keeps the relative time current and a fast one turns the progress arc while a sync
 * runs. Language and theme changes reuse the same drawing code, so the widgets must exist before
 * follow(), retranslate() or refreshTheme() is called.
 */
#include "presentation/features/cloud_sync/view/cloud_sync_panel.h"

#include "data/sync/cloud_sync_controller.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/status_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kTitle{u"Cloud sync", u"المزامنة السحابية"};
constexpr Tx kDescription{
    u"Customers, invoice drafts and submissions, receipts and company defaults are shared with your other devices. This device keeps a copy and works offline.",
    u"العملاء ومسودات الفواتير وعمليات إرسالها والإيصالات والإعدادات الافتراضية للشركة مشتركة مع أجهزتك الأخرى. يحتفظ هذا الجهاز بنسخة ويعمل دون اتصال."};
constexpr Tx kNeverSynced{u"Not synced yet", u"لم تتم المزامنة بعد"};
constexpr Tx kLastSynced{u"Last synced ", u"آخر مزامنة "};
constexpr Tx kSyncNow{u"Sync now", u"زامن الآن"};
constexpr Tx kSyncing{u"Syncing…", u"جارٍ المزامنة…"};

} // namespace

CloudSyncPanel::CloudSyncPanel(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_description = new QLabel(m_content);
    m_status = new QLabel(m_content);
    for (QLabel *label : {m_description, m_status}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        m_layout->addWidget(label);
    }
    m_button = new QPushButton(m_content);
    m_button->setObjectName(QStringLiteral("outlined"));
    m_layout->addWidget(m_button, 0, Qt::AlignLeading);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new SectionCard(kTitle.text(activeL10n()), std::nullopt, nullptr, m_content, 18, IconSubject::cloud, this);
    outer->addWidget(m_card);

    // The controller is looked up at the press, so the button acts on the current one and does
    // nothing when there is none.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_controller)
            detach(m_controller->syncNow(), Logger::get(u"CloudSync"));
    });
    // A step of 30 degrees each 80 ms makes a full turn in 12 steps, just under a second. The
    // timer runs only during a sync.
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        paintButtonIcon();
    });
    // "Last synced" is relative to now, so it would grow stale without this refresh every 30
    // seconds even when the state doesn't change.
    m_clock.setInterval(30'000);
    connect(&m_clock, &QTimer::timeout, this, &CloudSyncPanel::refresh);
    m_clock.start();

    Container &c = services.container();
    m_watch = c.listen<std::shared_ptr<CloudSyncController>>(
        services.cloud.cloudSyncProvider, [this](const std::shared_ptr<CloudSyncController> &controller) { follow(controller); });
    // Picks up the controller that exists already; the listener above handles later replacements.
    follow(c.read(services.cloud.cloudSyncProvider));
    // Needed even after follow(), which returns early when there is no controller: this call sets
    // the texts and runs the first refresh() in that case.
    retranslate();
    refreshTheme();
}

// Switches the panel to another controller, or to none. The same one again is ignored, so the
// signal is never connected twice.
void CloudSyncPanel::follow(std::shared_ptr<CloudSyncController> controller)
{
    if (controller == m_controller)
        return;
    // Cut before the pointer is replaced, so an old controller kept alive elsewhere can no longer
    // refresh this panel.
    QObject::disconnect(m_stateConnection);
    m_controller = std::move(controller);
    if (m_controller)
        m_stateConnection = connect(m_controller.get(), &CloudSyncController::stateChanged, this, &CloudSyncPanel::refresh);
    refresh();
}

QString CloudSyncPanel::statusText() const { return m_status->text(); }

QString CloudSyncPanel::failureText() const { return m_bannerText; }

// Safe to repeat is the rule here: timers, signals and retranslate() all call it, so it changes
// the banner and the spin timer only when they differ from the state. Without a controller it
// draws a default state.
void CloudSyncPanel::refresh()
{
    const CloudSyncState state = m_controller ? m_controller->state() : CloudSyncState{};
    // Hidden, it takes no space in the page's layout; a panel without a parent is shown by its owner.
    if (!state.enabled)
        hide();
    else if (parentWidget())
        show();
    const AppLocalizations &l10n = activeL10n();
    const QString time = state.lastSyncedAt
                             ? kLastSynced.text(l10n) + Formats::relative(state.lastSyncedAt, Clock::system().now())
                             : kNeverSynced.text(l10n);
    m_status->setText(time + QStringLiteral(" · ") + l10n.cloudSyncPending(state.pending));
    m_button->setText(state.running ? kSyncing.text(l10n) : kSyncNow.text(l10n));
    m_button->setEnabled(!state.running);
    // Started only when idle, because starting a running QTimer resets its interval and frequent
    // refreshes would hold the arc still.
    if (state.running && !m_spin.isActive())
        m_spin.start();
    else if (!state.running)
        m_spin.stop();
    // Comes after the button and the timer are updated, since the icon's colour and shape depend
    // on both.
    paintButtonIcon();

    const QString sentence = state.failure ? describeFailure(l10n, state.failure) : QString();
    // The second test compares presence, not text. After retranslate() has cleared m_bannerText
    // and the failure has gone, both texts are empty while the old banner still exists; the test
    // sees that mismatch and removes it.
    if (sentence != m_bannerText || (!m_banner) != sentence.isEmpty()) {
        if (m_banner) {
            m_layout->removeWidget(m_banner);
            m_banner->hide();
            m_banner->deleteLater();
            m_banner = nullptr;
        }
        m_bannerText = sentence;
        if (!sentence.isEmpty()) {
            m_banner = new InfoBanner(sentence, IconSubject::cloudOff, BannerTone::warning, nullptr, m_content);
            // Index 2 is after the description and the status, just above the button.
            m_layout->insertWidget(2, m_banner);
        }
    }
}

// Draws the plain refresh icon, or one frame of the progress arc at m_angle while the spin timer
// is active.
void CloudSyncPanel::paintButtonIcon()
{
    const AppTheme theme = themeFor(this);
    const QColor colour = m_button->isEnabled() ? theme.tokens.primary : theme.tokens.inkMuted;
    if (!m_spin.isActive()) {
        m_button->setIcon(themedIcon(IconSubject::refresh, colour));
        return;
    }
    // A small circular progress indicator in place of the icon.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels but drawn in logical ones: at a ratio of 2 it holds 36 by 36 pixels,
    // while the coordinates below still run from 0 to 18.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree, counterclockwise. The minus sign makes a growing
    // m_angle turn clockwise: 30 gives a start of -480. The arc spans 270 degrees and leaves a
    // quarter open.
    p.drawArc(QRectF(2, 2, 14, 14), -m_angle * 16, 270 * 16);
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    m_button->setIcon(QIcon(pixmap));
}

void CloudSyncPanel::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    static_cast<SectionCard *>(m_card)->setTitle(kTitle.text(l10n));
    m_description->setText(kDescription.text(l10n));
    m_bannerText.clear(); // the banner's sentence is made again in the new language
    refresh();
}

void CloudSyncPanel::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_description, theme.font(TextRole::bodyMedium), theme.tokens.ink);
    styleLabel(m_status, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    // The icon's colour is fixed when it is drawn, so a new theme needs it drawn again.
    paintButtonIcon();
}

} // namespace ravlo
