/*
 * Puts together the wording of the send bar, the running bar and the delete question from a
 * selection or a count. sendBarTexts first works out whether a signature is needed, the total and
 * the number of batches, because the texts after that are built from them. Fixed phrases come from
 * the two-language constants, and counted ones go through CountedText to get the right plural.
 */
#include "presentation/features/invoices/send_bar_texts.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/features/invoices/counted_text.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kSelectReady{u"Select ready drafts to sign and send them together",
                          u"حدّد المسودات الجاهزة لتوقيعها وإرسالها معًا"};
// The forms are English one and many, then Arabic one, two, few and many. The Arabic forms for one
// and two spell the number out, so they have no {n}.
constexpr CountedText kInvoices{u"1 invoice", u"{n} invoices", u"فاتورة واحدة", u"فاتورتان", u"{n} فواتير",
                                u"{n} فاتورة"};
// The English text follows the count and brings its own separator; the Arabic text precedes the
// count. sendBarTexts therefore joins the two languages in a different order.
constexpr Tx kSelected{u" selected · ", u"تم تحديد "};
constexpr Tx kSignedBy{u"Signed and sent by ", u"يوقّعها ويرسلها "};
constexpr Tx kYourCloudSigner{u", your cloud signer", u"، جهاز التوقيع السحابي لشركتك"};
constexpr Tx kUsbHere{u"Signed with the USB token on this computer", u"تُوقَّع بالتوكن USB على هذا الجهاز"};
constexpr CountedText kSubmissions{u"one ETA submission",         u"{n} ETA submissions",
                                   u"عملية إرسال واحدة إلى المصلحة", u"عمليتا إرسال إلى المصلحة",
                                   u"{n} عمليات إرسال إلى المصلحة", u"{n} عملية إرسال إلى المصلحة"};
constexpr Tx kVersion09{u"Version 0.9: sent without a signature", u"الإصدار 0.9: تُرسل دون توقيع"};
constexpr Tx kSignSend{u"Sign & send ", u"توقيع وإرسال "};
constexpr Tx kSend{u"Send ", u"إرسال "};
constexpr CountedText kRunning{u"Signing and sending 1 invoice…", u"Signing and sending {n} invoices…",
                               u"جارٍ توقيع فاتورة واحدة وإرسالها…", u"جارٍ توقيع فاتورتين وإرسالهما…",
                               u"جارٍ توقيع {n} فواتير وإرسالها…", u"جارٍ توقيع {n} فاتورة وإرسالها…"};
constexpr CountedText kDeleteTitle{u"Delete 1 draft?", u"Delete {n} drafts?", u"حذف مسودة واحدة؟", u"حذف مسودتين؟",
                                   u"حذف {n} مسودات؟", u"حذف {n} مسودة؟"};

} // namespace

Decimal storedTotal(const QList<DraftSummary> &drafts)
{
    Decimal sum(0);
    for (const DraftSummary &d : drafts) {
        if (d.totalAmount) {
            if (auto v = Decimal::parse(*d.totalAmount))
                sum = sum + *v;
        }
    }
    return sum;
}

SendBarTexts sendBarTexts(const QList<DraftSummary> &selected, const std::optional<QString> &signer, bool compact,
                          const AppLocalizations &l10n)
{
    SendBarTexts t;
    const int n = int(selected.size());
    // One draft of another version is enough to make the whole selection need a signature. An
    // empty selection keeps the signing wording.
    t.signs = n == 0 || std::any_of(selected.begin(), selected.end(),
                                    [](const DraftSummary &d) { return d.documentVersion != u"0.9"_s; });
    t.total = storedTotal(selected);
    // Rounds up to groups of 50: 50 drafts give 99 / 50 = 1, 51 give 100 / 50 = 2, and none give
    // 0.
    t.batches = (n + 49) / 50;
    const QString total = Formats::money(t.total);
    if (n == 0)
        t.summary = kSelectReady.text(l10n);
    else if (compact)
        t.summary = kInvoices.text(l10n, n) + u" \u00B7 "_s + total;
    else
        t.summary = l10n.isEnglish() ? QString(QString::number(n) + kSelected.text(l10n) + total)
                                     : QString(kSelected.text(l10n) + QString::number(n) + u" \u00B7 "_s + total);
    if (t.signs) {
        t.signing = signer ? QString(kSignedBy.text(l10n) + *signer + kYourCloudSigner.text(l10n)) : kUsbHere.text(l10n);
        // The number of submissions is left out of the compact bar, and of the unsigned wording
        // below.
        if (n >= 1 && !compact)
            t.signing += u" \u00B7 "_s + kSubmissions.text(l10n, t.batches);
    } else {
        t.signing = kVersion09.text(l10n);
    }
    // The count is added even when it is 0.
    t.button = (t.signs ? kSignSend : kSend).text(l10n) + QString::number(n);
    return t;
}

QString runningBarText(int count, const AppLocalizations &l10n)
{
    return kRunning.text(l10n, count);
}

QString deleteDraftsTitle(int count, const AppLocalizations &l10n)
{
    return kDeleteTitle.text(l10n, count);
}

} // namespace ravlo
