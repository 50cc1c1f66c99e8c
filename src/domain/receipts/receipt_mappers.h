#pragma once

#include "core/json/json_reader.h"
#include "domain/receipts/receipt_api_models.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace ravlo {

// The authority's e-receipt answers turned into values. Every value is read through JsonReader
// (keys under their aliases and in any letter case, lenient conversions); nothing here fails on a
// missing or malformed part: it is left empty instead, and an answer that is not a JSON object
// (nor text holding one) reads as an empty object.
class ReceiptMappers
{
public:
    using Json = nlohmann::ordered_json;

    // One receipt object of a search page or a details answer.
    static EtaReceiptSummary summary(const JsonReader &receipt);
    // The answer of the details and raw-document endpoints: the receipt under "receipt" (or the
    // root itself), completed from the root and from the receipt's "seller" and "buyer".
    static EtaReceiptDetails details(const Json &body);
    static EtaReceiptPage page(const Json &body);
    static ReceiptSubmissionResult submission(const Json &body);
    static ReceiptSubmissionDetails submissionDetails(const Json &body);
    // A text is an error with only that message; an object (or text holding one) is read with its
    // nested "details" and "innerError"; anything else, and nullptr, is none.
    static std::optional<ReceiptError> error(const Json *value);
    static QList<ReceiptPackageInfo> packages(const Json &body);
    // The id of a requested package: a bare text answer, or the id member of an object answer.
    static std::optional<QString> packageId(const Json &body);
};

} // namespace ravlo
