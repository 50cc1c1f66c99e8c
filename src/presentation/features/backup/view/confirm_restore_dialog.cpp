/*
 * Shows a backup's manifest as label and value rows above two notices, and answers whether the
 * user agreed to replace this device's data. rows() turns the manifest into pairs of text in the
 * active language; ask() lays them out in a grid inside the shared dialog frame, adds the buttons
 * and suspends until the dialog closes. The answer travels through a shared flag that starts false
 * and is set by the Restore button alone, so cancelling or closing the dialog in another way
 * counts as a no.
 */
#include "presentation/features/backup/view/confirm_restore_dialog.h"

#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/features/backup/view/backup_dialog_frame.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/status_badge.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace ravlo {

namespace {

constexpr Tx kConfirmTitle{u"Restore this backup?", u"استعادة هذه النسخة الاحتياطية؟"};
constexpr Tx kMade{u"Made", u"تاريخ الإنشاء"};
constexpr Tx kDevice{u"Device", u"الجهاز"};
constexpr Tx kCompany{u"Company", u"الشركة"};
constexpr Tx kEnvironment{u"Environment", u"البيئة"};
constexpr Tx kHolds{u"Holds", u"المحتوى"};
constexpr Tx kReplaced{
    u"Everything on this device is replaced by the backup's content: what was added or changed here since then is lost (settings, credentials, drafts, products, receivers).",
    u"سيُستبدل كل ما على هذا الجهاز بمحتوى النسخة، ويضيع ما أُضيف أو تغيّر هنا بعدها (الإعدادات وبيانات الاعتماد والمسودات والمنتجات والمُستلِمون)."};
constexpr Tx kReceipts{u"Receipts never go back: those issued here since the backup stay, and their numbering continues.",
                       u"الإيصالات لا ترجع للخلف أبدًا: ما أُصدر منها هنا بعد النسخة يبقى، ويستمر ترقيمها."};
constexpr Tx kConfirmCancel{u"Cancel", u"إلغاء"};
constexpr Tx kConfirmRestore{u"Restore", u"استعادة"};

// Builds the counts as one line, with a whole sentence per language so the order and separators
// stay together. Counts of 3, 2, 5 and 1 read "Invoices: 3 · Receipts: 2 · Products: 5 ·
// Receivers: 1"; the receivers figure comes from counts.customers.
QString holds(const AppLocalizations &l10n, const BackupCounts &counts)
{
    // QString::number ignores the locale, so both languages show the same digits with no grouping.
    const auto n = [](std::int64_t v) { return QString::number(v); };
    if (l10n.isEnglish())
        return QStringLiteral("Invoices: ") + n(counts.invoices) + QStringLiteral(" · Receipts: ") + n(counts.receipts) +
               QStringLiteral(" · Products: ") + n(counts.products) + QStringLiteral(" · Receivers: ") + n(counts.customers);
    return QStringLiteral("الفواتير: ") + n(counts.invoices) + QStringLiteral(" · الإيصالات: ") + n(counts.receipts) +
           QStringLiteral(" · المنتجات: ") + n(counts.products) + QStringLiteral(" · المُستلِمون: ") + n(counts.customers);
}

} // namespace

// Gives three rows at least and five at most. The list order is the display order, because ask()
// numbers its grid rows by walking this list.
QList<std::pair<QString, QString>> ConfirmRestoreDialog::rows(const BackupManifest &manifest)
{
    const AppLocalizations &l10n = activeL10n();
    QList<std::pair<QString, QString>> rows;
    rows.append({kMade.text(l10n), Formats::dateTime(manifest.createdAt)});
    rows.append({kDevice.text(l10n), Formats::isolate(manifest.deviceName)});
    // The company and the environment are optional in a manifest; an absent one gets no row rather
    // than an empty value.
    if (manifest.customerName)
        rows.append({kCompany.text(l10n), Formats::isolate(*manifest.customerName)});
    if (manifest.environment)
        rows.append({kEnvironment.text(l10n), label(*manifest.environment, l10n)});
    rows.append({kHolds.text(l10n), holds(l10n, manifest.counts)});
    return rows;
}

// The manifest is taken by value, so the coroutine's own frame holds it and the caller's copy need
// not outlive the wait.
QCoro::Task<bool> ConfirmRestoreDialog::ask(QWidget *context, BackupManifest manifest)
{
    const AppLocalizations &l10n = activeL10n();
    const AppTheme theme = themeFor(context);
    const BackupDialogFrame frame = makeBackupDialog(context, 480, QStringLiteral("confirmRestoreDialog"), kConfirmTitle.text(l10n));
    // Turns null if the dialog is destroyed, for instance together with its parent; the Restore
    // handler tests it before closing the dialog.
    QPointer<ModalDialog> dialog = frame.dialog;
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // Matches the fixed width of the name labels below, so with the spacing of 12 the values start
    // 132 pixels in, whatever the length of the names.
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto &[name, value] : rows(manifest)) {
        auto *key = new QLabel(name, dialog);
        key->setObjectName(QStringLiteral("rowLabel"));
        key->setTextFormat(Qt::PlainText);
        key->setFixedWidth(120);
        styleLabel(key, theme.font(TextRole::bodyMedium), theme.tokens.inkMuted);
        auto *text = new QLabel(value, dialog);
        text->setObjectName(QStringLiteral("rowValue"));
        // Device and company names come out of the backup file. QLabel guesses the format by
        // default, so without this a name containing markup would be rendered as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        styleLabel(text, theme.font(TextRole::bodyMedium), theme.tokens.ink);
        grid->addWidget(key, row, 0, Qt::AlignTop);
        grid->addWidget(text, row, 1, Qt::AlignTop);
        ++row;
    }
    frame.content->addLayout(grid);
    auto *warning = new InfoBanner(kReplaced.text(l10n), IconSubject::warning, BannerTone::warning, nullptr, dialog);
    warning->setObjectName(QStringLiteral("replaced"));
    frame.content->addWidget(warning);
    auto *receipts = new InfoBanner(kReceipts.text(l10n), IconSubject::receiptLong, BannerTone::info, nullptr, dialog);
    receipts->setObjectName(QStringLiteral("receipts"));
    frame.content->addWidget(receipts);
    auto *cancel = textButton(kConfirmCancel.text(l10n), QStringLiteral("cancel"), dialog);
    auto *restore = filledButton(kConfirmRestore.text(l10n), QStringLiteral("restore"), dialog);
    // A destructive action: the filled button in the error colours.
    restore->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-color: %1; }")
                               .arg(theme.tokens.dangerInk.name(), theme.tokens.onPrimary.name()));
    frame.actions->addWidget(cancel);
    frame.actions->addWidget(restore);
    // Shared between this coroutine and the button's handler, so the flag exists as long as either
    // of them does, even when the dialog has gone.
    auto confirmed = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The flag is set before accept(), since closing the dialog is what lets the waiting coroutine
    // read it.
    QObject::connect(restore, &QPushButton::clicked, dialog, [dialog, confirmed] {
        *confirmed = true;
        if (dialog)
            dialog->accept();
    });
    auto answering = awaitDialog(dialog.data());
    co_await answering;
    // Only the flag is read after the wait; the dialog and its child widgets may no longer exist
    // here.
    const bool result = *confirmed;
    co_return result;
}

} // namespace ravlo
