#pragma once

#include "core/utils/decimal.h"
#include "domain/entities/draft_summary.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// What the send bar says about sending the selected ready drafts.
struct SendBarTexts
{
    QString summary;
    QString signing;
    QString button;
    // Whether the drafts need a real signature (also with none selected).
    bool signs = true;
    int batches = 0;
    Decimal total;
};

// `signer`: the remote signer's name (isolated) while remote signing is active, else none.
SendBarTexts sendBarTexts(const QList<DraftSummary> &selected, const std::optional<QString> &signer, bool compact,
                          const AppLocalizations &l10n);
// The sum of the stored totals; a missing or unreadable one counts as zero.
Decimal storedTotal(const QList<DraftSummary> &drafts);
QString runningBarText(int count, const AppLocalizations &l10n);
QString deleteDraftsTitle(int count, const AppLocalizations &l10n);

} // namespace ravlo
