#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/draft_summary.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace ravlo {

enum class DraftBadgeTone { pending, success, warning, error, neutral };

struct DraftBadge
{
    QString label;
    DraftBadgeTone tone = DraftBadgeTone::neutral;
    bool spinner = false;
    // Tapping it opens the draft to fix it.
    bool opensDraft = false;
    friend bool operator==(const DraftBadge &, const DraftBadge &) = default;
};

// The texts of one row of the drafts list.
struct DraftRowTexts
{
    QString title;
    // The draft's name in messages: its internal id, else the title.
    QString name;
    QString typeLine;
    QString subtitle;
    QString amount; // empty without a stored total
};

// `problems`: the draft's error count, none for drafts not in status draft or not counted yet.
DraftBadge draftBadge(const DraftSummary &draft, std::optional<int> problems, const AppLocalizations &l10n);
DraftRowTexts draftRowTexts(const DraftSummary &draft, bool wide, const DateTime &now, const AppLocalizations &l10n);
// The tooltip of a draft with problems that cannot be selected.
QString cannotSelectText(const QString &name, const AppLocalizations &l10n);
QString selectDraftText(const QString &name, const AppLocalizations &l10n);
bool isNote(DocumentTypeCode type);

} // namespace ravlo
