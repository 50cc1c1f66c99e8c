#pragma once

#include "widgets/csv_import/flow_fixture.h"

#include "data/remote/time_source.h"

#include <QSet>

namespace ravlo::test {

// The flows' fixture with the authority's code endpoints scripted: the create endpoint records
// each call's item codes and refuses any call carrying one of `refusedCodes`; after
// `stopAfterCalls` calls it fails as a whole (not a refusal). The API client's limits run on a
// manual clock that moves itself to whatever waits on it, so no limit is waited out in real time.
class CodesTest : public FlowTest
{
protected:
    using Json = nlohmann::ordered_json;

    CodesTest()
    {
        time = std::make_shared<ManualTimeSource>();
        time->setAutoAdvance(true);
        services.reset();
        services = std::make_unique<AppServices>(
            AppOverrides{.database = database,
                         .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                         .secureStore = std::make_shared<InMemorySecureStore>(),
                         .timeSource = time});
        authority.route(QStringLiteral("POST"), QStringLiteral("/api/v1\\.0/codetypes/requests/codes"),
                        [this](const RecordedRequest &request) {
                            const Json body = Json::parse(request.body.toStdString());
                            QStringList codes;
                            for (const Json &item : body.at("items"))
                                codes.append(QString::fromStdString(item.at("itemCode").get<std::string>()));
                            sentCalls.append(codes);
                            if (stopAfterCalls && sentCalls.size() > *stopAfterCalls)
                                return FakeReply::json(403, Json::object());
                            for (const QString &code : codes)
                                if (refusedCodes.contains(code))
                                    return FakeReply::json(400, Json{{"error", Json{{"code", "Duplicate"}, {"message", "Exists"}}}});
                            return FakeReply::json(200, Json::object());
                        });
    }

    void setCodes(const Json &entries)
    {
        api.setReply(FakeInvoicingApi::Endpoint::myCodeRequests, FakeReply::json(200, Json{{"result", entries}}));
    }
    static Json code(const std::string &itemCode, const std::string &status = "Approved", const std::string &name = {},
                     const std::string &parent = {})
    {
        Json entry{{"itemCode", itemCode}, {"status", status}, {"active", true}};
        if (!name.empty())
            entry["codeNamePrimaryLang"] = name;
        if (!parent.empty())
            entry["parentCodeLookupValue"] = parent;
        return entry;
    }
    QStringList sentCodes() const
    {
        QStringList all;
        for (const QStringList &call : sentCalls)
            all.append(call);
        return all;
    }

    std::shared_ptr<ManualTimeSource> time;
    QList<QStringList> sentCalls;
    QSet<QString> refusedCodes;
    std::optional<qsizetype> stopAfterCalls;
};

} // namespace ravlo::test
