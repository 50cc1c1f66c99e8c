/*
 * Follows the list of document types and the schemas of their versions through a cache that is
 * good for a day. A fresh copy is served without a request, an old one sends the repository to the
 * authority, and a dropped connection makes it fall back on a stored copy of any age. Looking up a
 * schema goes through the type list first, which turns the type name and version into the ids used
 * in the request path. The tests tell a cached answer from a fetched one by counting requests, and
 * check the rows of cached_document_types and cached_schemas.
 */
#include "data/repositories/document_type_repository_impl.h"
#include "data/repositories/authority_repository_fixture.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_api_client.h"

#include "support/failure_outcome.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/log_capture.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;
using Endpoint = ravlo::test::FakeInvoicingApi::Endpoint;

namespace ravlo::test {
namespace {

// Sent with status 200, this looks like a success until the body turns out not to be JSON.
const QByteArray kHtml = "<html><body>Gateway maintenance</body></html>";
// Has to match the schema the fake gives by default, since tests compare against it without
// setting a reply.
const QString kSchema = u"{\"type\":\"object\"}"_s;

Json typeEntry(int id, const char *name, Json versions)
{
    return Json{{"id", id}, {"name", name}, {"documentTypeVersions", std::move(versions)}};
}

Json typeList(Json entries)
{
    // One of two accepted forms: the list inside an object under "result". Another test sends the
    // bare array.
    return Json{{"result", std::move(entries)}};
}

// A repository over a real database file and a client of the fake authority, both on one
// manual clock. Retries and rate limits wait on a virtual time that jumps ahead.
class DocumentTypeRepositoryTest : public AuthorityRepositoryTest
{
protected:
    DocumentTypeRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<DocumentTypeRepositoryImpl>(db(), client, u"testing"_s, clock);
        return *m_repo;
    }

    qsizetype requestsTo(const QString &pathPrefix) const { return authority.requestsUnder(pathPrefix).size(); }
    // The prefix of the type list also covers the paths of single versions, so those are taken off
    // again. One list and one schema request give 2 - 1 = 1.
    qsizetype typeRequests() const { return requestsTo(u"/api/v1.0/documenttypes"_s) - schemaRequests(); }
    // Covers the type with id 1 only, the one type that the fake lists by default.
    qsizetype schemaRequests() const { return requestsTo(u"/api/v1.0/documenttypes/1/versions"_s); }

    void goOffline()
    {
        api.setReply(Endpoint::documentTypes, FakeReply::dropped());
        api.setReply(Endpoint::documentTypeVersion, FakeReply::dropped());
    }

    std::unique_ptr<DocumentTypeRepositoryImpl> m_repo;
};

// The fake's default list as the repository returns it: type 1 named "i", with version 11 named
// "1.0".
const QList<DocumentTypeInfo> kDefaultTypes{{1, u"i"_s, {{11, u"1.0"_s}}}};

TEST_F(DocumentTypeRepositoryTest, TypesAreFetchedOnceADayAndServedFromTheCacheMeanwhile)
{
    EXPECT_EQ(runTask(repo().types()), kDefaultTypes);
    clock.advance(std::chrono::hours(23) + std::chrono::minutes(59));
    EXPECT_EQ(runTask(repo().types()), kDefaultTypes);
    EXPECT_EQ(typeRequests(), 1);

    // The bare array is accepted without a "result" around it, and the name "C" comes back in
    // lower case.
    api.setReply(Endpoint::documentTypes,
                 FakeReply::json(200, Json::array({typeEntry(2, "C", Json::array()), typeEntry(3, "d", Json::array())})));
    // Completes the 24 hours: at exactly one day the list is already too old.
    clock.advance(std::chrono::minutes(1));
    const QList<DocumentTypeInfo> expected{{2, u"c"_s, {}}, {3, u"d"_s, {}}};
    EXPECT_EQ(runTask(repo().types()), expected);
    EXPECT_EQ(typeRequests(), 2);
    // The old list is replaced as a whole, in the authority's order.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM cached_document_types WHERE env = 'testing'"_s), 2);
    EXPECT_EQ(runTask(repo().types()), expected);
    EXPECT_EQ(typeRequests(), 2);
}

TEST_F(DocumentTypeRepositoryTest, OneStaleRowRefreshesTheWholeList)
{
    runTask(repo().types());
    // Adds a row that is 25 hours old beside the fresh one. Its type is unknown to the authority,
    // so it disappears when the list is replaced.
    runTask(db().execute(u"INSERT INTO cached_document_types VALUES ('testing', 'x', '{\"name\":\"X\"}', ?)"_s,
                         {clock.nowUtc().addSecs(-25 * 3600)}));

    EXPECT_EQ(runTask(repo().types()), kDefaultTypes);
    EXPECT_EQ(typeRequests(), 2);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM cached_document_types"_s), 1);
}

TEST_F(DocumentTypeRepositoryTest, AnAnswerWithoutTypeObjectsEmptiesTheCachedList)
{
    runTask(repo().types());
    clock.advance(std::chrono::hours(25));
    // Neither entry is an object, so both are skipped. The answer itself is still a success, and
    // its empty result replaces the stored list.
    api.setReply(Endpoint::documentTypes, FakeReply::json(200, Json{{"result", Json::array({1, "x"})}}));

    EXPECT_TRUE(runTask(repo().types()).isEmpty());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM cached_document_types"_s), 0);
}

TEST_F(DocumentTypeRepositoryTest, TwoEntriesOfOneNameKeepTheFirstInTheCache)
{
    api.setReply(Endpoint::documentTypes, FakeReply::json(200, typeList(Json::array(
                                                                   {typeEntry(1, "I", Json::array()),
                                                                    typeEntry(2, "i", Json::array())}))));

    // The first call returns the fetched answer with both entries. Once in lower case the names
    // are equal, and the cache keeps one row for them, so the second call gets only the type with
    // id 1.
    EXPECT_EQ(runTask(repo().types()).size(), 2);
    EXPECT_EQ(runTask(repo().types()), (QList<DocumentTypeInfo>{{1, u"i"_s, {}}}));
}

TEST_F(DocumentTypeRepositoryTest, OfflineServesTheCachedTypesOfAnyAgeAndLogsIt)
{
    runTask(repo().types());
    clock.advance(std::chrono::hours(24 * 30));
    goOffline();
    LogCapture log(u"DocumentTypes");

    const QList<DocumentTypeInfo> served = runTask(repo().types());

    EXPECT_EQ(served, kDefaultTypes);
    EXPECT_EQ(log.lines(), QStringList{u"Using cached document types (offline)"_s});
}

TEST_F(DocumentTypeRepositoryTest, OfflineWithoutACachedListFails)
{
    goOffline();
    EXPECT_EQ(failureOf(repo().types()).type, u"NetworkFailure"_s);
    // With no type list there are no ids to ask with, so the schema call fails as well. With a
    // cached list and no stored schema it gives none instead.
    EXPECT_EQ(failureOf(repo().schema(u"i"_s, u"1.0"_s)).type, u"NetworkFailure"_s);
}

TEST_F(DocumentTypeRepositoryTest, OtherFailuresPassAndLeaveTheCacheAlone)
{
    runTask(repo().types());
    clock.advance(std::chrono::hours(25));
    const std::vector<std::pair<const char *, FakeReply>> replies = {
        {"forbidden", FakeReply::json(403, Json::object())},
        {"html page", FakeReply::html(200, kHtml)},
    };
    for (const auto &[name, reply] : replies) {
        SCOPED_TRACE(name);
        api.setReply(Endpoint::documentTypes, reply);
        const FailureOutcome failure = failureOf(repo().types());
        EXPECT_NE(failure.type, u""_s);
        EXPECT_NE(failure.type, u"NetworkFailure"_s);
    }
    // An unreadable page must not pass for a lost connection, or the stale list would be served as
    // if the authority were out of reach.
    api.setReply(Endpoint::documentTypes, FakeReply::html(200, kHtml));
    EXPECT_EQ(failureOf(repo().types()).type, u"UnexpectedFailure"_s);
    goOffline();
    // The list is 25 hours old and comes back only because the failures above did not touch it.
    EXPECT_EQ(runTask(repo().types()), kDefaultTypes);
}

TEST_F(DocumentTypeRepositoryTest, WithoutAClientAFreshCacheIsServedAndOtherwiseNotConfigured)
{
    runTask(repo().types());
    runTask(repo().schema(u"i"_s, u"1.0"_s));
    // Shares the database and the environment name with the fixture's repository, so it finds what
    // that one has just stored.
    DocumentTypeRepositoryImpl offlineRepo(db(), nullptr, u"testing"_s, clock);
    EXPECT_EQ(runTask(offlineRepo.types()), kDefaultTypes);
    EXPECT_TRUE(runTask(offlineRepo.schema(u"i"_s, u"1.0"_s)).has_value());

    clock.advance(std::chrono::hours(24));
    // Taken after the cache was filled, so the comparison at the end shows that the repository
    // without a client sent nothing.
    const qsizetype sent = authority.requests().size();
    EXPECT_EQ(failureOf(offlineRepo.types()).type, u"NotConfiguredFailure"_s);
    EXPECT_EQ(failureOf(offlineRepo.schema(u"i"_s, u"1.0"_s)).type, u"NotConfiguredFailure"_s);
    EXPECT_EQ(authority.requests().size(), sent);
}

TEST_F(DocumentTypeRepositoryTest, SchemasAreFetchedOnceADayUnderTheLowerCaseTypeName)
{
    // Holds the time of the first fetch, so it has to be built before the clock moves. The second
    // answer must equal it, time included.
    const DocumentTypeSchema expected{u"i"_s, u"1.0"_s, kSchema, clock.nowUtc()};
    EXPECT_EQ(runTask(repo().schema(u"I"_s, u"1.0"_s)), expected);
    clock.advance(std::chrono::hours(23));
    EXPECT_EQ(runTask(repo().schema(u"i"_s, u"1.0"_s)), expected);
    EXPECT_EQ(schemaRequests(), 1);

    // The path carries the ids 1 and 11 from the type list, not the names "i" and "1.0".
    const RecordedRequest request = authority.requests(u"/api/v1.0/documenttypes/1/versions/11"_s).value(0);
    EXPECT_EQ(request.method, u"GET"_s);

    api.setReply(Endpoint::documentTypeVersion, FakeReply::json(200, Json{{"jsonSchema", "{\"type\":\"array\"}"}}));
    // 23 hours and this one make a full day, so the schema is fetched again and replaces the
    // stored row.
    clock.advance(std::chrono::hours(1));
    const DocumentTypeSchema refreshed{u"i"_s, u"1.0"_s, u"{\"type\":\"array\"}"_s, clock.nowUtc()};
    EXPECT_EQ(runTask(repo().schema(u"i"_s, u"1.0"_s)), refreshed);
    EXPECT_EQ(schemaRequests(), 2);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM cached_schemas"_s), 1);
    EXPECT_EQ(runTask(repo().cachedSchema(u"I"_s, u"1.0"_s)), refreshed);
}

TEST_F(DocumentTypeRepositoryTest, UnknownTypesVersionsAndMissingSchemasGiveNone)
{
    // The type "c" is not in the list, and "1.00" is not "1.0", as versions are compared as text.
    // Both are settled without a schema request.
    EXPECT_EQ(runTask(repo().schema(u"c"_s, u"1.0"_s)), std::nullopt);
    EXPECT_EQ(runTask(repo().schema(u"i"_s, u"1.00"_s)), std::nullopt);
    EXPECT_EQ(schemaRequests(), 0);

    // A blank schema counts as none. It is not stored either, so the lack of a schema is not
    // remembered for a day.
    api.setReply(Endpoint::documentTypeVersion, FakeReply::json(200, Json{{"jsonSchema", " "}}));
    EXPECT_EQ(runTask(repo().schema(u"i"_s, u"1.0"_s)), std::nullopt);
    EXPECT_EQ(schemaRequests(), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM cached_schemas"_s), 0);
}

TEST_F(DocumentTypeRepositoryTest, OfflineServesAStoredSchemaOfAnyAgeOrNone)
{
    const DocumentTypeSchema stored = runTask(repo().schema(u"i"_s, u"1.0"_s)).value();
    clock.advance(std::chrono::hours(24 * 10));
    goOffline();

    EXPECT_EQ(runTask(repo().schema(u"I"_s, u"1.0"_s)), stored);
    // Only the schema goes; the type list stays cached. The version is therefore still found, and
    // the dropped request gives none in place of a failure.
    runTask(db().execute(u"DELETE FROM cached_schemas"_s));
    EXPECT_EQ(runTask(repo().schema(u"i"_s, u"1.0"_s)), std::nullopt);
}

TEST_F(DocumentTypeRepositoryTest, OtherSchemaFailuresPassAndKeepTheStoredSchema)
{
    const DocumentTypeSchema stored = runTask(repo().schema(u"i"_s, u"1.0"_s)).value();
    clock.advance(std::chrono::hours(25));
    // Only the version endpoint is changed, so a type list that has also grown old can still be
    // fetched and the failure comes from the schema itself.
    api.setReply(Endpoint::documentTypeVersion, FakeReply::html(200, kHtml));

    EXPECT_EQ(failureOf(repo().schema(u"i"_s, u"1.0"_s)).type, u"UnexpectedFailure"_s);
    EXPECT_EQ(runTask(repo().cachedSchema(u"i"_s, u"1.0"_s)), stored);
}

TEST_F(DocumentTypeRepositoryTest, CachedSchemaIsOfAnyAgeAndPerEnvironment)
{
    const DocumentTypeSchema stored = runTask(repo().schema(u"i"_s, u"1.0"_s)).value();
    clock.advance(std::chrono::hours(24 * 365));
    // Reading the stored schema must not reach the authority, however old the copy is; the count
    // is compared again at the end.
    const qsizetype sent = authority.requests().size();

    EXPECT_EQ(runTask(repo().cachedSchema(u"I"_s, u"1.0"_s)), stored);
    EXPECT_EQ(runTask(repo().cachedSchema(u"i"_s, u"1"_s)), std::nullopt);
    DocumentTypeRepositoryImpl production(db(), client, u"production"_s, clock);
    EXPECT_EQ(runTask(production.cachedSchema(u"i"_s, u"1.0"_s)), std::nullopt);
    EXPECT_EQ(authority.requests().size(), sent);
}

TEST_F(DocumentTypeRepositoryTest, AStoredTypeThatIsNoObjectFailsWithTheDecodingError)
{
    // The row carries the present time, so the list counts as fresh and is decoded. An old row
    // would have led to a fetch, and the bad text would have gone unnoticed.
    runTask(db().execute(u"INSERT INTO cached_document_types VALUES ('testing', 'i', '[1]', ?)"_s, {clock.nowUtc()}));
    EXPECT_THROW(runTask(repo().types()), std::exception);
}

} // namespace
} // namespace ravlo::test
