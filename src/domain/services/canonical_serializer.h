#pragma once

#include "core/json/json_value.h"
// The order-preserving parser of files whose numbers must keep their digits belongs with the
// canonical text: both exist so that exactly what was written is what is hashed and signed.
#include "core/json/raw_json_parser.h"

#include <QByteArray>
#include <QString>

namespace ravlo {

// The canonical text of an authority document, the input of its signature: name and value tokens
// in double quotes with nothing between them; keys upper-cased; list elements each preceded by
// their list's name; the top-level "signatures" entry (in any letter case) and null values left out.
// A value that has no canonical form (a null list element, a list in a list, a double) throws
// ArgumentError "Unsupported value" and nothing is returned.
class CanonicalSerializer
{
public:
    static QString serializeDocument(const JsonObject &document);
    // The UTF-8 bytes of serializeDocument, written directly: the bytes that are signed. A lone
    // surrogate, kept as it is in the text, becomes U+FFFD (EF BF BD) as in standard UTF-8
    // encoders; QString::toUtf8 would write "?" instead, so sign these bytes, not that.
    static QByteArray serializeDocumentUtf8(const JsonObject &document);
};

} // namespace ravlo
