#pragma once

#include "data/remote/http_response.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace ravlo {

// The order is fixed; the value names appear in log lines.
enum class TransportErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};

QString valueName(TransportErrorKind kind);

// The platform's own description of a failed exchange, kept as the underlying error of a
// TransportError so that error parsing can tell socket, protocol and TLS failures apart.
class PlatformNetworkError : public std::exception
{
public:
    enum class Category {
        socket,   // refused, reset or closed connections, unknown hosts
        protocol, // answers that are not HTTP the client understands
        tls,      // handshake and certificate failures
        other,
    };

    PlatformNetworkError(Category category, int code, QString text, QStringList tlsErrors = {});

    Category category() const { return m_category; }
    // The QNetworkReply::NetworkError value.
    int code() const { return m_code; }
    const QString &text() const { return m_text; }
    // The certificate problems reported during the handshake, if any.
    const QStringList &tlsErrors() const { return m_tlsErrors; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Category m_category;
    int m_code;
    QString m_text;
    QStringList m_tlsErrors;
    QByteArray m_what;
};

// The HTTP client's one error: every failed exchange, including answers outside 200 to 299.
class TransportError : public std::exception
{
public:
    TransportError(TransportErrorKind kind, HttpRequest request, std::optional<HttpResponse> response = std::nullopt,
                   std::exception_ptr error = nullptr, QString message = {}, bool requestWritten = false);

    TransportErrorKind kind() const { return m_kind; }
    const HttpRequest &request() const { return m_request; }
    // Absent when no answer arrived.
    const std::optional<HttpResponse> &response() const { return m_response; }
    // The underlying error: absent, a PlatformNetworkError, or whatever an interceptor put there
    // (a Failure, for example).
    const std::exception_ptr &error() const { return m_error; }
    const QString &message() const { return m_message; }
    // Whether the whole request had gone out before the exchange failed: a request lost after that
    // may have been acted upon.
    bool requestWritten() const { return m_requestWritten; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    TransportErrorKind m_kind;
    HttpRequest m_request;
    std::optional<HttpResponse> m_response;
    std::exception_ptr m_error;
    QString m_message;
    bool m_requestWritten;
    QByteArray m_what;
};

} // namespace ravlo
