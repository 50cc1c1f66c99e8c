#pragma once

#include "domain/entities/invoice_draft.h"
#include "domain/transfer/invoice_transfer.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QWidget;

namespace ravlo {

class AppLocalizations;
class AppServices;

// The invoice engine's inputs as the container holds them now (settings and profile awaited).
QCoro::Task<InvoiceTransfer::Inputs> invoiceTransferInputs(AppServices &services);
// The validator's context: the loaded settings' threshold (none while they load), the clock, the
// signer's availability.
ValidationContext invoiceValidationContext(AppServices &services);

// The closing report of a submission run: accepted, refused, not sent for a rule (the count and the
// first ids), then what stopped it.
QStringList submissionReportLines(const AppLocalizations &l10n, const SubmissionRunReport &report);

// Each flow ends silently once `view` is gone.
// Reads a file into drafts after its preview, then offers to submit the ready ones.
QCoro::Task<> importInvoicesCsv(QPointer<QWidget> view, AppServices &services);
// Every stored draft of the environment as a file. Catches nothing.
QCoro::Task<> exportInvoicesCsv(QPointer<QWidget> view, AppServices &services);
// Offers the drafts that pass the rules. Catches nothing.
QCoro::Task<> submitReadyDrafts(QPointer<QWidget> view, AppServices &services);
// Sends the drafts under the progress dialog, tracks what the authority took, and reports.
QCoro::Task<> submitDrafts(QPointer<QWidget> view, AppServices &services, QList<InvoiceDraft> drafts);

} // namespace ravlo
