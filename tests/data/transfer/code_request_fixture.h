/*
 * Lets tests of code transfers work against an authority that remembers what was posted to it. A
 * post of item codes goes through answerCodes, which either refuses the batch or adds its codes to
 * `listed` and has list() rebuild the reply for the taxpayer's requests. inputs() bundles the
 * repositories, settings and callbacks a transfer takes, and the product, row and code helpers
 * build data that fits them. That reply is a snapshot, so a test that assigns `listed` itself has
 * to call list() afterwards.
 */
#pragma once

#include "data/local/in_memory_secure_store.h"
#include "data/repositories/authority_repository_fixture.h"
#include "data/repositories/catalog_repository_impl.h"
#include "data/repositories/code_repository_impl.h"
#include "data/repositories/pos_repository_impl.h"
#include "domain/services/invoice_test_tables.h"
#include "domain/transfer/product_transfer.h"

#include <nlohmann/json.hpp>

#include <QSet>

#include <memory>

namespace ravlo::test {

// The real catalogue and code repositories on a database file and the fake authority's item-code
// endpoints. The authority lists `listed` as the taxpayer's requests, refuses the codes in
// `refused` one by one and, once `failFromCall` calls were made, answers 401 to every further one.
class CodeRequestTest : public AuthorityRepositoryTest
{
protected:
    using Json = nlohmann::ordered_json;

    static inline const QString kRin = QStringLiteral("100200300");

    CodeRequestTest()
    {
        authority.route(QStringLiteral("POST"), QStringLiteral("/api/v1\\.0/codetypes/requests/codes"),
                        [this](const RecordedRequest &request) { return answerCodes(request); });
        // Registers an empty list from the start, so a test that sets nothing up begins with a
        // taxpayer who has no requests.
        list();
    }

    // A batch is all or nothing: one refused code among several gives a 400 and lists none of
    // them. With code 2 refused, a post of 1, 2 and 3 leaves `listed` unchanged, while 1 and 3
    // posted on their own are added.
    FakeReply answerCodes(const RecordedRequest &request)
    {
        const Json body = Json::parse(request.body.toStdString());
        QStringList codes;
        for (const Json &item : body.at("items"))
            codes.append(QString::fromStdString(item.at("itemCode").get<std::string>()));
        ++calls;
        // The count is raised before this test, so with `failFromCall` at 3 the third call is the
        // first to get the 401. Left unset, no call fails this way.
        if (failFromCall && calls >= *failFromCall)
            return FakeReply::json(401, Json::object());
        if (codes.size() > 1 && std::any_of(codes.cbegin(), codes.cend(),
                                            [this](const QString &c) { return refused.contains(c); }))
            return FakeReply::json(400, Json{{"error", Json{{"code", "Duplicate"}, {"message", "Exists"}}}});
        if (codes.size() == 1 && refused.contains(codes[0]))
            return FakeReply::json(400, Json{{"error", Json{{"code", "Duplicate"}, {"message", "Exists"}}}});
        for (const QString &code : codes)
            listed.append({code, QStringLiteral("Submitted")});
        list();
        return FakeReply::json(200, Json::object());
    }

    // The taxpayer's requests as the authority lists them.
    void list()
    {
        Json entries = Json::array();
        for (const auto &[code, status] : listed)
            entries.push_back(Json{{"codeUsageRequestID", "R-" + code.toStdString()},
                                   {"codeTypeName", "EGS"},
                                   {"itemCode", code.toStdString()},
                                   {"codeNamePrimaryLang", "Name"},
                                   {"status", status.toStdString()},
                                   {"active", true}});
        api.setReply(Endpoint::myCodeRequests, FakeReply::json(200, Json{{"result", entries}}));
    }

    std::shared_ptr<CatalogRepositoryImpl> catalog()
    {
        if (!m_catalog)
            m_catalog = std::make_shared<CatalogRepositoryImpl>(db(), EtaEnvironment::production(), clock);
        return m_catalog;
    }

    std::shared_ptr<PosRepositoryImpl> pos()
    {
        // The shared pointer has an empty owner and so never deletes the database, which must
        // outlive the repository.
        if (!m_pos)
            m_pos = PosRepositoryImpl::create(std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &db()),
                                              CredentialStore(std::make_shared<InMemorySecureStore>()),
                                              EtaEnvironment::production(), clock);
        return m_pos;
    }

    ProductTransfer::Inputs inputs()
    {
        AppSettings settings;
        settings.defaultParentCode = QStringLiteral(" 10000043 ");
        ProductTransfer::Inputs in{.catalog = catalog(),
                                   .codes = std::make_shared<CodeRepositoryImpl>(db(), client, QStringLiteral("testing"),
                                                                                 clock),
                                   .erpConnected = true,
                                   .settings = settings,
                                   .codeTables = invoiceCodeTables(),
                                   .ownRin = kRin};
        in.codesChanged = [this] { ++codesChanged; };
        // Copies of the callback share this counter and count on together; another inputs() call
        // starts again at new-1.
        auto counter = std::make_shared<int>(0);
        in.newId = [counter]() -> QString { return QStringLiteral("new-") + QString::number(++*counter); };
        in.templateLine.unitType = QStringLiteral("EA");
        return in;
    }

    static Product product(const QString &id, const QString &code, const QString &nameEn = QStringLiteral("Tea"),
                           const QString &nameAr = QStringLiteral("شاي"))
    {
        Product p;
        p.id = id;
        p.itemCode = code;
        // Keeps the third dash-separated part and what follows it: EG-100200300-7 gives 7.
        p.internalCode = code.section(u'-', 2);
        p.nameEn = nameEn;
        p.nameAr = nameAr;
        p.unitType = QStringLiteral("EA");
        return p;
    }

    static CodeSheetRow row(const QString &key, const QString &code, const QString &price = {})
    {
        CodeSheetRow r;
        r.key = key;
        r.itemCode = code;
        r.nameEn = QStringLiteral("Name ") + key;
        r.nameAr = QStringLiteral("اسم ") + key;
        r.parentCode = QStringLiteral("10000043");
        r.price = price;
        return r;
    }

    static QString code(int n) { return QStringLiteral("EG-") + kRin + QStringLiteral("-") + QString::number(n); }

    // Pairs of code and status, served in this order.
    QList<std::pair<QString, QString>> listed;
    QSet<QString> refused;
    std::optional<int> failFromCall;
    int calls = 0;
    int codesChanged = 0;

private:
    std::shared_ptr<CatalogRepositoryImpl> m_catalog;
    std::shared_ptr<PosRepositoryImpl> m_pos;
};

} // namespace ravlo::test
