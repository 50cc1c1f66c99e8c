#include "data/local/database/database_fixture.h"

#include "data/repositories/document_repository_impl.h"
#include "data/repositories/notification_repository_impl.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

struct PlanCase
{
    const char *name;
    QString sql;
    SqlArgs args;
    QString index;
};

DocumentRepositoryImpl::CachedMatchesStatement offlineSearch(DocumentQueryChange change)
{
    const DocumentQuery query = DocumentQuery::lastDays(DateTime::utc(2024, 3, 1), 30).copyWith(change);
    return DocumentRepositoryImpl::cachedMatchesStatement(u"production"_s, query);
}

PlanCase offlineCase(const char *name, DocumentQueryChange change)
{
    auto statement = offlineSearch(change);
    return {name, std::move(statement.sql), std::move(statement.args), u"idx_docs_env_received"_s};
}

// The newest-first lists walk their index in order: no table scan and no sort of the whole
// environment before the limit applies.
using ListQueryPlanTest = DatabaseTest;

TEST_F(ListQueryPlanTest, ListQueriesWalkTheirIndexesNewestFirst)
{
    const QList<PlanCase> cases = {
        offlineCase("offline search", {}),
        offlineCase("offline text search", {.internalId = std::optional<QString>(u"INV-1"_s)}),
        offlineCase("offline search by status and type",
                    {.status = std::optional<DocumentStatus>(DocumentStatus::valid),
                     .documentType = std::optional<DocumentTypeCode>(DocumentTypeCode::invoice)}),
        offlineCase("offline search by counterparty on the issue date",
                    {.dateField = DateFilterField::issue, .counterpartyId = std::optional<QString>(u"200300400"_s)}),
        {"notification list", NotificationRepositoryImpl::watchSql(),
         {u"production"_s, NotificationRepositoryImpl::watchLimit}, u"idx_notifications_env_created"_s},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QString> details = runTask(db().select(u"EXPLAIN QUERY PLAN "_s + c.sql, c.args,
                                                           [](const SqlRow &r) { return r.text("detail"); }));
        const QString plan = QStringList(details.begin(), details.end()).join(u"; "_s);
        EXPECT_TRUE(plan.contains(u"USING INDEX "_s + c.index)) << plan.toStdString();
        EXPECT_FALSE(plan.contains(u"TEMP B-TREE"_s)) << plan.toStdString();
    }
}

} // namespace
} // namespace ravlo::test
