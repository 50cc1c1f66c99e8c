#pragma once

#include "core/json/json_value.h"

#include <QByteArray>

namespace ravlo {

// Writes the documents sent to the authority: no white space, keys in insertion order, null
// entries of objects dropped, decimals in plain form, and never a floating-point value.
// Both functions throw ArgumentError for a double or a value that has no JSON form. The size of
// a document is the size of its encoding.
class EtaJsonWriter
{
public:
    // The UTF-8 text of an object.
    static QByteArray encode(const JsonObject &map);
    // The UTF-8 text of any value.
    static QByteArray encode(const JsonValue &value);
};

} // namespace ravlo
