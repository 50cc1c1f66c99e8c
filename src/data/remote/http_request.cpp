/*
 * Holds one HTTP request as data and turns it into the values a transport needs: headers, encoded
 * body and full address. HttpRequest is a handle on a shared Data block, so a setter called
 * through one copy acts on all of them. The JSON and form setters both end in setBody(), which
 * keeps the body and its Content-Type header in step. The address is put together by joinedUrl()
 * on the first call of url() and then cached; setting the base address or adding a query item
 * clears the cache.
 */
#include "data/remote/http_request.h"


using namespace Qt::Literals::StringLiterals;

namespace ravlo {

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries)
{
    // Going through set() folds repeated names in the list: the later value wins but keeps the
    // earlier position.
    for (const auto &[name, value] : entries)
        set(name, value);
}

void HttpHeaders::set(const QString &name, const QString &value)
{
    for (auto &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            // The name is replaced along with the value, so the letter case of the latest call is
            // what goes out.
            entry = {name, value};
            return;
        }
    }
    m_entries.append({name, value});
}

void HttpHeaders::remove(const QString &name)
{
    m_entries.removeIf([&](const Entry &e) { return e.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpHeaders::contains(const QString &name) const
{
    // A header set to an empty value still counts as present; only a missing one yields nullopt.
    return value(name).has_value();
}

std::optional<QString> HttpHeaders::value(const QString &name) const
{
    for (const auto &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

// Blanks are exempted from percent-encoding and swapped for "+" afterwards. A literal plus has
// become "%2B" by then, so the two stay distinct: "a b+c" turns into "a b%2Bc" and then "a+b%2Bc".
QByteArray formUrlEncode(const QString &text)
{
    QByteArray encoded = text.toUtf8().toPercentEncoding(QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return encoded;
}

struct HttpRequest::Data
{
    QByteArray method;
    QString path;
    QString baseUrl;
    QList<QueryItem> query;
    HttpHeaders headers;
    QByteArray body;
    ResponseType responseType = ResponseType::automatic;
    bool mayBeResent = false;
    // The joined address, asked for by several interceptors and the transport for every send;
    // dropped whenever the base address or the query changes.
    mutable std::optional<QUrl> url;
    QVariantMap marks;
};

HttpRequest::HttpRequest(QByteArray method, QString path) : d(std::make_shared<Data>())
{
    // Upper case is settled here because the comparisons below, and those made when the request is
    // written out, are exact.
    d->method = std::move(method).toUpper();
    d->path = std::move(path);
    d->mayBeResent = d->method == "GET" || d->method == "HEAD" || d->method == "OPTIONS" || d->method == "TRACE";
}

const QByteArray &HttpRequest::method() const { return d->method; }
const QString &HttpRequest::path() const { return d->path; }
const QString &HttpRequest::baseUrl() const { return d->baseUrl; }
void HttpRequest::setBaseUrl(QString baseUrl)
{
    d->baseUrl = std::move(baseUrl);
    d->url.reset();
}
const QList<HttpRequest::QueryItem> &HttpRequest::query() const { return d->query; }
void HttpRequest::addQueryItem(QString name, QString value)
{
    d->query.append({std::move(name), std::move(value)});
    d->url.reset();
}
HttpHeaders &HttpRequest::headers() { return d->headers; }
const HttpHeaders &HttpRequest::headers() const { return d->headers; }
void HttpRequest::setHeader(const QString &name, const QString &value) { d->headers.set(name, value); }
const QByteArray &HttpRequest::body() const { return d->body; }

void HttpRequest::setBody(QByteArray body, QString contentType)
{
    d->body = std::move(body);
    // An earlier type must go too, or the new body would be sent under the old body's type.
    if (contentType.isEmpty())
        d->headers.remove(u"Content-Type"_s);
    else
        d->headers.set(u"Content-Type"_s, contentType);
}

void HttpRequest::setJsonBody(const nlohmann::ordered_json &value)
{
    // dump() throws on strings that are not valid UTF-8; as it runs first, the previous body and
    // type then stay untouched.
    const std::string text = value.dump();
    setBody(QByteArray(text.data(), qsizetype(text.size())), u"application/json"_s);
}

void HttpRequest::setFormBody(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // Testing for an empty body is enough to find the first field, since even an empty name
        // and value add "=".
        if (!body.isEmpty())
            body += '&';
        body += formUrlEncode(name) + '=' + formUrlEncode(value);
    }
    setBody(body, u"application/x-www-form-urlencoded"_s);
}

ResponseType HttpRequest::responseType() const { return d->responseType; }
void HttpRequest::setResponseType(ResponseType type) { d->responseType = type; }

bool HttpRequest::mayBeResent() const { return d->mayBeResent; }
void HttpRequest::setMayBeResent(bool allowed) { d->mayBeResent = allowed; }

QUrl HttpRequest::url() const
{
    // The path has no setter, so the base address and the query are the only inputs that can make
    // the cached address stale.
    if (!d->url)
        d->url = joinedUrl();
    return *d->url;
}

QUrl HttpRequest::joinedUrl() const
{
    QString address;
    // An absolute path replaces the base address altogether.
    if (d->path.startsWith(u"http://"_s, Qt::CaseInsensitive) || d->path.startsWith(u"https://"_s, Qt::CaseInsensitive)) {
        address = d->path;
    } else {
        QString base = d->baseUrl;
        while (base.endsWith(u'/'))
            base.chop(1);
        QStringView path = d->path;
        while (path.startsWith(u'/'))
            path = path.mid(1);
        address = path.isEmpty() ? base : base + u'/' + path;
    }
    QUrl url(address, QUrl::StrictMode);
    if (!d->query.isEmpty()) {
        // Encoded by hand: QUrlQuery would leave "+" and "&"-free delimiters such as "=" alone.
        QByteArray encoded = url.query(QUrl::FullyEncoded).toLatin1();
        for (const auto &[name, value] : d->query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += name.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

// A missing mark reads as an invalid QVariant, so hasMark() is needed to tell it from a mark
// stored with such a value.
QVariant HttpRequest::mark(const QString &name) const { return d->marks.value(name); }
bool HttpRequest::hasMark(const QString &name) const { return d->marks.contains(name); }
void HttpRequest::setMark(const QString &name, QVariant value) { d->marks.insert(name, std::move(value)); }
void HttpRequest::removeMark(const QString &name) { d->marks.remove(name); }
QVariantMap HttpRequest::marks() const { return d->marks; }

} // namespace ravlo
