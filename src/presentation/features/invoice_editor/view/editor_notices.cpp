/*
 * Turns the editor's state into the banners above its content, and into a string key that stands
 * for them. The caller can compare the key with the previous one and build new banners only when
 * it differs. Both functions take the save error through saveFailure, so they agree on when it
 * counts. A new kind of banner needs its part in the key as well, or its changes go unnoticed.
 */
#include "presentation/features/invoice_editor/view/editor_notices.h"

#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/widgets/status_badge.h"

#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kLocked{u"This document was submitted; changes create a new draft.",
                     u"تم إرسال هذا المستند؛ أي تغييرات تُنشئ مسودة جديدة."};
constexpr Tx kCopyToNew{u"Copy to new draft", u"نسخ إلى مسودة جديدة"};
constexpr Tx kUntitled{u"Untitled draft", u"مسودة بلا رقم"};

} // namespace

// An error left over from an earlier write is ignored once the save state has moved on from
// failed. The pointer is borrowed from the state and must not outlive it; null means there is
// nothing to report.
const Failure *saveFailure(const EditorState &state)
{
    return state.saveState == SaveState::failed ? state.saveError.get() : nullptr;
}

// The banners come back without a parent, so the caller has to place them in a layout or delete
// them.
QList<QWidget *> makeEditorNotices(const AppLocalizations &l10n, const EditorState &state, QPointer<Router> router)
{
    QList<QWidget *> notices;
    if (state.readOnly) {
        auto *copy = new QPushButton(kCopyToNew.text(l10n));
        copy->setObjectName(u"copyToNewDraft"_s);
        copy->setProperty("variant", u"text"_s);
        // The click may come long after this call, so the handler keeps its own copy of the id and
        // a guarded router pointer, which turns null if the router is destroyed first.
        const QString id = state.draft.id;
        QObject::connect(copy, &QPushButton::clicked, copy, [router, id] {
            if (router)
                router->go(AppRoutes::copyDraft(id));
        });
        notices.append(new InfoBanner(kLocked.text(l10n), IconSubject::lock, BannerTone::info, copy));
    }
    if (state.copiedFrom) {
        // Present but empty means the source had no number; absent means the document is not a
        // copy and gets no banner.
        const QString name = state.copiedFrom->isEmpty() ? kUntitled.text(l10n) : *state.copiedFrom;
        const QString text = l10n.isEnglish()
                                 ? u"Copy of "_s + name + u", with a new number and today's date. Check it before you submit."_s
                                 : u"نسخة من "_s + Formats::isolate(name) + u" برقم جديد وتاريخ اليوم. راجِعها قبل الإرسال."_s;
        notices.append(new InfoBanner(text, IconSubject::copy, BannerTone::info));
    }
    if (state.submitError)
        notices.append(new InfoBanner(describeFailure(l10n, *state.submitError), IconSubject::errorOutline, BannerTone::error));
    if (const Failure *saving = saveFailure(state))
        notices.append(new InfoBanner(describeFailure(l10n, *saving), IconSubject::errorOutline, BannerTone::error));
    return notices;
}

QString editorNoticesKey(const AppLocalizations &l10n, const EditorState &state)
{
    return QString::number(state.readOnly) + u'|' + state.copiedFrom.value_or(u"\u0001"_s) + u'|'
           + (state.submitError ? describeFailure(l10n, *state.submitError) : QString()) + u'|'
           + (saveFailure(state) ? describeFailure(l10n, *saveFailure(state)) : QString()) + u'|'
           + (l10n.isEnglish() ? u"en"_s : u"ar"_s);
}

} // namespace ravlo
