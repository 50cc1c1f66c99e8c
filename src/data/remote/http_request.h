#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>

namespace ravlo {

// Header names compare without regard to letter case; the order of first insertion is kept, so
// that requests go out with their headers in the order they were set.
class HttpHeaders
{
public:
    using Entry = std::pair<QString, QString>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    // Replaces a header of the same name in place, or appends it.
    void set(const QString &name, const QString &value);
    void remove(const QString &name);
    bool contains(const QString &name) const;
    std::optional<QString> value(const QString &name) const;
    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    friend bool operator==(const HttpHeaders &, const HttpHeaders &) = default;

private:
    QList<Entry> m_entries;
};

// What the caller wants to receive as the body of the answer.
enum class ResponseType {
    automatic, // decoded JSON when the server declares JSON, text otherwise
    bytes,     // the raw bytes, whatever the server declares
};

// Encodes a text as one component of an URL-encoded form: UTF-8, percent-encoded, blank as "+".
QByteArray formUrlEncode(const QString &text);

// One request object. Copies share the same request: a header or mark set through one copy is
// seen by every other, which is what lets marks survive replays of the request.
class HttpRequest
{
public:
    using QueryItem = std::pair<QString, QString>;

    // `path` is taken relative to the client's base address, unless it is an absolute
    // http or https address.
    HttpRequest(QByteArray method, QString path);

    const QByteArray &method() const;
    const QString &path() const;

    // The base address the request goes to; the client fills it in on the first send when empty.
    const QString &baseUrl() const;
    void setBaseUrl(QString baseUrl);

    const QList<QueryItem> &query() const;
    void addQueryItem(QString name, QString value);

    HttpHeaders &headers();
    const HttpHeaders &headers() const;
    void setHeader(const QString &name, const QString &value);

    const QByteArray &body() const;
    // The body as given, with its content type (an empty type sends none).
    void setBody(QByteArray body, QString contentType);
    // The JSON text of `value`, as "application/json".
    void setJsonBody(const nlohmann::ordered_json &value);
    // "application/x-www-form-urlencoded" fields in the given order.
    void setFormBody(const QList<std::pair<QString, QString>> &fields);

    ResponseType responseType() const;
    void setResponseType(ResponseType type);

    // Whether the platform may send the request again by itself when a connection closes before
    // the answer. By default only requests that change nothing may (GET, HEAD, OPTIONS, TRACE): a
    // repeated state change or submission could be acted upon twice.
    bool mayBeResent() const;
    void setMayBeResent(bool allowed);

    // The full address: base address and path joined with exactly one "/", then the query, every
    // name and value percent-encoded.
    QUrl url() const;

    // Marks travel with the request object through every replay.
    QVariant mark(const QString &name) const;
    bool hasMark(const QString &name) const;
    void setMark(const QString &name, QVariant value);
    void removeMark(const QString &name);
    QVariantMap marks() const;

    // Whether two handles refer to the same request object.
    bool isSameRequest(const HttpRequest &other) const { return d == other.d; }

private:
    QUrl joinedUrl() const;

    struct Data;
    std::shared_ptr<Data> d;
};

} // namespace ravlo
