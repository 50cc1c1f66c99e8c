/*
 * Turns a draft summary into the texts of its list row: a badge for the status, a title, a
 * subtitle and an amount, plus the sentences for selecting it. The functions keep no state;
 * language, current time and problem count all come in as arguments.
 */
#include "presentation/features/invoices/draft_row_texts.h"

#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/features/invoices/counted_text.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The Arabic forms for one and two spell the number out in the word itself, so they have no {n}; 3
// problems read "Fix 3 problems" in English.
constexpr CountedText kFix{u"Fix 1 problem", u"Fix {n} problems", u"أصلح مشكلة واحدة", u"أصلح مشكلتين",
                           u"أصلح {n} مشكلات", u"أصلح {n} مشكلة"};
constexpr Tx kReady{u"Ready", u"جاهزة"};
constexpr Tx kDraft{u"Draft", u"مسودة"};
constexpr Tx kSubmitting{u"Submitting…", u"جارٍ الإرسال…"};
constexpr Tx kSubmitted{u"Submitted", u"مُرسَل"};
constexpr Tx kNotAccepted{u"Not accepted", u"لم يُقبل"};
constexpr Tx kUnknown{u"Outcome unknown", u"النتيجة غير معروفة"};
constexpr Tx kUntitled{u"Untitled draft", u"مسودة بلا رقم"};
constexpr Tx kEdited{u"Edited ", u"آخر تعديل "};
constexpr Tx kSelect{u"Select ", u"تحديد "};
constexpr Tx kCannotSelect{u" can't be selected: fix its problems first", u": أصلح مشكلاتها أولًا"};

} // namespace

bool isNote(DocumentTypeCode type)
{
    switch (type) {
    case DocumentTypeCode::creditNote:
    case DocumentTypeCode::debitNote:
    case DocumentTypeCode::exportCreditNote:
    case DocumentTypeCode::exportDebitNote: return true;
    default: return false;
    }
}

// The problem count matters only in the draft status: no value means it is not known and gives the
// neutral badge, 0 gives Ready, and 2 gives "Fix 2 problems". The other statuses ignore it.
DraftBadge draftBadge(const DraftSummary &draft, std::optional<int> problems, const AppLocalizations &l10n)
{
    switch (draft.status) {
    case DraftStatus::draft:
        if (!problems)
            return {kDraft.text(l10n), DraftBadgeTone::neutral};
        if (*problems > 0)
            return {kFix.text(l10n, *problems), DraftBadgeTone::warning, false, true};
        return {kReady.text(l10n), DraftBadgeTone::success};
    case DraftStatus::submitting: return {kSubmitting.text(l10n), DraftBadgeTone::pending, true};
    case DraftStatus::submitted: return {kSubmitted.text(l10n), DraftBadgeTone::success};
    case DraftStatus::rejected: return {kNotAccepted.text(l10n), DraftBadgeTone::error};
    // Leaves the switch for the return at the end, which also covers a status value outside the
    // listed ones.
    case DraftStatus::unknown: break;
    }
    return {kUnknown.text(l10n), DraftBadgeTone::warning};
}

// The title is the first of receiver name, internal id and untitled text that is not blank after
// trimming. The direction helpers keep names and ids intact inside text of the other direction.
DraftRowTexts draftRowTexts(const DraftSummary &draft, bool wide, const DateTime &now, const AppLocalizations &l10n)
{
    DraftRowTexts t;
    const QString receiver = draft.receiverName.trimmed();
    const QString internalId = draft.internalId.trimmed();
    if (!receiver.isEmpty())
        t.title = Formats::isolate(receiver);
    else if (!internalId.isEmpty())
        t.title = Formats::ltr(internalId);
    else
        t.title = kUntitled.text(l10n);
    // The name prefers the internal id, the reverse of the title: receiver A with id INV-7 has the
    // title A and the name INV-7.
    t.name = internalId.isEmpty() ? t.title : Formats::ltr(internalId);
    t.typeLine = label(draft.documentType, l10n) + u" \u00B7 "_s + draft.documentVersion;
    QStringList parts;
    // The id goes into the subtitle only when the receiver took the title; otherwise the title
    // already shows it.
    if (!receiver.isEmpty() && !internalId.isEmpty())
        parts << Formats::ltr(internalId);
    // A wide row leaves the type out of its subtitle, but typeLine is filled in either way.
    if (!wide)
        parts << t.typeLine;
    parts << kEdited.text(l10n) + Formats::relative(draft.updatedAt, now);
    t.subtitle = parts.join(u" \u00B7 "_s);
    // The total is stored as text and may be absent; if it does not parse, the amount is left at
    // its default.
    if (draft.totalAmount) {
        if (const auto total = Decimal::parse(*draft.totalAmount))
            t.amount = Formats::money(*total);
    }
    return t;
}

// Arabic needs words on both sides of the name, while English only adds an ending, as in "INV-7
// can't be selected: fix its problems first".
QString cannotSelectText(const QString &name, const AppLocalizations &l10n)
{
    if (l10n.isEnglish())
        return name + kCannotSelect.text(l10n);
    return u"لا يمكن تحديد "_s + name + kCannotSelect.text(l10n);
}

QString selectDraftText(const QString &name, const AppLocalizations &l10n)
{
    return kSelect.text(l10n) + name;
}

} // namespace ravlo
