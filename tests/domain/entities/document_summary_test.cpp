/*
 * Checks what a document summary works out from its own fields, and the exact JSON it writes. The
 * first tests take the two party ids and derive a direction for one rin, or the single rin shared
 * by a whole list. Small tests then cover the type lookup, the page's continuation rule and the
 * per-status counts. The JSON tests compare dumped text, so key order, omitted keys and number and
 * time formats are all part of what is fixed here.
 */
#include "domain/entities/document_summary.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Sets just the two ids and leaves every other field at its default, so a result in the tests
// below can come only from the parties. An absent id and an empty one are different inputs, which
// is why both parameters are optional.
DocumentSummary between(std::optional<QString> issuer, std::optional<QString> receiver)
{
    DocumentSummary summary;
    summary.issuerId = std::move(issuer);
    summary.receiverId = std::move(receiver);
    return summary;
}

// Prints an absent id as a visible word, so a failure message tells it apart from an id that is
// present but empty.
std::string text(const std::optional<QString> &value)
{
    return value ? value->toStdString() : "(absent)";
}

} // namespace

TEST(DocumentSummary, DirectionComparesTheRinExactlyWithIssuerFirst)
{
    struct Case
    {
        const char *name;
        std::optional<QString> issuer;
        std::optional<QString> receiver;
        QString rin;
        std::optional<DocumentDirection> expected;
    };
    // The issuer is compared first, so 100 to 100 gives sent and not received. An empty rin
    // matches nothing, even when the issuer id is empty too; otherwise a user without a rin would
    // appear as the sender of every document that has an empty issuer. No normalisation takes
    // place: " 100" and "AB1" do not match "100" and "ab1".
    const Case cases[] = {
        {"issuer", u"100"_s, u"200"_s, u"100"_s, DocumentDirection::sent},
        {"receiver", u"100"_s, u"200"_s, u"200"_s, DocumentDirection::received},
        {"to itself counts as sent", u"100"_s, u"100"_s, u"100"_s, DocumentDirection::sent},
        {"neither party", u"100"_s, u"200"_s, u"300"_s, std::nullopt},
        {"empty rin with empty issuer", u""_s, u""_s, u""_s, std::nullopt},
        {"empty rin with absent parties", std::nullopt, std::nullopt, QString(), std::nullopt},
        {"not trimmed", u"100"_s, u"200"_s, u" 100"_s, std::nullopt},
        {"case-sensitive", u"ab1"_s, u"200"_s, u"AB1"_s, std::nullopt},
        {"absent issuer, receiver matches", std::nullopt, u"200"_s, u"200"_s, DocumentDirection::received},
    };
    for (const Case &c : cases)
        EXPECT_EQ(between(c.issuer, c.receiver).directionFor(c.rin), c.expected) << c.name;
}

TEST(DocumentSummary, CommonRinIsTheOnePartyOfEveryDocument)
{
    struct Case
    {
        const char *name;
        QList<DocumentSummary> summaries;
        std::optional<QString> expected;
    };
    // The results are those of intersecting the party sets. {A,B} and {A,C} leave A, so the answer
    // is A whichever side it stands on. {A,B} and {B,A} leave two candidates, and two are as
    // useless as none, so the result is absent. One document from A to A has a single distinct
    // party and does give A. An empty id is dropped before matching, which leaves B as the only
    // candidate in that row. Once a document has no parties nothing can be common, even if later
    // documents name A again.
    const Case cases[] = {
        {"one issuer, different receivers",
         {between(u"A"_s, u"B"_s), between(u"A"_s, u"C"_s), between(u"A"_s, u"D"_s)},
         u"A"_s},
        {"issuer in one, receiver in another", {between(u"A"_s, u"B"_s), between(u"C"_s, u"A"_s)}, u"A"_s},
        {"always between the same two", {between(u"A"_s, u"B"_s), between(u"B"_s, u"A"_s)}, std::nullopt},
        {"a single document has two candidates", {between(u"A"_s, u"B"_s)}, std::nullopt},
        {"a single document to itself", {between(u"A"_s, u"A"_s)}, u"A"_s},
        {"no party in common", {between(u"A"_s, u"B"_s), between(u"C"_s, u"D"_s)}, std::nullopt},
        {"empty list", {}, std::nullopt},
        {"empty ids are no candidates", {between(u""_s, u"B"_s), between(u"A"_s, u"B"_s)}, u"B"_s},
        {"a document without parties ends the search",
         {between(u"A"_s, u"B"_s), between(std::nullopt, std::nullopt), between(u"A"_s, u"C"_s)},
         std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QString> rin = DocumentSummary::commonRin(c.summaries);
        // The actual value is added to the message through text(), because the case name alone
        // would not show which candidate won.
        EXPECT_EQ(rin, c.expected) << c.name << ": " << text(rin);
    }
}

TEST(DocumentSummary, DocumentTypeIsReadFromTheTypeName)
{
    // A fresh summary has no usable type name, and that reads as absent, not as a default type.
    DocumentSummary summary;
    EXPECT_EQ(summary.documentType(), std::nullopt);
    summary.typeName = u"ei"_s;
    EXPECT_EQ(summary.documentType(), DocumentTypeCode::exportInvoice);
    summary.typeName = u"c"_s;
    EXPECT_EQ(summary.documentType(), DocumentTypeCode::creditNote);
    // A name outside the known codes also gives absent, so callers must handle a document whose
    // type they cannot name.
    summary.typeName = u"receipt"_s;
    EXPECT_EQ(summary.documentType(), std::nullopt);
}

TEST(DocumentPage, HasMoreOnlyWithAnUnfinishedTokenOnline)
{
    struct Case
    {
        std::optional<QString> token;
        bool offline;
        bool expected;
    };
    // Three conditions must hold together: the token is present, it is not empty, and it is not
    // the end marker. Being offline overrides them all, so "abc" means more pages online and none
    // offline. A marker in other letter case counts as an ordinary token and keeps the paging
    // going.
    const Case cases[] = {
        {u"abc"_s, false, true},
        {u"EndofResultSet"_s, false, false},
        {u""_s, false, false},
        {std::nullopt, false, false},
        {u"abc"_s, true, false},
        {u"endofresultset"_s, false, true}, // the authority's marker is compared exactly
    };
    for (const Case &c : cases) {
        DocumentPage page;
        page.continuationToken = c.token;
        page.offline = c.offline;
        EXPECT_EQ(page.hasMore(), c.expected) << text(c.token) << (c.offline ? " offline" : "");
    }
}

TEST(StatusCounts, StatusWithoutEntryCountsZero)
{
    StatusCounts counts;
    counts.counts[DocumentStatus::valid] = 12;
    EXPECT_EQ(counts[DocumentStatus::valid], 12);
    EXPECT_EQ(counts[DocumentStatus::invalid], 0);
    // The earlier read of the invalid status must not have inserted a zero entry, as the subscript
    // of a standard map would; the size would then be 2.
    EXPECT_EQ(counts.counts.size(), 1u); // reading does not add entries
}

TEST(DocumentSummaryJson, MinimalSummaryKeepsOnlyTheAlwaysWrittenKeys)
{
    DocumentSummary summary;
    summary.uuid = u"U1"_s;
    // An unknown status is written as an empty string and the freeze object is written even when
    // not frozen, while absent optional fields leave no key at all.
    EXPECT_EQ(summary.toJson().dump(), R"({"uuid":"U1","status":"","freezeStatus":{"frozen":false}})");
}

TEST(DocumentSummaryJson, FullSummaryWritesEveryKeyInOrder)
{
    DocumentSummary s;
    s.uuid = u"U1"_s;
    s.submissionUUID = u"S1"_s;
    s.longId = u"L1"_s;
    s.publicUrl = u"https://example.invalid/U1"_s;
    s.internalId = u"INV-1"_s;
    s.typeName = u"i"_s;
    s.typeVersionName = u"1.0"_s;
    s.issuerId = u"100"_s;
    s.issuerName = u"شركة"_s;
    s.issuerType = PartyType::business;
    s.receiverId = u"200"_s;
    s.receiverName = u"Buyer"_s;
    s.receiverType = PartyType::foreigner;
    s.dateTimeIssued = DateTime::utc(2024, 1, 31, 9, 5, 0);
    // The last argument is microseconds. 250123 prints as six digits, .250123, while the issue
    // time above has none and prints as .000, so the fraction has three digits unless more are
    // needed.
    s.dateTimeReceived = DateTime::utc(2024, 1, 31, 9, 6, 0, 250'123);
    // The trailing zero is dropped on writing, so "100.50" and the "100.5" given for the net
    // amount below both come out as "100.5".
    s.totalSales = Decimal::fromString("100.50");
    s.totalDiscount = Decimal::fromString("0");
    s.netAmount = Decimal::fromString("100.5");
    s.total = Decimal::fromString("-114.57");
    s.status = DocumentStatus::cancelled;
    s.cancelRequestDate = DateTime::utc(2024, 2, 1);
    s.rejectRequestDate = DateTime::utc(2024, 2, 2);
    s.cancelRequestDelayedDate = DateTime::utc(2024, 2, 3);
    s.rejectRequestDelayedDate = DateTime::utc(2024, 2, 4);
    s.declineCancelRequestDate = DateTime::utc(2024, 2, 5);
    s.declineRejectRequestDate = DateTime::utc(2024, 2, 6);
    s.documentStatusReason = u"reason"_s;
    s.createdByUserId = u"user"_s;
    s.frozen = true;
    s.lateSubmissionRequestNumber = u"LS-1"_s;

    const char *expected = R"({"uuid":"U1","submissionUUID":"S1","longId":"L1",)"
                           R"("publicUrl":"https://example.invalid/U1","internalId":"INV-1","typeName":"i",)"
                           R"("typeVersionName":"1.0","issuerId":"100","issuerName":"شركة","issuerType":"B",)"
                           R"("receiverId":"200","receiverName":"Buyer","receiverType":"F",)"
                           R"("dateTimeIssued":"2024-01-31T09:05:00.000Z",)"
                           R"("dateTimeReceived":"2024-01-31T09:06:00.250123Z",)"
                           R"("totalSales":"100.5","totalDiscount":"0","netAmount":"100.5","total":"-114.57",)"
                           R"("status":"Cancelled","cancelRequestDate":"2024-02-01T00:00:00.000Z",)"
                           R"("rejectRequestDate":"2024-02-02T00:00:00.000Z",)"
                           R"("cancelRequestDelayedDate":"2024-02-03T00:00:00.000Z",)"
                           R"("rejectRequestDelayedDate":"2024-02-04T00:00:00.000Z",)"
                           R"("declineCancelRequestDate":"2024-02-05T00:00:00.000Z",)"
                           R"("declineRejectRequestDate":"2024-02-06T00:00:00.000Z",)"
                           R"("documentStatusReason":"reason","createdByUserId":"user",)"
                           R"("freezeStatus":{"frozen":true},"lateSubmissionRequestNumber":"LS-1"})";
    // Comparing the dumped text and not parsed values makes a moved key fail as well as a wrong
    // one.
    EXPECT_EQ(s.toJson().dump(), expected);
}

TEST(DocumentSummaryJson, StatusAndTimesUseTheAuthorityForms)
{
    // Unknown has no word of its own on the wire and becomes an empty string.
    const std::pair<DocumentStatus, const char *> statuses[] = {
        {DocumentStatus::submitted, "Submitted"}, {DocumentStatus::valid, "Valid"},
        {DocumentStatus::invalid, "Invalid"},     {DocumentStatus::rejected, "Rejected"},
        {DocumentStatus::cancelled, "Cancelled"}, {DocumentStatus::unknown, ""},
    };
    for (const auto &[status, wire] : statuses) {
        DocumentSummary summary;
        summary.status = status;
        EXPECT_EQ(summary.toJson()["status"], wire) << toString(status).toStdString();
    }

    // A local time is stored as the same instant in UTC: Cairo is two hours ahead in January.
    DocumentSummary summary;
    // The expected text holds only while the process runs with a local zone two hours ahead of UTC
    // on that date: 11:05 less two hours is 09:05Z.
    summary.dateTimeIssued = DateTime::local(2024, 1, 31, 11, 5, 0);
    EXPECT_EQ(summary.toJson()["dateTimeIssued"], "2024-01-31T09:05:00.000Z");
}
