/*
 * Covers cloud signing from three sides: choosing the primary station out of a status, reading job
 * states and stations from stored text, and the signer that stands in for a cloud station.
 * Stations are mostly built through one small helper and then compared as whole values, so a field
 * lost in the stored form shows up as inequality.
 */
#include "core/json/strict_json.h"
#include "domain/entities/cloud_signing.h"
#include "domain/services/cloud_document_signer.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Leaving out the state gives a station with none, which still counts as ready when it is online.
CloudSigner station(const QString &name, bool online, std::optional<QString> state = std::nullopt)
{
    CloudSigner signer;
    signer.name = name;
    signer.online = online;
    signer.state = std::move(state);
    return signer;
}

} // namespace

TEST(CloudSigningStatus, ThePrimaryIsTheFirstReadyStationElseTheFirstOne)
{
    // A is offline and B is online but paused, so C is the only ready one and wins from the last
    // place. Without C nothing is ready and A is taken for being first, although B is online.
    const CloudSigner a = station(u"A"_s, false);
    const CloudSigner b = station(u"B"_s, true, u"paused"_s);
    const CloudSigner c = station(u"C"_s, true);
    EXPECT_EQ((CloudSigningStatus{{a, b, c}}.primary()), c);
    EXPECT_EQ((CloudSigningStatus{{a, b}}.primary()), a);
    EXPECT_EQ(CloudSigningStatus{}.primary(), std::nullopt);
    EXPECT_TRUE(station(u"R"_s, true, u"ready"_s).isReady());
    EXPECT_FALSE(station(u"R"_s, false, u"ready"_s).isReady());
}

TEST(CloudJobStatus, ParsesNamesExactlyAndAnythingElseAsUnknown)
{
    EXPECT_EQ(parseCloudJobStatus(u"completed"_s), CloudJobStatus::completed);
    EXPECT_EQ(parseCloudJobStatus(u"expired"_s), CloudJobStatus::expired);
    EXPECT_EQ(parseCloudJobStatus(u"Completed"_s), CloudJobStatus::unknown);
    EXPECT_EQ(parseCloudJobStatus(u" pending"_s), CloudJobStatus::unknown);
    EXPECT_EQ(parseCloudJobStatus(std::nullopt), CloudJobStatus::unknown);
}

TEST(CloudSignerStoredForm, RoundTripsEveryField)
{
    CloudSigner full = station(u"Head office"_s, true, u"ready"_s);
    full.lastSeenAt = DateTime::utc(2024, 1, 31, 9, 5, 0);
    full.certificateSubject = u"CN=Company"_s;
    full.certificateRin = u"123456789"_s;
    // 1500 microseconds is 1.5 ms, which needs six fraction digits when written; the whole-second
    // time above gets three.
    full.certificateNotAfter = DateTime::utc(2026, 1, 1).addMicros(1500);
    full.lastSignedAt = DateTime::utc(2024, 2, 1, 10, 0, 0);
    full.lastSignedBy = u"Desk 2"_s;
    const Json json = full.toJson();
    EXPECT_EQ(json["lastSeenAt"], "2024-01-31T09:05:00.000Z");
    EXPECT_EQ(json["certificateNotAfter"], "2026-01-01T00:00:00.001500Z");
    EXPECT_EQ(CloudSigner::fromJson(Json::parse(json.dump())), full);

    const CloudSigner bare = station(QString(), false);
    // Fields without a value are left out of the object, not written as null.
    EXPECT_EQ(bare.toJson(), (Json{{"name", ""}, {"online", false}}));
    EXPECT_EQ(CloudSigner::fromJson(bare.toJson()), bare);
}

TEST(CloudSignerStoredForm, OnlyTheLiteralTrueIsOnlineAndBadTimesReadAsNone)
{
    // A wrong type here reads as offline, while in the text and time fields tested below it
    // throws.
    EXPECT_FALSE(CloudSigner::fromJson(Json{{"name", "A"}, {"online", "true"}}).online);
    EXPECT_FALSE(CloudSigner::fromJson(Json{{"name", "A"}, {"online", 1}}).online);
    EXPECT_TRUE(CloudSigner::fromJson(Json{{"name", "A"}, {"online", true}}).online);
    EXPECT_EQ(CloudSigner::fromJson(Json::object()).name, QString());
    const CloudSigner odd = CloudSigner::fromJson(Json{{"lastSeenAt", "yesterday"}, {"lastSignedAt", ""}});
    EXPECT_EQ(odd.lastSeenAt, std::nullopt);
    EXPECT_EQ(odd.lastSignedAt, std::nullopt);
}

TEST(CloudSignerStoredForm, RefusesValuesOfAnotherType)
{
    EXPECT_THROW(CloudSigner::fromJson(Json{{"name", 42}}), JsonFormatError);
    EXPECT_THROW(CloudSigner::fromJson(Json{{"name", "A"}, {"state", true}}), JsonFormatError);
    EXPECT_THROW(CloudSigner::fromJson(Json{{"name", "A"}, {"lastSeenAt", 5}}), JsonFormatError);
    EXPECT_THROW(CloudSigner::fromJson(Json::array()), JsonFormatError);
}

TEST(CloudDocumentSigner, NamesItsStationIsAlwaysAvailableAndAddsNoSignature)
{
    EXPECT_EQ(CloudDocumentSigner().description(), u"Cloud signer"_s);
    CloudDocumentSigner named(u"Head office"_s);
    EXPECT_EQ(named.description(), u"Cloud signer: Head office"_s);
    EXPECT_TRUE(named.isAvailable());
    EXPECT_TRUE(CloudDocumentSigner().isAvailable());
    // An empty result is this signer's normal answer, so callers can't take it for a failure.
    EXPECT_TRUE(test::runTask(named.sign("{}", u"123456789"_s)).isEmpty());
}
