/*
 * Picks the label and tone of a new badge for a signer, where the first match wins: being offline
 * outranks the reported state, which is read only for a signer that is online.
 */
#include "presentation/widgets/signer_badge.h"

#include "l10n/formats.h"
#include "l10n/tx.h"

namespace ravlo {

StatusBadge *signerBadge(const CloudSigner &signer, const DateTime &now, QWidget *parent)
{
    const AppLocalizations &l10n = activeL10n();
    const auto badge = [&](const Tx &label, BadgeTone tone) { return new StatusBadge(label.text(l10n), tone, false, parent); };
    if (!signer.online) {
        if (!signer.lastSeenAt)
            return badge(Tx(u"Offline", u"غير متصل"), BadgeTone::warning);
        return new StatusBadge(Tx(u"Last seen ", u"آخر ظهور ").text(l10n) + Formats::relative(signer.lastSeenAt, now),
                               BadgeTone::warning, false, parent);
    }
    // A signer that reports no state counts as ready, so it shows as online.
    const QString state = signer.state.value_or(QStringLiteral("ready"));
    if (state == u"ready")
        return badge(Tx(u"Online", u"متصل"), BadgeTone::success);
    if (state == u"paused")
        return badge(Tx(u"Paused", u"متوقف مؤقتًا"), BadgeTone::warning);
    if (state == u"token_missing")
        return badge(Tx(u"Token unplugged", u"التوكن غير موصول"), BadgeTone::warning);
    if (state == u"pin_required" || state == u"pin_refused")
        return badge(Tx(u"PIN needed", u"يلزم رقم PIN"), BadgeTone::error);
    if (state == u"certificate_problem")
        return badge(Tx(u"Certificate problem", u"مشكلة في الشهادة"), BadgeTone::error);
    // A state that matches none of the names above ends here, so an unknown one shows a warning
    // and not success.
    return badge(Tx(u"Not ready", u"غير جاهز"), BadgeTone::warning);
}

} // namespace ravlo
