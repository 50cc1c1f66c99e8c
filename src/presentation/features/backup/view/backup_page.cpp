/*
 * Shows the backup page: a banner and two cards, one to create a backup and one to restore, whose
 * buttons start the coroutines of the backup flows. The constructor builds the widgets without
 * text or label styles; retranslate and refreshTheme fill these in and can be run again. The line
 * with the last backup is the one part that depends on stored data, so refresh writes it alone,
 * called both by the provider's listener and by retranslate.
 */
#include "presentation/features/backup/view/backup_page.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/backup/view/backup_flows.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/status_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

// Each text holds the English first, then the Arabic.
constexpr Tx kBackupBanner{
    u"A backup is one file with everything this device keeps: the ETA credentials, the settings, drafts, receipts, products and receivers. It is encrypted with a password you choose.",
    u"النسخة الاحتياطية ملف واحد فيه كل ما يحفظه هذا الجهاز: بيانات اعتماد مصلحة الضرائب والإعدادات والمسودات والإيصالات والمنتجات والمُستلِمون، مشفّرًا بكلمة مرور تختارها."};
constexpr Tx kBackUp{u"Back up", u"النسخ الاحتياطي"};
constexpr Tx kBackUpText{
    u"Keep the file somewhere other than this device: another computer, a USB stick or your Drive. Make one regularly, and before changing devices.",
    u"احفظ الملف في مكان آخر غير هذا الجهاز: كمبيوتر آخر أو فلاشة USB أو Google Drive. أنشئ نسخة بانتظام، وقبل تغيير الجهاز."};
// The trailing space is part of the text, since refresh appends the date directly.
constexpr Tx kLast{u"Last backup: ", u"آخر نسخة احتياطية: "};
constexpr Tx kNone{u"No backup made on this device yet.", u"لم تُنشأ أي نسخة احتياطية على هذا الجهاز بعد."};
constexpr Tx kCreateBackup{u"Create a backup…", u"إنشاء نسخة احتياطية…"};
constexpr Tx kRestoreTitle{u"Restore", u"الاستعادة"};
constexpr Tx kRestoreText{
    u"Replaces everything on this device with what a backup file holds. Receipts never go back: those issued here since the backup stay, and their numbering continues.",
    u"تستبدل كل ما على هذا الجهاز بمحتوى ملف النسخة الاحتياطية. أما الإيصالات فلا ترجع للخلف أبدًا: ما أُصدر منها هنا بعد النسخة يبقى، ويستمر ترقيمها."};
constexpr Tx kRestoreButton{u"Restore from a backup…", u"الاستعادة من نسخة احتياطية…"};

QLabel *paragraph(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The card's body: the text, the optional muted line 8 px below, the button 16 px below, at the start.
QWidget *cardBody(QLabel *text, QLabel *muted, QPushButton *button)
{
    // Made without a parent, for the card to take in. Adding the labels and the button to the
    // column moves them from the list, where they were created, into this widget.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(text);
    if (muted) {
        column->addSpacing(8);
        column->addWidget(muted);
    }
    // The column's own spacing is zero, so the gaps come only from these calls: without a muted
    // line, the text and the button are 16 px apart.
    column->addSpacing(16);
    // The alignment keeps the button at its natural width instead of filling the card, and puts it
    // on the right in a right-to-left layout.
    column->addWidget(button, 0, Qt::AlignLeading);
    return body;
}

} // namespace

BackupPage::BackupPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    m_banner = new InfoBanner(QString(), IconSubject::encryption, BannerTone::info, nullptr, list);

    m_backupText = paragraph(list);
    m_last = paragraph(list);
    m_last->setObjectName(QStringLiteral("lastBackup"));
    m_create = new QPushButton(list);
    m_create->setObjectName(QStringLiteral("createBackup"));
    m_create->setProperty("variant", QStringLiteral("filled"));
    m_backupCard = new SectionCard(QString(), std::nullopt, nullptr, cardBody(m_backupText, m_last, m_create), 18,
                                   IconSubject::save, list);

    m_restoreText = paragraph(list);
    m_restore = new QPushButton(list);
    m_restore->setObjectName(QStringLiteral("restoreBackup"));
    m_restoreCard = new SectionCard(QString(), std::nullopt, nullptr, cardBody(m_restoreText, nullptr, m_restore), 18,
                                    IconSubject::backupRestore, list);
    column->addWidget(m_banner);
    column->addWidget(m_backupCard);
    column->addWidget(m_restoreCard);
    column->addStretch(1);

    auto *scroll = new GutterScrollArea(this);
    // Centred, and as wide as the page allows up to 960 px.
    auto *centred = new QWidget;
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    list->setMaximumWidth(960);
    row->addStretch(1);
    // The large factor gives the list nearly all the width until it reaches its maximum; after
    // that the two stretches share the rest. In a row 1200 px wide the list takes 960 and 120 px
    // stay on each side.
    row->addWidget(list, 100);
    row->addStretch(1);
    scroll->setContent(centred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // A flow can outlast the page, so it is given a guarded pointer, which turns null when the
    // page is destroyed. The services go in by reference and must live for as long as the flow
    // uses them.
    QPointer<BackupPage> self(this);
    connect(m_create, &QPushButton::clicked, this, [this, self] {
        // A click handler cannot wait for a coroutine, so the task is detached and goes on after
        // the handler returns.
        detach(createBackup(self.data(), m_services), Logger::get(u"Backup"));
    });
    connect(m_restore, &QPushButton::clicked, this, [this, self] {
        detach(restoreBackup(self.data(), m_services), Logger::get(u"Backup"));
    });
    // The value passed in is ignored: refresh reads the provider again, so that it also serves
    // retranslate, which has no value to give. The callback uses this, so its subscription is kept
    // in the page.
    m_subscriptions.push_back(services.container().listen<AsyncValue<std::optional<DateTime>>>(
        services.backup.lastBackupProvider, [this](const auto &) { refresh(); }));
    // Both calls touch the widgets made above, so they come last; the first also fills the
    // last-backup line.
    retranslate();
    refreshTheme();
}

void BackupPage::refresh()
{
    const AppLocalizations &l10n = activeL10n();
    const AsyncValue<std::optional<DateTime>> last = m_services.container().read(m_services.backup.lastBackupProvider);
    // Two optionals are nested: the outer is empty while there is no value, the inner when the
    // value says that no backup was made. Both must be filled before the double dereference;
    // otherwise the other sentence is shown.
    if (last.value && *last.value)
        m_last->setText(kLast.text(l10n) + Formats::dateTime(**last.value));
    else
        m_last->setText(kNone.text(l10n));
}

void BackupPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_banner->setText(kBackupBanner.text(l10n));
    m_backupCard->setTitle(kBackUp.text(l10n));
    m_backupText->setText(kBackUpText.text(l10n));
    m_create->setText(kCreateBackup.text(l10n));
    m_restoreCard->setTitle(kRestoreTitle.text(l10n));
    m_restoreText->setText(kRestoreText.text(l10n));
    m_restore->setText(kRestoreButton.text(l10n));
    // The last-backup line joins a translated prefix to the date, so a change of language has to
    // rewrite it as well.
    refresh();
}

void BackupPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    for (QLabel *label : {m_backupText, m_restoreText})
        styleLabel(label, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    styleLabel(m_last, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    // The icons are made for a given colour, so they are replaced with each theme: onPrimary for
    // the filled button, ink for the other.
    m_create->setIcon(themedIcon(IconSubject::download, theme.tokens.onPrimary));
    m_restore->setIcon(themedIcon(IconSubject::upload, theme.tokens.ink));
}

} // namespace ravlo
