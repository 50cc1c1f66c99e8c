#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/cloud_signing.h"
#include "l10n/app_localizations.h"
#include "presentation/features/invoices/send_run.h"

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// What the sign-and-send panel shows of a run, worked out apart from its widgets.
enum class StepMark { done, now, todo, failed };
enum class BoxTone { success, warning, error };
enum class PanelAction { hide, viewSubmissions, done, close, retry };

struct PanelStep
{
    QString label;
    StepMark mark = StepMark::todo;
    QString detail;
    std::optional<DateTime> time;
    std::optional<double> progress;
};

struct PanelBox
{
    QString text;
    BoxTone tone = BoxTone::warning;
};

struct PanelButton
{
    QString label;
    PanelAction action = PanelAction::close;
};

struct PanelContent
{
    QString title;
    QString subtitle;
    QList<PanelStep> steps;
    QList<PanelBox> boxes;
    QString hint;
    std::optional<PanelButton> secondary;
    std::optional<PanelButton> primary;
    // The header's close button (dialog only).
    QString closeTooltip;
};

// The signer name the panel shows, isolated: the remote progress's signer, the primary station's,
// the run's, else "The cloud signer".
QString panelSignerName(const SendRun &run, const std::optional<CloudSigner> &primary, const AppLocalizations &l10n);

// `environment`: the connected environment's label, none without a connection. `compact`: the
// bottom sheet rather than the dialog.
PanelContent panelContent(const SendRun &run, const AppLocalizations &l10n, const QString &signerName,
                          const std::optional<QString> &environment, bool compact);

// "1 invoice sent", "The signer is not answering"…: how a finished run ended, in a few words.
QString endingText(const SendRun &run, const AppLocalizations &l10n);
// The number of documents that reached the authority: accepted and not accepted.
int sentCount(const SendRun &run);

} // namespace ravlo
