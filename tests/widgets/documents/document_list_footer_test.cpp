/*
 * Puts the list footer into the state where a further page has failed, once for each entry of a
 * table of failures, and checks the sentence shown and the Retry button. Each entry holds a
 * function that makes the exception; sharedFailure turns that into the state's loadMoreError, and
 * setState makes the footer take its error shape from it. The English look has to be applied
 * before the loop, because the expected sentences are English, and the default look is put back at
 * the end.
 */
#include "presentation/app/container/failure_pointer.h"
#include "presentation/features/documents/documents_controller.h"
#include "presentation/features/documents/view/document_rows.h"
#include "presentation/widgets/state_views.h"
#include "widgets/screenshots.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

struct FooterCase
{
    const char *name;
    std::function<std::exception_ptr()> make;
    const char16_t *sentence;
};

// Only the failure type is named by the caller; the argument types are deduced. The arguments are
// captured by copy, so the function can run after the table is built, and each call makes a new
// exception. Arguments left out fall to the failure's own constructor defaults, as in the
// throttled case without a wait.
template<typename F, typename... Args>
std::function<std::exception_ptr()> failure(Args... args)
{
    return [=] { return std::make_exception_ptr(F(args...)); };
}

// A further page failed with each kind the documents client can end with: the footer shows the
// kind's own sentence (read from the kind's own fields) with Retry, which asks for the page again.
TEST(DocumentListFooterTest, EveryKindOfFailureShowsItsSentenceAndRetry)
{
    applyLook(Look{false, false}, nullptr);
    // Stands in none of the expected sentences, so a footer that showed a failure's log message
    // would fail the comparison.
    const QString m = u"log text"_s;
    // Some sentences carry a value from the failure: 42'000 ms becomes "42 s", the rejection shows
    // its own detail, and signing shows the token's error code. The computer name sits between the
    // isolate marks U+2068 and U+2069, which keep its writing direction from disturbing the
    // sentence around it.
    const std::vector<FooterCase> cases{
        {"network offline", failure<NetworkFailure>(NetworkProblem::offline, m),
         u"Can't reach ETA. Check your internet connection and try again."},
        {"network timeout", failure<NetworkFailure>(NetworkProblem::timeout, m),
         u"ETA didn't respond in time. Please try again."},
        {"not configured", [] { return std::make_exception_ptr(NotConfiguredFailure::instance()); },
         u"Connect to ETA first (Settings → Connection)."},
        {"auth session", failure<AuthFailure>(AuthProblem::sessionRejected, m),
         u"ETA refused access. Your credentials may have been rotated — test the connection in Settings."},
        {"forbidden", failure<ForbiddenFailure>(m), u"Your ETA account isn't allowed to do this."},
        {"not found", failure<NotFoundFailure>(m), u"Not found on ETA."},
        {"rejected with detail", failure<RequestRejectedFailure>(m, FailureFields{{}, u"bad token"_s, {}, {}}),
         u"bad token"},
        {"throttled for 42 s", failure<ThrottledFailure>(m, std::optional(42'000ms)),
         u"ETA is limiting requests. Try again in 42 s."},
        {"throttled without wait", failure<ThrottledFailure>(m), u"ETA is limiting requests. Try again shortly."},
        {"duplicate", failure<DuplicateSubmissionFailure>(m),
         u"This exact submission was already sent in the last 10 minutes."},
        {"not ready", failure<NotReadyFailure>(m), u"ETA is still processing this document. Try again in a few seconds."},
        {"server", failure<ServerFailure>(m), u"ETA is having problems right now. Try again later."},
        {"data file in use", failure<StorageFailure>(StorageProblem::inUse, m),
         u"The data file is in use by another program."},
        {"signing", failure<SigningFailure>(SigningProblem::tokenError, m, std::optional(u"CKR_DEVICE_ERROR"_s)),
         u"The token reported an error: CKR_DEVICE_ERROR"},
        {"invalid input", failure<InvalidInputFailure>(m), u"Fix the highlighted fields first."},
        {"draft invalid", failure<DraftInvalidFailure>(QList<ValidationIssue>{ValidationIssue{}}),
         u"Fix the highlighted fields first."},
        {"unexpected", failure<UnexpectedFailure>(m), u"Something went wrong."},
        {"draft busy", failure<DraftBusyFailure>(m, QStringList{u"d1"_s}),
         u"This invoice was changed or is being sent on another device, and now shows that version. Check it, then "
         u"send it again."},
        {"cloud signing", failure<CloudSigningFailure>(CloudSigningProblem::signerStopped, m, std::optional(u"Office PC"_s)),
         u"\u2068Office PC\u2069 stopped before sending, so nothing was sent. Try again."},
        {"backup", failure<BackupFailure>(BackupProblem::liveInUse, m), u"The data file is in use by another program."},
    };
    for (const FooterCase &c : cases) {
        // Names the case in every failure below, since the checks carry no message of their own.
        SCOPED_TRACE(c.name);
        // Declared before the footer, whose callback holds a reference to it, and new in each
        // round so that the count starts at zero.
        int asked = 0;
        DocumentListFooter footer([&asked] { ++asked; });
        footer.resize(600, 200);
        // Needed for the isVisible checks: a child widget isn't visible until its window is shown.
        footer.show();
        DocumentsState state;
        state.continuationToken = u"T1"_s;
        // As the controller keeps it: the failure shared with the error it was caught as.
        state.loadMoreError = sharedFailure(c.make());
        ASSERT_NE(state.loadMoreError, nullptr);
        footer.setState(state);
        EXPECT_EQ(footer.shape(), DocumentListFooter::Shape::error);
        // Stops here on null, because the lines below use the view directly.
        ASSERT_NE(footer.errorView(), nullptr);
        EXPECT_TRUE(footer.errorView()->isVisible());
        EXPECT_EQ(footer.errorView()->sentence(), QString::fromUtf16(c.sentence));
        ASSERT_NE(footer.errorView()->retryButton(), nullptr);
        EXPECT_TRUE(footer.errorView()->retryButton()->isVisible());
        footer.errorView()->retryButton()->click();
        // Exactly one call: the click runs the callback before it returns, and a button wired
        // twice would count two.
        EXPECT_EQ(asked, 1);
    }
    // The look outlives this test, so the default goes back for the tests that run after it in the
    // same process.
    applyLook(Look{}, nullptr);
}

} // namespace
} // namespace ravlo::test
