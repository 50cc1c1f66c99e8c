#pragma once

#include "support/fake_authority.h"

#include <QMap>
#include <QString>

namespace ravlo::test {

// The e-invoicing endpoints of the fake authority. Each answers with a plausible reply of the
// authority until a test sets another; a request without the latest token handed out gets 401.
// Paths match as the server decodes them, so an argument that smuggled a "/" into the path would
// miss its endpoint.
class FakeInvoicingApi
{
public:
    enum class Endpoint {
        documentRaw,
        documentDetails,
        documentPdf,
        documentState,       // reject and cancel
        declineRejection,
        declineCancellation,
        search,
        recent,
        documentTypes,
        documentTypeVersion,
        myCodeRequests,
        createCodeRequests,
        publishedCodes,
        notifications,
        submit,
        submission,
    };

    explicit FakeInvoicingApi(FakeAuthority &authority);

    // Every later request to the endpoint gets `reply`.
    void setReply(Endpoint endpoint, FakeReply reply);
    FakeReply reply(Endpoint endpoint) const;

    static FakeReply defaultReply(Endpoint endpoint);
    // A submission answer that accepts every document of the request (uuid "U-" and long id "L-"
    // followed by its internal id), or rejects every one with "BadStructure".
    static FakeReply submissionVerdict(const RecordedRequest &request, bool accept);

private:
    FakeAuthority &m_authority;
    QMap<Endpoint, FakeReply> m_replies;
};

} // namespace ravlo::test
