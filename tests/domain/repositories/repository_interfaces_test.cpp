// The repository interfaces build together, are abstract, and their left-out named arguments
// reach an implementation as the callers expect.
#include "domain/repositories/code_repository.h"
#include "domain/repositories/connection_repository.h"
#include "domain/repositories/document_repository.h"
#include "domain/repositories/document_type_repository.h"
#include "domain/repositories/draft_claims.h"
#include "domain/repositories/draft_repository.h"
#include "domain/repositories/notification_repository.h"
#include "domain/repositories/pin_store.h"
#include "domain/repositories/settings_repository.h"
#include "domain/repositories/submission_repository.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Checked at compile time for each type in the pack. The virtual destructor matters because
// deleting an implementation through a pointer to its interface is undefined without one.
template<typename... Interfaces>
constexpr bool allAbstractWithVirtualDestructor()
{
    return ((std::is_abstract_v<Interfaces> && std::has_virtual_destructor_v<Interfaces>) && ...);
}

static_assert(allAbstractWithVirtualDestructor<DraftRepository, SubmissionRepository, DocumentRepository,
                                               DocumentTypeRepository, NotificationRepository, CodeRepository,
                                               SettingsRepository, ConnectionRepository>());

// Records what reaches the implementation when a caller leaves the named arguments out.
class RecordingDraftRepository final : public DraftRepository
{
public:
    // Starts with a value, so that finding it empty later proves that save ran and passed no
    // total.
    std::optional<QString> savedTotal = u"unset"_s;
    // Empty until updateStatus runs, which tells a call with an empty update from no call at all.
    std::optional<DraftStatusUpdate> update;

    WatchStream<QList<DraftRecord>> watchDrafts(QString) override
    {
        return WatchStream<QList<DraftRecord>>([](auto, auto) { return WatchSubscription(); });
    }
    QCoro::Task<> save(QString, InvoiceDraft, std::optional<QString> totalAmount) override
    {
        savedTotal = totalAmount;
        co_return;
    }
    QCoro::Task<> updateStatus(QString, DraftStatus, DraftStatusUpdate given) override
    {
        update = given;
        co_return;
    }
    QCoro::Task<std::optional<DraftRecord>> find(QString) override { co_return std::nullopt; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<QSet<QString>> usedInternalIds(QString) override { co_return QSet<QString>(); }
};

} // namespace

// An omitted update arrives as a present struct whose fields are all absent, so an earlier error
// is not carried along.
TEST(RepositoryInterfaces, LeftOutNamedArgumentsAreAbsentSoTheLastErrorIsCleared)
{
    RecordingDraftRepository recording;
    // Default arguments are taken from the static type of the object. The overrides declare none,
    // so the shorter calls below compile only through the interface.
    DraftRepository &repository = recording;

    test::runTask(repository.save(u"testing"_s, InvoiceDraft()));
    EXPECT_EQ(recording.savedTotal, std::nullopt);

    test::runTask(repository.updateStatus(u"d-1"_s, DraftStatus::submitting));
    // Ends the test if nothing was recorded, because the checks below dereference the update.
    ASSERT_TRUE(recording.update.has_value());
    EXPECT_EQ(recording.update->submissionId, std::nullopt);
    EXPECT_EQ(recording.update->documentUuid, std::nullopt);
    EXPECT_EQ(recording.update->lastError, std::nullopt);

    // Naming one field leaves the others at their defaults: the document id arrives as U1 while
    // the submission id stays absent.
    test::runTask(repository.updateStatus(u"d-1"_s, DraftStatus::submitted, {.documentUuid = u"U1"_s}));
    EXPECT_EQ(recording.update->submissionId, std::nullopt);
    EXPECT_EQ(recording.update->documentUuid, u"U1"_s);
}

// Default-built options must ask for the cheapest reading: no refresh, and no continuation token,
// which means the first page. Setting refresh by name is enough to turn it on.
TEST(RepositoryInterfaces, RefreshIsOffAndSearchStartsAtTheFirstPageUnlessAsked)
{
    EXPECT_FALSE(DocumentDetailsOptions().refresh);
    EXPECT_FALSE(MyCodesOptions().refresh);
    EXPECT_EQ(DocumentSearchOptions().continuationToken, std::nullopt);
    EXPECT_TRUE((DocumentDetailsOptions{.refresh = true}).refresh);
}
