/*
 * Covers the local record of a submission: when it is still being followed, how its document
 * states are named, what a local id looks like and how a document is written to JSON and read
 * back. Two small builders supply submissions and documents whose fields agree with each other.
 * The JSON tests go both ways: written text has to match byte for byte, while reading forgives
 * some damaged fields and throws on others.
 */
#include "domain/entities/submission.h"

#include "core/json/strict_json.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Whether a uuid is given decides the state as well: with one the document is submitted, without
// one it is notAccepted. The tracking table therefore never has a document whose uuid and state
// disagree.
LocalSubmissionDocument document(std::optional<QString> uuid)
{
    LocalSubmissionDocument d;
    d.internalId = u"INV-1"_s;
    d.state = uuid ? LocalDocumentState::submitted : LocalDocumentState::notAccepted;
    d.uuid = std::move(uuid);
    return d;
}

LocalSubmission submission(std::optional<QString> submissionId, SubmissionStatus status,
                           QList<LocalSubmissionDocument> documents)
{
    LocalSubmission s;
    // Copies the text before the next statement moves it out of submissionId. Without a submission
    // id the record still gets an id, "local-x".
    s.id = submissionId.value_or(u"local-x"_s);
    s.submissionId = std::move(submissionId);
    s.environmentKey = u"preprod"_s;
    s.submittedAt = DateTime::utc(2024, 3, 1, 10);
    s.overallStatus = status;
    s.documents = std::move(documents);
    return s;
}

} // namespace

TEST(LocalSubmission, TracksOnlyKnownUnfinishedSubmissionsWithAnAcceptedDocument)
{
    struct Case
    {
        const char *name;
        LocalSubmission submission;
        bool expected;
    };
    const auto accepted = document(u"UUID-1"_s);
    const auto refused = document(std::nullopt);
    // Tracking needs three things at once: a submission id, a status of inProgress or unknown, and
    // at least one accepted document. Each false row breaks one of them; the first row shows that
    // a refused document beside an accepted one does not stop tracking.
    const Case cases[] = {
        {"in progress, one of two accepted",
         submission(u"S1"_s, SubmissionStatus::inProgress, {accepted, refused}), true},
        {"unknown status, accepted", submission(u"S1"_s, SubmissionStatus::unknown, {accepted}), true},
        {"no submission id", submission(std::nullopt, SubmissionStatus::inProgress, {accepted}), false},
        {"valid", submission(u"S1"_s, SubmissionStatus::valid, {accepted}), false},
        {"partially valid", submission(u"S1"_s, SubmissionStatus::partiallyValid, {accepted}), false},
        {"invalid", submission(u"S1"_s, SubmissionStatus::invalid, {accepted}), false},
        {"in progress, all refused", submission(u"S1"_s, SubmissionStatus::inProgress, {refused, refused}), false},
        {"unknown, no documents", submission(u"S1"_s, SubmissionStatus::unknown, {}), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.submission.isTracking(), c.expected) << c.name;
}

TEST(LocalDocumentState, StoredNamesReadBackAndOthersAreUnknown)
{
    // Walks the whole enum, so a new state is covered without editing this test. The lines after
    // it show that reading is case-sensitive and that unfamiliar or empty text becomes unknown
    // instead of failing.
    for (const LocalDocumentState state : enumValues<LocalDocumentState>())
        EXPECT_EQ(parseLocalDocumentState(valueName(state)), state);
    EXPECT_EQ(parseLocalDocumentState(u"accepted"), LocalDocumentState::unknown);
    EXPECT_EQ(parseLocalDocumentState(u"Valid"), LocalDocumentState::unknown);
    EXPECT_EQ(parseLocalDocumentState(u""), LocalDocumentState::unknown);
    EXPECT_EQ(toString(LocalDocumentState::rejectedByReceiver), u"LocalDocumentState.rejectedByReceiver"_s);
}

TEST(LocalId, IsLocalFollowedByARandomVersion4Uuid)
{
    // The fixed 4 is the UUID version digit, and [89ab] is the variant digit that RFC 4122 UUIDs
    // carry. Upper-case hex digits would not match.
    static const QRegularExpression form(
        u"^local-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    const QString first = newLocalId();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    // A second call must give a different id, which a constant or a cached value would fail.
    EXPECT_NE(first, newLocalId());
}

TEST(LocalSubmissionDocumentJson, RoundTripsWithIdenticalText)
{
    LocalSubmissionDocument full;
    full.internalId = u"فاتورة-7"_s;
    full.state = LocalDocumentState::invalid;
    full.uuid = u"UUID-1"_s;
    full.longId = u"LONG-1"_s;
    full.draftId = u"draft-1"_s;
    EtaErrorInfo inner;
    inner.code = u"2"_s;
    inner.message = u"Tax total mismatch"_s;
    inner.propertyPath = u"document.taxTotals[0]"_s;
    EtaErrorInfo outer;
    outer.code = u"ValidationError"_s;
    outer.message = u"Validation failed"_s;
    outer.target = u"INV-1"_s;
    outer.details = {inner};
    full.error = outer;

    // Leaves the optional fields unset. The expected text has no keys for them, so absent values
    // are omitted and not written as null.
    LocalSubmissionDocument minimal;
    minimal.internalId = u"INV-2"_s;
    minimal.state = LocalDocumentState::notAccepted;

    struct Case
    {
        const char *name;
        LocalSubmissionDocument document;
        const char *json;
    };
    const Case cases[] = {
        {"full", full,
         R"({"internalId":"فاتورة-7","state":"invalid","uuid":"UUID-1","longId":"LONG-1","draftId":"draft-1",)"
         R"("error":{"code":"ValidationError","message":"Validation failed","target":"INV-1",)"
         R"("details":[{"code":"2","message":"Tax total mismatch","propertyPath":"document.taxTotals[0]"}]}})"},
        {"minimal", minimal, R"({"internalId":"INV-2","state":"notAccepted"})"},
    };
    for (const Case &c : cases) {
        // Comparing the dumped text also fixes the order of the keys, which comparing parsed
        // objects might let slip. Reading it back and dumping again shows that nothing is lost or
        // reordered on the way.
        const std::string text = c.document.toJson().dump();
        EXPECT_EQ(text, c.json) << c.name;
        const LocalSubmissionDocument back = LocalSubmissionDocument::fromJson(OrderedJson::parse(text));
        EXPECT_EQ(back, c.document) << c.name;
        EXPECT_EQ(back.toJson().dump(), text) << c.name;
    }
}

TEST(LocalSubmissionDocumentJson, ToleratesStateAndErrorButNotIds)
{
    struct Case
    {
        const char *json;
        LocalDocumentState state;
        bool hasError;
    };
    // An unfamiliar, numeric or missing state reads as unknown. An error that is an empty object
    // or plain text counts as no error, and the state next to it survives; one with a capitalised
    // "Code" key is still accepted. A null uuid is the same as a missing one, and extra keys are
    // ignored.
    const Case cases[] = {
        {R"({"internalId":"A","state":"accepted"})", LocalDocumentState::unknown, false},
        {R"({"internalId":"A","state":7})", LocalDocumentState::unknown, false},
        {R"({"internalId":"A"})", LocalDocumentState::unknown, false},
        {R"({"internalId":"A","state":"cancelled","error":{}})", LocalDocumentState::cancelled, false},
        {R"({"internalId":"A","state":"valid","error":"x"})", LocalDocumentState::valid, false},
        {R"({"internalId":"A","error":{"Code":"E1"}})", LocalDocumentState::unknown, true},
        {R"({"internalId":"A","uuid":null,"extra":[1]})", LocalDocumentState::unknown, false},
    };
    for (const Case &c : cases) {
        const LocalSubmissionDocument d = LocalSubmissionDocument::fromJson(OrderedJson::parse(c.json));
        EXPECT_EQ(d.state, c.state) << c.json;
        EXPECT_EQ(d.error.has_value(), c.hasError) << c.json;
        EXPECT_EQ(d.uuid, std::nullopt) << c.json;
    }

    struct Refused
    {
        const char *json;
        const char *field;
    };
    // Ids get no such leniency: internalId must be present as text, and the optional ids must be
    // text when given. The exception names the offending key, or the type itself when the JSON is
    // not an object.
    const Refused refused[] = {
        {R"({"state":"valid"})", "internalId"},
        {R"({"internalId":null})", "internalId"},
        {R"({"internalId":12})", "internalId"},
        {R"({"internalId":"A","uuid":5})", "uuid"},
        {R"({"internalId":"A","longId":true})", "longId"},
        {R"({"internalId":"A","draftId":{}})", "draftId"},
        {R"(["A"])", "LocalSubmissionDocument"},
    };
    for (const Refused &r : refused) {
        try {
            LocalSubmissionDocument::fromJson(OrderedJson::parse(r.json));
            // Reached only if fromJson did not throw. It records a failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted " << r.json;
        } catch (const JsonFormatError &e) {
            EXPECT_EQ(e.field(), QString::fromLatin1(r.field)) << r.json;
        }
    }
}
