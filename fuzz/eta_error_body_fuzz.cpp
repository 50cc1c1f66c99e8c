// Feeds arbitrary bytes as the body of an error answer through the error parser: decoding in
// every form the HTTP client delivers, the failure of each kind of status, and the structured
// error read from whatever decoded.
#include "core/errors/eta_error_info.h"
#include "core/errors/failure.h"
#include "data/remote/eta_error_parser.h"
#include "data/remote/http_response.h"
#include "data/remote/transport_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace ravlo;

namespace {

void readFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &f) {
        (void)f.toString();
        (void)f.detail();
    } catch (...) {
        std::abort(); // the parser only ever gives Failures
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const HttpRequest request("GET", QStringLiteral("/api/v1.0/documents/search"));

    for (const char *type : {"application/json", "text/html"}) {
        HttpResponse response{request, 0, {}, {}, bytes,
                              HttpResponse::decodeBody(bytes, QString::fromLatin1(type), ResponseType::automatic)};
        response.headers.set(QStringLiteral("retry-after"), QString::fromUtf8(bytes.left(40)));
        for (const int status : {0, 400, 401, 403, 404, 422, 429, 500, 503}) {
            response.statusCode = status;
            readFailure(EtaErrorParser::fromResponse(response));
        }
        readFailure(
            EtaErrorParser::fromTransportError(TransportError(TransportErrorKind::badResponse, request, response)));
    }

    const auto decoded = EtaErrorParser::decodeBody(bytes);
    if (decoded) {
        if (const auto info = EtaErrorInfo::fromJson(*decoded)) {
            (void)info->toJson().dump();
            (void)info->flattened();
            (void)info->toString();
        }
    }
    return 0;
}
