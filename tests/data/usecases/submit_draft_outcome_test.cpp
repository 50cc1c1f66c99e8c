/*
 * Runs the submit use case against a fake authority, for one draft and for a batch of two, and
 * checks what each outcome leaves behind. Each case is a table row: its arrange function sets up
 * an answer or a fault, a parameterised test makes the call, and the drafts, local submissions,
 * notifications and warnings are turned into short texts to compare with the row. The tables keep
 * apart failures whose outcome stays unknown and failures after which the draft is simply a draft
 * again. A row is arranged before the first useCase() call, since it may swap the repositories,
 * the signer or the timeouts.
 */
#include "submission_fixture.h"

#include "support/failure_outcome.h"
#include "support/log_capture.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Serves both as the message of the injected claim failure and as the last error expected on the
// draft, so the rows also check that the text is carried over unchanged.
const QString kBusy = u"Changed or being sent on another device"_s;

// Turns stored state into comparable strings and offers the faults that rows arrange. Its members
// are public, and authority is made public again, because the arranging lambdas are not members
// and reach the fixture only through a reference.
class SubmitDraftOutcomeTest : public SubmissionTest
{
public:
    using FakeAuthorityClient::authority;
    // "status|last error" of each draft.
    QStringList draftRows(const QStringList &ids)
    {
        QStringList rows;
        // Keeps the order of the ids given. The tables expect "<null>" for a draft without an
        // error and "<no row>" twice for a draft that was never saved.
        for (const QString &id : ids)
            rows << draftStatus(id) + u'|' + lastError(id);
        return rows;
    }

    // Each local submission as "id|submission id|overall|internal id=state uuid,...|tracking error",
    // a local id shown as "local-*".
    QStringList localSubmissions()
    {
        const auto readId = [](const SqlRow &r) { return r.text(0); };
        // Only the ids are read by SQL, in row order. Each submission is then loaded through
        // findLocal, so the repository's own reading of the row is checked as well.
        const QList<QString> ids = runTask(db().select(u"SELECT id FROM submissions ORDER BY rowid"_s, {}, readId));
        QStringList rows;
        for (const QString &id : ids) {
            const LocalSubmission s = *runTask(submissions->findLocal(id));
            QStringList documents;
            for (const LocalSubmissionDocument &d : s.documents)
                documents << d.internalId + u'=' + valueName(d.state) + u' ' + d.uuid.value_or(u"-"_s);
            // A generated local id differs from run to run, so it is masked to allow comparison
            // with fixed text. After a time-out the row reads "local-*|-|unknown|INV-1=unknown
            // -|ETA did not respond in time", where "-" marks each absent value.
            rows << (s.id.startsWith(u"local-"_s) ? u"local-*"_s : s.id) + u'|' + s.submissionId.value_or(u"-"_s)
                        + u'|' + valueName(s.overallStatus) + u'|' + documents.join(u',') + u'|'
                        + s.trackingError.value_or(u"-"_s);
        }
        return rows;
    }

    // Each notification as "kind|title|body|document|submission".
    QStringList notificationRows()
    {
        const auto read = [](const SqlRow &r) {
            QStringList parts{r.text(0), r.text(1)};
            // Body, document and submission may be null and then show as "-"; kind and title are
            // read as plain text. An accepted single draft gives
            // "submissionAccepted|INV-1|-|U-INV-1|SUB-1".
            for (int i = 2; i < 5; ++i)
                parts << r.optText(i).value_or(u"-"_s);
            return parts.join(u'|');
        };
        return runTask(db().select(
            u"SELECT kind, title, body, document_uuid, submission_id FROM notifications ORDER BY rowid"_s, {}, read));
    }

    void answer(FakeReply reply)
    {
        // The reply is captured by value and returned for each request, so a client that retries
        // meets the same answer again. The throttled rows need this to use up the retries.
        submitAnswer = [reply](const RecordedRequest &) { return reply; };
    }

    void refuseConnections()
    {
        // Listening without a port number lets the system choose a free one. The port has to be
        // read before close(), because a closed server reports 0; afterwards nobody listens there
        // and connecting is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const QString url = u"http://127.0.0.1:"_s + QString::number(closed.serverPort());
        closed.close();
        // All three helpers that reconnect keep this order: the address or timeout is settled
        // first, then the client is connected, then the repositories.
        connectTo(url);
        connectRepositories();
    }

    // Read only by the batch test, for d1. A row sets it to "1.0" to make the first draft need a
    // signature while the second does not.
    QString firstVersion = u"0.9"_s; // of the first draft of a batch

    void identityTimesOutAfter(std::chrono::milliseconds receive)
    {
        // Separate from the timeout set by timeOutAfter, so that a slow token request can fail on
        // its own, before a submission is posted.
        identityReceiveTimeout = receive;
        connectTo(authority.url());
        connectRepositories();
    }

    void timeOutAfter(std::chrono::milliseconds receive)
    {
        receiveTimeout = receive;
        connectTo(authority.url());
        connectRepositories();
    }
};

// One case for a single draft: how to arrange it and what must be found afterwards. An empty list
// does not mean the same in each field, as noted below.
struct Row
{
    const char *name;
    std::function<void(SubmitDraftOutcomeTest &)> arrange;
    // May name two types separated by "|", either of which is accepted.
    QString failure; // the failure's type, empty when none
    // When empty, only the draft's status is checked: unknown if the warning says so, otherwise
    // draft.
    QStringList drafts;
    // When empty, an unknown outcome must still have left exactly one submission, whose content is
    // not compared; with other outcomes there must be none.
    QStringList submissions;
    // Compared in full, so an empty list means that no notification may exist.
    QStringList notifications;
    QString warning; // the start of the one warning logged, empty when none
    bool posted = true; // whether the submission request reached the authority
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in failure
// messages; otherwise it would dump the bytes of the struct.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

// Used by both tables and defined above them, because constants of one file are initialised in the
// order of their definitions. A braced list made up only of pairs that start with a string becomes
// a JSON object, which is why the rows write Json::array where a list is meant.
const Json kRejection = Json{{"internalId", "INV-1"}, {"error", {{"code", "BadTotal"}, {"message", "Totals differ"}}}};

// One answer for outcomes that only the answer decides.
std::function<void(SubmitDraftOutcomeTest &)> answering(int status, Json body)
{
    // Status and body are copied into both lambdas: the outer one runs long after this function
    // has returned, and the inner one answers after the outer one has finished.
    return [status, body](SubmitDraftOutcomeTest &t) {
        t.submitAnswer = [status, body](const RecordedRequest &) { return FakeReply::json(status, body); };
    };
}

// The whole answer as written on the wire.
std::function<void(SubmitDraftOutcomeTest &)> answeringWire(const char *wire)
{
    // Only the pointer is captured, so the argument must outlive the table, as string literals do.
    // The text ends at its first null character.
    return [wire](SubmitDraftOutcomeTest &t) { t.answer(FakeReply::raw(QByteArray(wire))); };
}

// These prefixes do more than match the log: the tests also test for the unknown one to decide
// which draft status and how many submissions to expect when a row leaves them out.
const QString kUnknownWarning = u"Submission of INV-1 failed (outcome unknown): "_s;
const QString kNotSentWarning = u"Submission of INV-1 failed (not submitted): "_s;

// A time-out, a 5xx, a 422, a connection dropped after the body and an unreadable 2xx all leave
// the draft unknown, since the authority may have taken it. A refused connection, a lost token
// request, a 400 and throttling leave it a draft. The values follow the order of the fields of
// Row, with posted left at true unless given.
const QList<Row> kCallRows = {
    {"accepted", [](SubmitDraftOutcomeTest &) {}, {}, {u"submitted|<null>"_s},
     {u"SUB-1|SUB-1|inProgress|INV-1=submitted U-INV-1|-"_s}, {u"submissionAccepted|INV-1|-|U-INV-1|SUB-1"_s}, {}},
    {"rejected",
     answering(202, Json{{"submissionId", "SUB-2"}, {"acceptedDocuments", Json::array()},
                         {"rejectedDocuments", Json::array({kRejection})}}),
     {}, {u"rejected|BadTotal Totals differ"_s}, {u"SUB-2|SUB-2|invalid|INV-1=notAccepted -|-"_s},
     {u"submissionRejected|INV-1|Totals differ|-|SUB-2"_s}, {}},
    {"no submission id and an entry without internal id",
     answering(202, Json{{"acceptedDocuments", Json::array({Json{{"uuid", "U9"}}})},
                         {"rejectedDocuments", Json::array()}}),
     {}, {u"submitted|<null>"_s}, {u"local-*|-|inProgress|INV-1=submitted U9|-"_s},
     {u"submissionAccepted|INV-1|-|U9|-"_s}, {}},
    {"time-out",
     [](SubmitDraftOutcomeTest &t) {
         // The client waits 300 ms for an answer that comes after 3 s, so it gives up with the
         // request already delivered.
         t.timeOutAfter(300ms);
         t.answer(FakeReply::json(202, Json::object()).after(3s));
     },
     u"NetworkFailure"_s, {u"unknown|ETA did not respond in time"_s},
     {u"local-*|-|unknown|INV-1=unknown -|ETA did not respond in time"_s}, {}, kUnknownWarning},
    {"server failure", answering(503, Json::object()), u"ServerFailure"_s, {}, {}, {}, kUnknownWarning},
    {"duplicate within the authority's window", answering(422, Json::object()), u"DuplicateSubmissionFailure"_s, {},
     {}, {}, kUnknownWarning},
    {"remote signing with an unknown outcome",
     [](SubmitDraftOutcomeTest &t) {
         // The wrapper goes around the authority's submissions and fails only after sending, so
         // the request is expected to arrive although the call ends in a failure. The signer is
         // swapped too, for the remote path.
         auto remote = std::make_shared<RemoteSigningSubmissions>(t.authoritySubmissions);
         remote->outcomeUnknownAfterSending = true;
         t.submissions = remote;
         t.signer = std::make_shared<RemoteSignerStandIn>();
     },
     u"CloudSigningFailure"_s, {u"unknown|The signer station stopped answering"_s},
     {u"local-*|-|unknown|INV-1=unknown -|The signer station stopped answering"_s}, {}, kUnknownWarning},
    {"connection closed after the body", [](SubmitDraftOutcomeTest &t) { t.answer(FakeReply::dropped()); },
     u"NetworkFailure"_s, {u"unknown|ETA did not respond in time"_s}, {}, {}, kUnknownWarning},
    {"refused connection", [](SubmitDraftOutcomeTest &t) { t.refuseConnections(); }, u"NetworkFailure"_s, {}, {},
     {}, kNotSentWarning, false},
    {"2xx with a body that is no JSON", [](SubmitDraftOutcomeTest &t) { t.answer(FakeReply::html(202, "<html/>")); },
     u"ServerFailure"_s, {}, {}, {}, kUnknownWarning},
    {"2xx with broken chunking", answeringWire("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n"),
     u"ServerFailure|NetworkFailure"_s, {}, {}, {}, kUnknownWarning},
    {"2xx with a negative length", answeringWire("HTTP/1.1 202 Accepted\r\nContent-Length: -5\r\n\r\n{}"),
     u"ServerFailure|NetworkFailure"_s, {}, {}, {}, kUnknownWarning},
    {"2xx with an unknown transfer coding",
     answeringWire("HTTP/1.1 202 Accepted\r\nTransfer-Encoding: zebra\r\n\r\n{}"), u"ServerFailure|NetworkFailure"_s, {}, {},
     {}, kUnknownWarning},
    {"token request lost after it was written",
     [](SubmitDraftOutcomeTest &t) { t.authority.enqueue(u"POST"_s, u"/connect/token"_s, FakeReply::dropped()); },
     u"NetworkFailure"_s, {}, {}, {}, kNotSentWarning, false},
    {"identity service time-out",
     [](SubmitDraftOutcomeTest &t) {
         // Here the token answer is the late one. Without a token no submission is posted, hence
         // the "not submitted" warning and posted = false.
         t.identityTimesOutAfter(300ms);
         t.authority.enqueue(u"POST"_s, u"/connect/token"_s, FakeReply::json(200, Json::object()).after(3s));
     },
     u"NetworkFailure"_s, {}, {}, {}, kNotSentWarning, false},
    {"rejected request",
     answering(400, Json{{"error", {{"code", "BadStructure"}, {"message", "Malformed"}}}}),
     u"RequestRejectedFailure"_s, {}, {}, {}, kNotSentWarning},
    {"throttled after the retries", [](SubmitDraftOutcomeTest &t) { t.answer(FakeReply::throttled(1s)); },
     u"ThrottledFailure"_s, {}, {}, {}, kNotSentWarning},
    {"not configured",
     [](SubmitDraftOutcomeTest &t) {
         t.submissions = std::make_shared<SubmissionRepositoryImpl>(t.db(), nullptr, t.clock);
     },
     u"NotConfiguredFailure"_s, {u"draft|ETA credentials are not configured"_s}, {}, {}, kNotSentWarning, false},
    {"busy on another device, which changed the draft",
     [](SubmitDraftOutcomeTest &t) {
         // Runs while the claim is pending and marks the draft submitted before the claim fails as
         // busy. The expected "submitted|<null>" shows that the busy message must not overwrite a
         // draft that has changed meanwhile; in the next row nothing changes it and the message is
         // stored. The ids are taken by value, so the coroutine keeps its own copy across
         // co_await.
         t.claims->beforeAnswer = [&t](QStringList ids) -> QCoro::Task<> {
             co_await t.drafts->updateStatus(ids[0], DraftStatus::submitted, {.submissionId = u"SUB-ELSEWHERE"_s});
         };
         t.claims->failWith(DraftBusyFailure(kBusy, {u"d1"_s}));
     },
     u"DraftBusyFailure"_s, {u"submitted|<null>"_s}, {}, {}, {}},
    {"busy on another device",
     [](SubmitDraftOutcomeTest &t) { t.claims->failWith(DraftBusyFailure(kBusy, {u"d1"_s})); },
     u"DraftBusyFailure"_s, {u"draft|"_s + kBusy}, {}, {}, {}},
    {"reservation refused",
     [](SubmitDraftOutcomeTest &t) { t.claims->failWith(UnexpectedFailure(u"The cloud said no"_s)); },
     u"UnexpectedFailure"_s, {u"draft|The cloud said no"_s}, {}, {}, {}},
};

class SubmitDraftCallOutcomeTest : public SubmitDraftOutcomeTest, public ::testing::WithParamInterface<Row>
{
};

// Sends one draft and compares all traces of the call with the row. Only Failure is caught, so
// another kind of exception fails the test by itself.
TEST_P(SubmitDraftCallOutcomeTest, RecordsTheOutcomeOfOneDraft)
{
    const Row &row = GetParam();
    row.arrange(*this);
    LogCapture log(u"SubmitDraft");

    QString failure;
    try {
        // The internal id is padded with spaces on purpose: the expected rows, titles and warnings
        // all say "INV-1", so it has to be trimmed on the way.
        const SubmitDraftOutcome outcome = runTask(useCase().call(draft(u"d1"_s, u" INV-1 "_s), context(), env));
        // What the caller gets back must equal what was stored, field for field, not just share
        // its id.
        EXPECT_EQ(outcome.submission, *runTask(submissions->findLocal(outcome.submission.id)));
    } catch (const Failure &f) {
        failure = f.typeName();
    }

    // Some faults end either way, depending on when the platform notices the connection closing.
    EXPECT_TRUE(failure.isEmpty() ? row.failure.isEmpty() : row.failure.split(u'|').contains(failure))
        << failure.toStdString();
    // Rows that fail without a warning, such as a busy draft or a refused reservation, stopped at
    // the claim. They keep posted = true, but sent is false, so the check below expects no request
    // for them.
    const bool sent = failure.isEmpty() || !row.warning.isEmpty();
    if (!row.drafts.isEmpty()) {
        EXPECT_EQ(draftRows({u"d1"_s}), row.drafts);
    } else {
        EXPECT_EQ(draftStatus(u"d1"_s), row.warning.startsWith(kUnknownWarning) ? u"unknown"_s : u"draft"_s);
    }
    if (!row.submissions.isEmpty() || !row.warning.startsWith(kUnknownWarning)) {
        EXPECT_EQ(localSubmissions(), row.submissions);
    } else {
        EXPECT_EQ(localSubmissions().size(), 1);
    }
    EXPECT_EQ(notificationRows(), row.notifications);
    const QStringList warnings = log.lines(LogLevel::warning);
    if (row.warning.isEmpty()) {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    } else {
        ASSERT_EQ(warnings.size(), 1);
        // Uses the type that was actually thrown, which also fits rows that allow two. A 503 must
        // log a line starting "Submission of INV-1 failed (outcome unknown): ServerFailure(".
        EXPECT_TRUE(warnings[0].startsWith(row.warning + failure + u'(')) << warnings[0].toStdString();
    }
    // One claim per call, whatever the outcome; retries after throttling must not claim again.
    EXPECT_EQ(claims->calls.size(), 1);
    if (row.posted) {
        EXPECT_EQ(submitted().isEmpty(), !sent);
    } else {
        EXPECT_TRUE(submitted().isEmpty());
    }
}

// GoogleTest allows only letters, digits and underscores in test names, so "time-out" becomes
// "time_out". Row names must still differ after this. The cast is needed because isalnum is
// undefined for negative char values.
std::string rowName(const char *text)
{
    std::string name = text;
    for (char &c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SubmitDraftCallOutcomeTest, ::testing::ValuesIn(kCallRows),
                         [](const auto &info) { return rowName(info.param.name); });

// The same outcomes for a batch of two drafts, INV-1 and INV-2.
struct BatchRow
{
    const char *name;
    std::function<void(SubmitDraftOutcomeTest &)> arrange;
    // Compared with the failure carried in the report, since submitMany is expected to return it
    // rather than throw.
    QString failure;
    QStringList drafts;
    QStringList submissions;
    QStringList notifications;
    QString warning;
    // Stays "0/0" when the whole batch fails, and leaves out drafts that were dropped before
    // sending.
    QString counts;   // "accepted/rejected"
    // Filled for drafts that could not be prepared, while the rest of the batch still goes out.
    QStringList issues; // "internal id: issue (message)"
};

void PrintTo(const BatchRow &row, std::ostream *os)
{
    *os << row.name;
}

// A batch is logged by its number of documents, not by internal ids.
const QString kBatchUnknown = u"Submission of 2 documents failed (outcome unknown): "_s;
const QString kBatchNotSent = u"Submission of 2 documents failed (not submitted): "_s;

// Expects a JSON array of accepted entries; the rejected list is always empty, so drafts missing
// from the answer are not named anywhere in it.
std::function<void(SubmitDraftOutcomeTest &)> answeringAccepted(Json accepted)
{
    return answering(202, Json{{"submissionId", "SUB-3"}, {"acceptedDocuments", accepted},
                               {"rejectedDocuments", Json::array()}});
}

// One accepted draft is enough for an overall inProgress and a submissionAccepted notification;
// with none accepted the submission is invalid. A draft that the answer does not name counts as
// rejected, with no error text. An entry without an internal id is ignored here, whereas a single
// call gives it to its only draft.
const QList<BatchRow> kBatchRows = {
    {"accepted", [](SubmitDraftOutcomeTest &) {}, {}, {u"submitted|<null>"_s, u"submitted|<null>"_s},
     {u"SUB-1|SUB-1|inProgress|INV-1=submitted U-INV-1,INV-2=submitted U-INV-2|-"_s},
     {u"submissionAccepted|INV-1, INV-2|-|-|SUB-1"_s}, {}, u"2/0"_s, {}},
    {"one rejected",
     answering(202, Json{{"submissionId", "SUB-2"},
                         {"acceptedDocuments", Json::array({Json{{"uuid", "U2"}, {"internalId", "INV-2"}}})},
                         {"rejectedDocuments", Json::array({kRejection})}}),
     {}, {u"rejected|BadTotal Totals differ"_s, u"submitted|<null>"_s},
     {u"SUB-2|SUB-2|inProgress|INV-1=notAccepted -,INV-2=submitted U2|-"_s},
     {u"submissionAccepted|INV-1, INV-2|-|-|SUB-2"_s}, {}, u"1/1"_s, {}},
    {"entries without internal id are not the drafts'",
     answeringAccepted(Json::array({Json{{"uuid", "U9"}}})), {}, {u"rejected|<null>"_s, u"rejected|<null>"_s},
     {u"SUB-3|SUB-3|invalid|INV-1=notAccepted -,INV-2=notAccepted -|-"_s},
     {u"submissionRejected|INV-1, INV-2|-|-|SUB-3"_s}, {}, u"0/2"_s, {}},
    {"an answer naming no draft",
     answeringAccepted(Json::array({Json{{"uuid", "U9"}, {"internalId", "OTHER"}}})), {},
     {u"rejected|<null>"_s, u"rejected|<null>"_s},
     {u"SUB-3|SUB-3|invalid|INV-1=notAccepted -,INV-2=notAccepted -|-"_s},
     {u"submissionRejected|INV-1, INV-2|-|-|SUB-3"_s}, {}, u"0/2"_s, {}},
    {"time-out",
     [](SubmitDraftOutcomeTest &t) {
         t.timeOutAfter(300ms);
         t.answer(FakeReply::json(202, Json::object()).after(3s));
     },
     u"NetworkFailure"_s, {u"unknown|ETA did not respond in time"_s, u"unknown|ETA did not respond in time"_s},
     {u"local-*|-|unknown|INV-1=unknown -,INV-2=unknown -|ETA did not respond in time"_s}, {}, kBatchUnknown,
     u"0/0"_s, {}},
    {"server failure", answering(500, Json::object()), u"ServerFailure"_s, {}, {}, {}, kBatchUnknown, u"0/0"_s, {}},
    {"duplicate", answering(422, Json::object()), u"DuplicateSubmissionFailure"_s, {}, {}, {}, kBatchUnknown,
     u"0/0"_s, {}},
    {"connection closed after the body", [](SubmitDraftOutcomeTest &t) { t.answer(FakeReply::dropped()); },
     u"NetworkFailure"_s, {}, {}, {}, kBatchUnknown, u"0/0"_s, {}},
    {"refused connection", [](SubmitDraftOutcomeTest &t) { t.refuseConnections(); }, u"NetworkFailure"_s, {}, {},
     {}, kBatchNotSent, u"0/0"_s, {}},
    {"2xx with a body that is no JSON", [](SubmitDraftOutcomeTest &t) { t.answer(FakeReply::html(202, "<html/>")); },
     u"ServerFailure"_s, {}, {}, {}, kBatchUnknown, u"0/0"_s, {}},
    {"2xx with broken chunking", answeringWire("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n"),
     u"ServerFailure|NetworkFailure"_s, {}, {}, {}, kBatchUnknown, u"0/0"_s, {}},
    {"token request lost after it was written",
     [](SubmitDraftOutcomeTest &t) { t.authority.enqueue(u"POST"_s, u"/connect/token"_s, FakeReply::dropped()); },
     u"NetworkFailure"_s, {}, {}, {}, kBatchNotSent, u"0/0"_s, {}},
    {"rejected request", answering(400, Json{{"error", {{"code", "BadStructure"}}}}), u"RequestRejectedFailure"_s,
     {u"draft|ETA rejected the request (BadStructure)"_s, u"draft|ETA rejected the request (BadStructure)"_s}, {},
     {}, kBatchNotSent, u"0/0"_s, {}},
    {"throttled", [](SubmitDraftOutcomeTest &t) { t.answer(FakeReply::throttled(1s)); }, u"ThrottledFailure"_s, {},
     {}, {}, kBatchNotSent, u"0/0"_s, {}},
    {"busy, one draft changed by the claim",
     [](SubmitDraftOutcomeTest &t) {
         // Only d1, the first id, is changed during the claim. The busy message must therefore
         // reach d2 alone, even though the failure names both.
         t.claims->beforeAnswer = [&t](QStringList ids) -> QCoro::Task<> {
             co_await t.drafts->updateStatus(ids[0], DraftStatus::submitted, {});
         };
         t.claims->failWith(DraftBusyFailure(kBusy, {u"d1"_s, u"d2"_s}));
     },
     u"DraftBusyFailure"_s, {u"submitted|<null>"_s, u"draft|"_s + kBusy}, {}, {}, {}, u"0/0"_s, {}},
    {"reservation refused",
     [](SubmitDraftOutcomeTest &t) { t.claims->failWith(UnexpectedFailure(u"The cloud said no"_s)); },
     u"UnexpectedFailure"_s, {u"draft|The cloud said no"_s, u"draft|The cloud said no"_s}, {}, {}, {}, u"0/0"_s,
     {}},
    {"a draft that cannot be signed",
     [](SubmitDraftOutcomeTest &t) {
         // Only d1 has version 1.0 and needs the missing signer. It is never saved, hence "<no
         // row>", and is reported as an issue, while INV-2 is sent alone and the counts are "1/0".
         t.signer = std::make_shared<UnavailableDocumentSigner>();
         t.firstVersion = u"1.0"_s;
     },
     {}, {u"<no row>|<no row>"_s, u"submitted|<null>"_s}, {u"SUB-1|SUB-1|inProgress|INV-2=submitted U-INV-2|-"_s},
     {u"submissionAccepted|INV-2|-|-|SUB-1"_s}, {}, u"1/0"_s,
     {u"INV-1: documentVersion:signingUnavailable (Version 1.0 documents must be signed and no signer is "
      "configured.)"_s}},
};

class SubmitDraftBatchOutcomeTest : public SubmitDraftOutcomeTest, public ::testing::WithParamInterface<BatchRow>
{
};

// Sends two drafts in one call and checks the report as well as the stored state, with the same
// rules for empty fields as in the single case.
TEST_P(SubmitDraftBatchOutcomeTest, RecordsTheOutcomeOfABatch)
{
    const BatchRow &row = GetParam();
    row.arrange(*this);
    LogCapture log(u"SubmitDraft");

    const BatchSubmitReport report = runTask(useCase().submitMany(
        {draft(u"d1"_s, u"INV-1"_s, firstVersion), draft(u"d2"_s, u"INV-2"_s)}, context(), env));

    const QString failure = report.failure ? report.failure->typeName() : QString();
    EXPECT_TRUE(failure.isEmpty() ? row.failure.isEmpty() : row.failure.split(u'|').contains(failure))
        << failure.toStdString();
    EXPECT_EQ(QString::number(report.accepted) + u'/' + QString::number(report.rejected), row.counts);
    QStringList issues;
    for (const auto &[key, list] : report.issuesByInternalId) {
        for (const ValidationIssue &issue : list)
            issues << key + u": "_s + issue.path + u':' + valueName(issue.code) + u" ("_s + issue.paramText(u"message")
                          + u')';
    }
    EXPECT_EQ(issues, row.issues);
    // Used only when the row lists no drafts; both drafts must then share this status, because
    // they travelled in one request.
    const QString expectedStatus = row.warning.startsWith(kBatchUnknown) ? u"unknown"_s : u"draft"_s;
    if (row.drafts.isEmpty()) {
        EXPECT_EQ(draftStatus(u"d1"_s), expectedStatus);
        EXPECT_EQ(draftStatus(u"d2"_s), expectedStatus);
    } else {
        EXPECT_EQ(draftRows({u"d1"_s, u"d2"_s}), row.drafts);
    }
    if (row.warning.startsWith(kBatchUnknown) && row.submissions.isEmpty()) {
        EXPECT_EQ(localSubmissions().size(), 1);
    } else {
        EXPECT_EQ(localSubmissions(), row.submissions);
    }
    QStringList reported;
    for (const LocalSubmission &s : report.submissions)
        reported << s.id;
    QStringList stored;
    // Looks up each reported submission by its id. If one was not stored, a default
    // LocalSubmission takes its place, so the lists differ instead of an empty optional being
    // dereferenced.
    for (const LocalSubmission &s : report.submissions)
        stored << runTask(submissions->findLocal(s.id)).value_or(LocalSubmission{}).id;
    EXPECT_EQ(reported, stored);
    EXPECT_EQ(notificationRows(), row.notifications);
    const QStringList warnings = log.lines(LogLevel::warning);
    if (row.warning.isEmpty()) {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    } else {
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(row.warning + failure + u'(')) << warnings[0].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SubmitDraftBatchOutcomeTest, ::testing::ValuesIn(kBatchRows),
                         [](const auto &info) { return rowName(info.param.name); });

} // namespace
} // namespace ravlo::test
