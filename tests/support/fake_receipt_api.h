#pragma once

#include "support/fake_authority.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>

namespace ravlo::test {

// The e-receipt endpoints of the fake authority. Each answers plausibly until a test scripts it:
// a submission accepts every receipt of its body under a new submission id, a submission's details
// say valid, a receipt's details say valid for a receipt some submission carried and 404 for any
// other, searches are empty, a package is ready. A request without the
// latest token handed out gets 401.
class FakeReceiptApi
{
public:
    enum class Endpoint {
        submit,
        submissionDetails,
        details,
        raw,
        search,
        recent,
        packageRequests,
        requestPackage,
        downloadPackage,
    };
    using Handler = FakeAuthority::Handler;

    explicit FakeReceiptApi(FakeAuthority &authority);

    // Every later request to the endpoint is answered by `handler` (or with `reply`).
    void setHandler(Endpoint endpoint, Handler handler);
    void setReply(Endpoint endpoint, FakeReply reply);
    // The next token request is refused with this OAuth error ("invalid_presharedkey").
    void refuseNextToken(const QString &error);

    // The header UUIDs of the receipts of a submission body, in order.
    static QStringList uuidsOf(const RecordedRequest &submission);
    // A submission answer accepting `accepted` and rejecting `rejected` (each with one error);
    // without a submission id when none is given.
    static FakeReply submissionAnswer(const std::optional<QString> &submissionId, const QStringList &accepted,
                                      const QStringList &rejected = {});
    // One page of a submission's details: each UUID with its status text.
    static FakeReply detailsPage(const QString &status, const QList<std::pair<QString, QString>> &receipts,
                                 int totalPages = 1);

    int submissions() const { return m_submissions; }
    // A receipt that some other way reached the authority: its details now say valid.
    void markReceived(const QString &uuid) { m_received.insert(uuid.toLower()); }

private:
    FakeReply answer(Endpoint endpoint, const RecordedRequest &request);

    FakeAuthority &m_authority;
    QMap<Endpoint, Handler> m_handlers;
    int m_submissions = 0;
    QSet<QString> m_received; // lower-case UUIDs of every receipt a submission carried
};

} // namespace ravlo::test
