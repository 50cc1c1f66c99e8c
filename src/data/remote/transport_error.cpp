/*
 * Builds the exception objects that describe failed HTTP exchanges, and the text names of the
 * failure kinds. Each constructor converts its message to UTF-8 once and keeps the bytes in the
 * object.
 */
#include "data/remote/transport_error.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QString valueName(TransportErrorKind kind)
{
    // Without a default label, compilers can warn when a new kind has no case.
    switch (kind) {
    case TransportErrorKind::connectionTimeout: return u"connectionTimeout"_s;
    case TransportErrorKind::sendTimeout: return u"sendTimeout"_s;
    case TransportErrorKind::receiveTimeout: return u"receiveTimeout"_s;
    case TransportErrorKind::badCertificate: return u"badCertificate"_s;
    case TransportErrorKind::badResponse: return u"badResponse"_s;
    case TransportErrorKind::cancel: return u"cancel"_s;
    case TransportErrorKind::connectionError: return u"connectionError"_s;
    case TransportErrorKind::unknown: return u"unknown"_s;
    }
    // Reached only by a value outside the cases above.
    return u"unknown"_s;
}

// m_what reads the member because the parameter has been moved from, so m_text must be declared
// before it.
PlatformNetworkError::PlatformNetworkError(Category category, int code, QString text, QStringList tlsErrors)
    : m_category(category), m_code(code), m_text(std::move(text)), m_tlsErrors(std::move(tlsErrors)),
      m_what(m_text.toUtf8())
{
}

TransportError::TransportError(TransportErrorKind kind, HttpRequest request, std::optional<HttpResponse> response,
                               std::exception_ptr error, QString message, bool requestWritten)
    : m_kind(kind), m_request(std::move(request)), m_response(std::move(response)), m_error(std::move(error)),
      m_message(std::move(message)), m_requestWritten(requestWritten)
{
    // A sendTimeout with message "x" gives "TransportError(sendTimeout): x".
    m_what = (u"TransportError("_s + valueName(m_kind) + u"): "_s + m_message).toUtf8();
}

} // namespace ravlo
