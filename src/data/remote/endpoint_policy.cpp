/*
 * Sorts API requests into named policies by method and path, which tells a caller the rate limit
 * and whether a retry is allowed. The policies sit in one constant table, and both the classifier
 * and the full list read from it. Classification drops the version prefix and takes the first test
 * that matches, so the order of the tests is part of the result. A request that no test recognises
 * still ends at a general policy.
 */
#include "data/remote/endpoint_policy.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace ravlo {

namespace {

EndpointPolicy policy(QString name, int maxRequests, std::chrono::milliseconds window, bool retryable)
{
    return EndpointPolicy{std::move(name), RateLimit{maxRequests, window}, retryable};
}

// The last argument is false for the submit, package request, state and code write entries, so
// that a request which may already have taken effect is not repeated.
struct Policies
{
    EndpointPolicy receiptsSubmit = policy(u"receipts.submit"_s, 1, 1s, false);
    EndpointPolicy receiptsSubmission = policy(u"receipts.submission"_s, 1, 1s, true);
    EndpointPolicy receiptsSearch = policy(u"receipts.search"_s, 2, 1s, true);
    EndpointPolicy receiptsRecent = policy(u"receipts.recent"_s, 3, 1s, true);
    EndpointPolicy receiptsShare = policy(u"receipts.share"_s, 1, 1s, true);
    EndpointPolicy receiptsDetails = policy(u"receipts.details"_s, 2, 1s, true);
    EndpointPolicy receiptsPackagesRequest = policy(u"receipts.packages.request"_s, 1, 2s, false);
    EndpointPolicy receiptsPackages = policy(u"receipts.packages"_s, 1, 2s, true);
    EndpointPolicy submit = policy(u"submit"_s, 1, 1s, false);
    EndpointPolicy submission = policy(u"submission"_s, 2, 1s, true);
    EndpointPolicy recent = policy(u"recent"_s, 3, 1s, true);
    EndpointPolicy search = policy(u"search"_s, 1, 2s, true);
    EndpointPolicy state = policy(u"state"_s, 1, 1s, false);
    EndpointPolicy raw = policy(u"raw"_s, 2, 1s, true);
    EndpointPolicy details = policy(u"details"_s, 2, 1s, true);
    EndpointPolicy pdf = policy(u"pdf"_s, 1, 5s, true);
    EndpointPolicy doctypes = policy(u"doctypes"_s, 2, 1s, true);
    EndpointPolicy notifications = policy(u"notifications"_s, 1, 2s, true);
    EndpointPolicy other = policy(u"other"_s, 2, 1s, true);
    EndpointPolicy codesWrite = policy(u"codes.write"_s, 1, 1s, false);
    EndpointPolicy codesMy = policy(u"codes.my"_s, 1, 5s, true);
    EndpointPolicy codesPublished = policy(u"codes.published"_s, 1, 10s, true);
};

// Built once, on the first call, and constant from then on, so references into it stay valid until
// static objects are destroyed at exit.
const Policies &policies()
{
    static const Policies instance;
    return instance;
}

} // namespace

// The window is printed in milliseconds whatever unit it was given in: one request per 5s reads
// "1/5000ms".
QString RateLimit::toString() const
{
    return QString::number(maxRequests) + u'/' + QString::number(window.count()) + u"ms"_s;
}

// Case is ignored in both arguments. A GET of "/api/v1.0/Documents/ABC/raw" is reduced to
// "/documents/abc/raw" and gets `raw`.
const EndpointPolicy &EndpointPolicies::classify(const QByteArray &method, const QString &fullPath)
{
    static const QRegularExpression versionPrefix(u"^/api/v1(\\.0)?"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression publishedCodes(u"^/codetypes/[^/]+/codes/?$"_s);

    const Policies &p = policies();
    const QByteArray verb = method.toUpper();
    const bool isPost = verb == "POST";
    const bool isGet = verb == "GET";
    QString path = fullPath.toLower();
    if (const auto match = versionPrefix.match(path); match.hasMatch())
        path.remove(0, match.capturedLength());

    if (path.startsWith(u"/receiptsubmissions"))
        return isPost ? p.receiptsSubmit : p.receiptsSubmission;
    // The closing slash keeps "/receiptsubmissions" out of this block. The last return catches
    // whatever is left, so "/receipts/abc" and "/receipts/abc/raw" both count as details.
    if (path.startsWith(u"/receipts/")) {
        if (path.startsWith(u"/receipts/search"))
            return p.receiptsSearch;
        if (path.startsWith(u"/receipts/recent"))
            return p.receiptsRecent;
        if (path.endsWith(u"/share"))
            return p.receiptsShare;
        return p.receiptsDetails;
    }
    if (path.startsWith(u"/receiptpackages"))
        return isPost ? p.receiptsPackagesRequest : p.receiptsPackages;
    if (path.startsWith(u"/documentsubmissions"))
        return isPost ? p.submit : p.submission;
    if (path.startsWith(u"/documents/recent"))
        return p.recent;
    if (path.startsWith(u"/documents/search"))
        return p.search;
    if (path.startsWith(u"/documents/state/"))
        return p.state;
    // An address with none of these endings, such as "/documents/abc", falls through to the
    // general tests further down.
    if (path.startsWith(u"/documents/")) {
        if (path.endsWith(u"/raw"))
            return p.raw;
        if (path.endsWith(u"/details"))
            return p.details;
        if (path.endsWith(u"/pdf"))
            return p.pdf;
    }
    if (path.startsWith(u"/documenttypes"))
        return p.doctypes;
    if (path.startsWith(u"/notifications"))
        return p.notifications;
    // Despite its name, `codesWrite` also takes unrecognised requests other than GET, which gives
    // them the strict choice: one a second and no retry.
    if (!path.startsWith(u"/codetypes"))
        return isGet ? p.other : p.codesWrite;
    if (!isGet)
        return p.codesWrite;
    if (path.startsWith(u"/codetypes/requests/my"))
        return p.codesMy;
    if (publishedCodes.match(path).hasMatch())
        return p.codesPublished;
    return p.other;
}

// The list holds copies kept in step by hand: a policy added to the table must be added here too.
// Compare entries with classify()'s result by value, not by address.
const QList<EndpointPolicy> &EndpointPolicies::all()
{
    const Policies &p = policies();
    static const QList<EndpointPolicy> list = {
        p.receiptsSubmit, p.receiptsSubmission, p.receiptsSearch, p.receiptsRecent, p.receiptsShare,
        p.receiptsDetails, p.receiptsPackagesRequest, p.receiptsPackages, p.submit, p.submission,
        p.recent, p.search, p.state, p.raw, p.details, p.pdf,
        p.doctypes, p.notifications, p.other, p.codesWrite, p.codesMy, p.codesPublished,
    };
    return list;
}

} // namespace ravlo
