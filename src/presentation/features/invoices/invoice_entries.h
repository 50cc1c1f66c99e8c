#pragma once

#include "presentation/app/container/kinds.h"
#include "presentation/features/invoices/draft_selection.h"
#include "presentation/features/invoices/invoice_csv_actions.h"
#include "presentation/features/invoices/sign_and_send_controller.h"

#include <memory>

namespace ravlo {

class AppServices;
struct DraftProblemCache;

// The invoices section's state in the container: the one sign-and-send run, the drafts' problem
// counts and the drafts list's selection.
struct InvoiceEntries
{
    explicit InvoiceEntries(AppServices &services);

    // Never released while the container lives.
    Entry<std::shared_ptr<SignAndSendController>> signAndSendProvider;
    // Each count is kept by draft id and change time, so one autosave checks one draft again;
    // all are dropped when the calculator, the code tables, the settings' receiver id threshold or
    // the signer change, or when the clock's minute turns (the date checks depend on the time).
    // The drafts are decoded and checked on the thread pool.
    Entry<AsyncValue<DraftProblems>> draftProblemsProvider;
    // Ends when nothing watches it any more.
    Entry<std::shared_ptr<DraftSelection>> draftSelectionProvider;
    // What the CSV menu of the invoices screen runs; the CSV feature fills it in.
    Entry<std::shared_ptr<InvoiceCsvActions>> invoiceCsvActionsProvider;

private:
    std::shared_ptr<DraftProblemCache> m_problemCache;
};

} // namespace ravlo
