#pragma once

#include "core/json/json_value.h"

#include <QString>

#include <stdexcept>

namespace ravlo {

// Text that is not JSON. `source` is the text as parsed (without a leading byte-order mark) and
// `position` the UTF-16 offset into it at which the parser stood.
class RawJsonFormatError : public std::runtime_error
{
public:
    RawJsonFormatError(QString message, QString source, qsizetype position);

    const QString &message() const { return m_message; }
    const QString &source() const { return m_source; }
    qsizetype position() const { return m_position; }

private:
    QString m_message;
    QString m_source;
    qsizetype m_position;
};

// An order-preserving JSON parser that keeps every number as its source text (RawJsonNumber), so
// that a file's digits ("1.50", "1E2", "-0") survive unchanged. Objects keep their keys in text
// order; a repeated key replaces the earlier value at the earlier position.
class RawJsonParser
{
public:
    // Arrays and objects nested deeper than this are refused ("Nesting too deep") instead of
    // exhausting the stack.
    static constexpr int kMaxDepth = 512;

    // The value of the whole text; throws RawJsonFormatError.
    static JsonValue parse(const QString &text);
};

} // namespace ravlo
