/*
 * Checks what start-up makes of sends that never got an answer. One test starts this same program
 * as a child process, kills it while the authority holds its answer, and resumes tracking on the
 * database it left; the other puts interrupted, covered, foreign and live drafts side by side in
 * one database. In both, resumePending has to turn each unaccounted draft to unknown and record a
 * local submission for it. The authority stays in the parent, and the child learns its address and
 * where to leave its database path from environment variables.
 */
#include "submission_fixture.h"

#include "domain/usecases/submission_tracker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using namespace std::chrono_literals;

const char kChildUrlVariable[] = "RAVLO_SEND_CHILD_AUTHORITY";
const char kChildPathFileVariable[] = "RAVLO_SEND_CHILD_PATH_FILE";

class InterruptedSendingTest : public SubmissionTest
{
public:
    // Each local submission of the environment as "local?|state of each document and its draft|error".
    static QStringList submissionRows(AppDatabase &database)
    {
        const auto read = [](const SqlRow &r) { return SubmissionRepositoryImpl::fromRow(r); };
        QStringList rows;
        for (const LocalSubmission &s : runTask(database.select(u"SELECT * FROM submissions ORDER BY rowid"_s, {}, read))) {
            QStringList documents;
            for (const LocalSubmissionDocument &d : s.documents)
                documents << d.internalId + u'=' + valueName(d.state) + u'@' + d.draftId.value_or(u"-"_s);
            // Ids with the local prefix are reduced to a pattern so that the expected rows need
            // not know the rest of the id.
            rows << (s.id.startsWith(u"local-"_s) ? u"local-*"_s : s.id) + u'|' + valueName(s.overallStatus) + u'|'
                        + documents.join(u',') + u'|' + s.trackingError.value_or(u"-"_s);
        }
        return rows;
    }

    // Resumes tracking over `database` as the start-up does.
    void resume(AppDatabase &database)
    {
        auto repository = std::make_shared<SubmissionRepositoryImpl>(database, client, clock);
        // The tracker lives only for this call, which is enough because the task is run to its end
        // before returning.
        SubmissionTracker tracker(env, std::make_shared<NotificationRepositoryImpl>(database, client, env, clock),
                                  repository, clock);
        runTask(tracker.resumePending());
    }
};

// Run as a child process by the test below: sends one draft to the authority it is given and
// waits for the answer until it is killed. Skipped when run on its own.
TEST_F(InterruptedSendingTest, ChildSendsUntilKilled)
{
    // Empty when the variable is not set, which is the case in an ordinary run of the test
    // program.
    const QString url = qEnvironmentVariable(kChildUrlVariable);
    if (url.isEmpty())
        GTEST_SKIP() << "only run as a child of AKilledSendLeavesTheDraftUnknownWithItsSubmission";
    QFile pathFile(qEnvironmentVariable(kChildPathFileVariable));
    ASSERT_TRUE(pathFile.open(QIODevice::WriteOnly));
    // Written and closed before anything is sent: the parent reads the file after it has seen the
    // request, so the path must be complete by then.
    pathFile.write(path().toUtf8());
    pathFile.close();
    connectTo(url);
    connectRepositories();
    // Saved but not sent, so it has to come out of the interruption still a plain draft.
    runTask(drafts->save(env, draft(u"d0"_s, u"INV-0"_s)));
    runTask(useCase().call(draft(u"d1"_s, u"INV-1"_s), context(), env));
    FAIL() << "the authority answered";
}

TEST_F(InterruptedSendingTest, AKilledSendLeavesTheDraftUnknownWithItsSubmission)
{
    // Ten minutes is far longer than the test needs, so the child is surely still waiting when it
    // is killed.
    submitAnswer = [](const RecordedRequest &request) { return acceptAll(request).after(10min); };
    const QString pathFile = QDir(QFileInfo(path()).path()).filePath(u"child-path"_s);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildUrlVariable), authority.url());
    environment.insert(QString::fromLatin1(kChildPathFileVariable), pathFile);
    child.setProcessEnvironment(environment);
    // Errors and output arrive in one stream, so the message below can show everything the child
    // wrote.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=InterruptedSendingTest.ChildSendsUntilKilled"_s});
    ASSERT_TRUE(child.waitForStarted());
    // Also ends when the child stops by itself, so a child that fails early is reported at once
    // with its output and not after a timeout.
    ASSERT_TRUE(waitUntil([&] { return !submitted().isEmpty() || child.state() != QProcess::Running; }));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    // A killed process runs no destructors, so its database stays as the send left it and its
    // directory has to be removed here.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    QFile written(pathFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString childPath = QString::fromUtf8(written.readAll());
    {
        // The inner block closes this database before its directory is deleted.
        AppDatabase left(childPath);
        resume(left);
        resume(left); // settled once only

        const auto read = [](const SqlRow &r) -> QString { return r.text(0) + u'|' + r.optText(1).value_or(u"-"_s); };
        EXPECT_EQ(runTask(left.select(u"SELECT status, last_error FROM drafts ORDER BY id"_s, {}, read)),
                  (QList<QString>{u"draft|-"_s, u"unknown|Sending was interrupted; the outcome is unknown."_s}));
        // Exactly one row after two passes: the second finds nothing left to settle. The draft d0
        // has no submission.
        EXPECT_EQ(submissionRows(left),
                  QStringList{u"local-*|unknown|INV-1=unknown@d1|Sending was interrupted; the outcome is unknown."_s});
    }
    QDir(QFileInfo(childPath).path()).removeRecursively();
}

// Drafts left `submitting` from earlier runs are settled one group per batch they were saved in;
// a draft that a local submission covers, one of another environment and one being sent right now
// are left alone.
TEST_F(InterruptedSendingTest, StartUpSettlesOnlyTheDraftsNoSendingAccountsFor)
{
    // Each call saves one batch, and the step of the clock gives the next batch a later time. So
    // a1 and a2 belong together and b1 stands alone.
    const auto saveSubmitting = [&](QList<InvoiceDraft> list, const QString &environment) {
        QList<DraftToSave> toSave;
        for (const InvoiceDraft &d : list)
            toSave.append(DraftToSave{d, u"114"_s});
        runTask(drafts->saveWithStatus(environment, toSave, DraftStatus::submitting));
        clock.advance(1s);
    };
    // The spaces around A-1 are there to show that the recorded submission holds the trimmed
    // number.
    saveSubmitting({draft(u"a1"_s, u" A-1 "_s), draft(u"a2"_s, u"A-2"_s)}, env);
    saveSubmitting({draft(u"b1"_s, u"B-1"_s)}, env);
    saveSubmitting({draft(u"covered"_s, u"C-1"_s)}, env);
    saveSubmitting({draft(u"other"_s, u"O-1"_s)}, u"preprod"_s);
    LocalSubmission known;
    known.id = u"SUB-9"_s;
    known.submissionId = u"SUB-9"_s;
    known.environmentKey = env;
    known.submittedAt = clock.nowUtc();
    known.overallStatus = SubmissionStatus::inProgress;
    // Naming the draft covered in a stored submission is what accounts for it, so it must stay
    // submitting.
    known.documents = {LocalSubmissionDocument{u"C-1"_s, LocalDocumentState::submitted, u"U-C"_s, std::nullopt,
                                               u"covered"_s, std::nullopt}};
    runTask(submissions->saveLocal(known));

    // A send held by the authority while the tracker starts.
    submitAnswer = [](const RecordedRequest &request) { return acceptAll(request).after(1500ms); };
    bool sent = false;
    // The coroutine uses its captures through this closure, so the closure needs a name and has to
    // outlive the task.
    const auto send = [&]() -> QCoro::Task<> {
        auto calling = useCase().call(draft(u"live"_s, u"L-1"_s), context(), env);
        co_await calling;
        sent = true;
    };
    auto sending = send();
    // Once the request has arrived, the live draft is in the middle of being sent, which is the
    // state that the resume has to meet.
    ASSERT_TRUE(waitUntil([&] { return !submitted().isEmpty(); }));
    resume(db());
    // Waits for the held answer, so that the live draft ends as submitted by its own send and no
    // longer runs when the locals go.
    ASSERT_TRUE(waitUntil([&] { return sent; }));

    const auto read = [](const SqlRow &r) -> QString { return r.text(0) + u'=' + r.text(1); };
    EXPECT_EQ(runTask(db().select(u"SELECT id, status FROM drafts ORDER BY id"_s, {}, read)),
              (QList<QString>{u"a1=unknown"_s, u"a2=unknown"_s, u"b1=unknown"_s, u"covered=submitting"_s,
                              u"live=submitted"_s, u"other=submitting"_s}));
    const QString why = u"|Sending was interrupted; the outcome is unknown."_s;
    // Rows come in the order they were stored: SUB-9 beforehand, the two settled groups during the
    // resume, and SUB-1 when the held answer came. That SUB-1 is last shows that the resume ran
    // while the send was still open.
    EXPECT_EQ(submissionRows(db()),
              (QStringList{u"SUB-9|inProgress|C-1=submitted@covered|-"_s,
                           u"local-*|unknown|A-1=unknown@a1,A-2=unknown@a2"_s + why,
                           u"local-*|unknown|B-1=unknown@b1"_s + why,
                           u"SUB-1|inProgress|L-1=submitted@live|-"_s}));
}

} // namespace
} // namespace ravlo::test
