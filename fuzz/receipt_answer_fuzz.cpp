// The authority's e-receipt answers on arbitrary bytes: decoding and every mapper take anything
// without throwing, and what they promise never to leave empty stays filled.
#include "core/json/json_reader.h"
#include "data/remote/eta_error_parser.h"
#include "domain/receipts/receipt_mappers.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace ravlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        // Bytes that do not decode become an empty object, so the mappers still run and must cope
        // with every member being absent.
        const std::optional<nlohmann::ordered_json> body = EtaErrorParser::decodeBody(bytes);
        const nlohmann::ordered_json json = body.value_or(nlohmann::ordered_json::object());

        // An entry without a uuid may be dropped by the mapper, but must not come through with an
        // empty one.
        for (const AcceptedReceipt &accepted : ReceiptMappers::submission(json).accepted) {
            if (accepted.uuid.isEmpty())
                std::abort();
        }
        for (const SubmittedReceiptState &state : ReceiptMappers::submissionDetails(json).receipts) {
            if (state.uuid.isEmpty())
                std::abort();
        }
        for (const ReceiptPackageInfo &package : ReceiptMappers::packages(json)) {
            if (package.id.isEmpty())
                std::abort();
        }
        // These results are discarded; the only demand here is that no exception leaves the
        // mappers.
        ReceiptMappers::details(json);
        ReceiptMappers::page(json);
        ReceiptMappers::error(&json);
        ReceiptMappers::packageId(json);
        // The summary mapper takes a reader instead of raw JSON, so it runs only when tryFrom
        // yields one.
        if (const std::optional<JsonReader> reader = JsonReader::tryFrom(json))
            ReceiptMappers::summary(*reader);
    } catch (...) {
        // Catches every exception type, so even a failure the application defines itself counts as
        // a finding.
        std::abort();
    }
    return 0;
}
