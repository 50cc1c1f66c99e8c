/*
 * Tells the user where the catalogue is saved, as a banner with a bold lead and as a one-line
 * note. Both read the sync flag from the container when built and then listen for changes. A
 * change stores the new value first and then runs retranslate() and refreshTheme(), because
 * wording, icon and colours are chosen from that stored flag.
 */
#include "presentation/features/products/view/storage_notices.h"

#include "presentation/app/services/app_services.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ravlo {

namespace {

constexpr Tx syncedLead{u"Synced with your J8 account.", u"متزامنة مع حسابك في J8."};
constexpr Tx syncedRest{u"Every till of your company shows these categories and prices; a change made here reaches them "
                        u"within a minute.",
                        u"تعرض كل نقاط بيع شركتك هذه الفئات والأسعار، ويصلها أي تغيير هنا خلال دقيقة."};
constexpr Tx localLead{u"Saved on this device only.", u"محفوظة على هذا الجهاز فقط."};
constexpr Tx localRest{u"Each till keeps its own categories and prices until cloud sync is turned on.",
                       u"تحتفظ كل نقطة بيع بفئاتها وأسعارها الخاصة حتى تُفعَّل المزامنة السحابية."};
constexpr Tx noteSynced{u"Saved to your J8 cloud for every till", u"تُحفظ في سحابة J8 لكل نقاط البيع"};
constexpr Tx noteLocal{u"Saved on this device", u"تُحفظ على هذا الجهاز"};

} // namespace

StorageBanner::StorageBanner(AppServices &services, QWidget *parent)
    : ThemedWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    setEdgeMargins(layout, 14, 12, 14, 12);
    layout->setSpacing(12);
    m_icon->setFixedSize(20, 20);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::RichText);
    // With its width ignored the text wraps to the room it is given instead of asking for one long
    // line.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    Container &c = services.container();
    // Read before the first retranslate() and refreshTheme() below, which would otherwise show the
    // default of false.
    m_synced = c.read(services.catalogue.catalogueSyncedProvider);
    // The callback captures this, so its subscription is kept as a member of the banner.
    m_watch = c.listen<bool>(services.catalogue.catalogueSyncedProvider, [this](bool synced) {
        m_synced = synced;
        retranslate();
        refreshTheme();
    });
    retranslate();
    refreshTheme();
}

QString StorageBanner::text() const
{
    const AppLocalizations &l = activeL10n();
    return m_synced ? syncedLead.text(l) + u' ' + syncedRest.text(l) : localLead.text(l) + u' ' + localRest.text(l);
}

void StorageBanner::retranslate()
{
    const AppLocalizations &l = activeL10n();
    // Only fixed texts of this file go into the rich text, escaped all the same.
    const QString lead = (m_synced ? syncedLead : localLead).text(l).toHtmlEscaped();
    const QString rest = (m_synced ? syncedRest : localRest).text(l).toHtmlEscaped();
    m_text->setText(QStringLiteral("<b>") + lead + QStringLiteral("</b> ") + rest);
    // The accessible name takes the same words without the bold tags.
    m_text->setAccessibleName(text());
}

void StorageBanner::refreshTheme()
{
    const J8Tokens &t = tokens();
    const QColor ink = m_synced ? t.successInk : t.neutralInk;
    m_icon->setPixmap(themedIcon(m_synced ? IconSubject::cloudDone : IconSubject::computer, ink).pixmap(20, 20));
    styleLabel(m_text, catalogueFont(this, 13.5), m_synced ? t.ink : t.inkSoft);
    // The labels repaint themselves, but the background colour in paintEvent() also follows the
    // flag.
    update();
}

void StorageBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_synced ? tokens().successSoft : tokens().neutralSoft);
    // With no pen there is no stroke to keep inside, so the shape fills the full rectangle.
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

StorageNote::StorageNote(AppServices &services, QWidget *parent)
    : ThemedWidget(parent), m_icon(new QLabel(this)), m_text(plainLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Matches the 16 px pixmap made in refreshTheme().
    m_icon->setFixedSize(16, 16);
    layout->addWidget(m_icon);
    layout->addWidget(m_text, 1);
    Container &c = services.container();
    m_synced = c.read(services.catalogue.catalogueSyncedProvider);
    m_watch = c.listen<bool>(services.catalogue.catalogueSyncedProvider, [this](bool synced) {
        m_synced = synced;
        retranslate();
        refreshTheme();
    });
    retranslate();
    refreshTheme();
}

QString StorageNote::text() const { return (m_synced ? noteSynced : noteLocal).text(activeL10n()); }

void StorageNote::retranslate() { m_text->setText(text()); }

void StorageNote::refreshTheme()
{
    // The note keeps one colour in both states and paints no background, so the icon and the words
    // alone tell them apart and no update() is needed.
    const QColor muted = tokens().inkMuted;
    m_icon->setPixmap(themedIcon(m_synced ? IconSubject::cloudDone : IconSubject::computer, muted).pixmap(16, 16));
    styleLabel(m_text, catalogueFont(this, 12.5), muted);
}

} // namespace ravlo
