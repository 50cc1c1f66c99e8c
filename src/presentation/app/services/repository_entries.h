#pragma once

#include "domain/repositories/code_repository.h"
#include "domain/repositories/notification_repository.h"
#include "domain/repositories/document_repository.h"
#include "domain/repositories/document_type_repository.h"
#include "domain/repositories/draft_repository.h"
#include "domain/repositories/receiver_repository.h"
#include "domain/repositories/submission_repository.h"
#include "presentation/app/container/kinds.h"

#include <memory>

namespace ravlo {

struct RootEntries;
struct DataEntries;

// The record repositories over the database, and the lists that screens observe. Per-environment
// ones follow the environment key, so another saved environment shows its own rows.
struct RepositoryEntries
{
    RepositoryEntries(RootEntries &root, DataEntries &data);

    Entry<std::shared_ptr<SubmissionRepository>> submissionRepositoryProvider;
    Entry<std::shared_ptr<DraftRepository>> draftRepositoryProvider;
    Entry<std::shared_ptr<DocumentRepository>> documentRepositoryProvider;
    Entry<std::shared_ptr<DocumentTypeRepository>> documentTypeRepositoryProvider;
    Entry<std::shared_ptr<CodeRepository>> codeRepositoryProvider;
    Entry<std::shared_ptr<ReceiverRepository>> receiverRepositoryProvider;

    // The drafts list: summaries, not whole drafts; a draft is read whole when opened.
    Entry<AsyncValue<QList<DraftSummary>>> draftsProvider;
    Entry<AsyncValue<QList<LocalSubmission>>> localSubmissionsProvider;
    // What the dashboard shows of them: the newest `newestHighlighted` and the refused ones.
    Entry<AsyncValue<SubmissionHighlights>> submissionHighlightsProvider;
    static constexpr int newestHighlighted = 5;
    Family<Entry<AsyncValue<std::optional<LocalSubmission>>>, QString> localSubmissionProvider;
    Entry<AsyncValue<QList<AppNotification>>> notificationsProvider;
    Entry<AsyncValue<int>> unreadNotificationCountProvider;
    Entry<AsyncValue<QList<SavedReceiver>>> savedReceiversProvider;
    // Empty without an API client.
    Entry<AsyncValue<QList<EgsCodeRequest>>> myCodesProvider;
};

} // namespace ravlo
