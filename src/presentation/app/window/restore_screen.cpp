/*
 * Turns the host's restore record into a message page. restoreMessage picks the state, texts and
 * button for a record, and RestoreScreen::refresh reads the record through a callback and swaps
 * the old GateMessage for a new one. The screen does not watch the record itself: its owner calls
 * refresh after a change, and a change of language does so too.
 */
#include "presentation/app/window/restore_screen.h"

#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"

#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx restoringTitle{u"Restoring the backup…", u"جارٍ استعادة النسخة الاحتياطية…"};
constexpr Tx restoringText{u"The app then starts again on the restored data.", u"ثم يبدأ التطبيق من جديد على البيانات المستعادة."};
constexpr Tx reopenTitle{u"Couldn't open your saved connection", u"تعذّر فتح بيانات الاتصال المحفوظة"};
// The trailing space matters: the description of the failure is appended directly. The same goes
// for the date after asItWas and the failure after keyringNotBack.
constexpr Tx reopenText{u"The app's data couldn't be opened again: ", u"تعذّر فتح بيانات التطبيق مرة أخرى: "};
constexpr Tx retryLabel{u"Retry", u"إعادة المحاولة"};
constexpr Tx notRestoredTitle{u"The backup wasn't restored", u"لم تتم استعادة النسخة الاحتياطية"};
constexpr Tx nothingChanged{u"Nothing on this device was changed.", u"لم يتغير شيء على هذا الجهاز."};
constexpr Tx backToApp{u"Back to the app", u"العودة إلى التطبيق"};
constexpr Tx restoredTitle{u"Backup restored", u"تمت استعادة النسخة الاحتياطية"};
constexpr Tx asItWas{u"Everything is as it was on ", u"عاد كل شيء كما كان في "};
constexpr Tx keyringNotBack{u"The credentials couldn't be put back in the system keyring: ",
                            u"تعذّر إرجاع بيانات الاعتماد إلى حلقة المفاتيح بالنظام: "};
constexpr Tx openApp{u"Open the app", u"فتح التطبيق"};

} // namespace

// The first test that holds decides, so their order is a ranking. A record with both a reopen
// error and a restore error shows reopenFailed, and its button is then Retry rather than the way
// back to the app.
RestoreMessage restoreMessage(const RestoreRecord &record, const AppLocalizations &l10n)
{
    using State = RestoreMessage::State;
    // The two flags are isError and busy: here no error, but a turning ring. Without a button
    // label the page offers no way out while the restore runs.
    if (!record.done)
        return {State::restoring, IconSubject::backupRestore, false, true, restoringTitle.text(l10n), restoringText.text(l10n), std::nullopt};
    if (record.reopenError)
        return {State::reopenFailed, IconSubject::errorOutline, true, false, reopenTitle.text(l10n),
                reopenText.text(l10n) + describeFailure(l10n, record.reopenError), retryLabel.text(l10n)};
    if (record.restoreError)
        return {State::notRestored, IconSubject::errorOutline, true, false, notRestoredTitle.text(l10n),
                describeFailure(l10n, record.restoreError) + QLatin1Char('\n') + nothingChanged.text(l10n), backToApp.text(l10n)};
    // The date is that of the backup's making, from its manifest, not that of the restore.
    QString text = asItWas.text(l10n) + Formats::dateTime(record.contents.manifest.createdAt) + QLatin1Char('.');
    // A keyring failure does not change the state: the page still says restored, and the failure
    // follows as a second paragraph.
    if (record.result && record.result->keyringFailure)
        text += QStringLiteral("\n\n") + keyringNotBack.text(l10n) + describeFailure(l10n, record.result->keyringFailure);
    return {State::restored, IconSubject::checkCircleOutline, false, false, restoredTitle.text(l10n), text, openApp.text(l10n)};
}

RestoreScreen::RestoreScreen(std::function<const std::optional<RestoreRecord> &()> record, std::function<void()> retry,
                             std::function<void()> start, std::function<bool()> hasSession, QWidget *parent)
    : ThemedWidget(parent), m_record(std::move(record)), m_retry(std::move(retry)), m_start(std::move(start)),
      m_hasSession(std::move(hasSession))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout set just above, since refresh adds the page to it.
    refresh();
}

void RestoreScreen::refresh()
{
    // A reference into the owner's data, so it has to stay valid until restoreMessage has read it.
    const auto &record = m_record();
    // Called from the page's own buttons: the old page goes once its click has returned.
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    // Cleared before the early return, so that without a record page() gives null and not the page
    // about to be deleted.
    m_page = nullptr;
    if (!record)
        return;
    const RestoreMessage m = restoreMessage(*record, activeL10n());
    QList<GateMessage::Action> actions;
    // Retry is always enabled, as it is the way to get a session again. The other button is
    // enabled only if a session exists now; the question is asked once per build, so a session
    // that opens later enables it only at the next refresh.
    if (m.button) {
        if (m.state == RestoreMessage::State::reopenFailed)
            actions.append({*m.button, IconSubject::refresh, m_retry, true});
        else
            actions.append({*m.button, std::nullopt, m_start, m_hasSession()});
    }
    m_page = new GateMessage(m.icon, m.title, m.text, m.isError, m.busy, actions, this);
    layout()->addWidget(m_page);
}

} // namespace ravlo
