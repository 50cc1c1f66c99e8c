#pragma once

#include <QString>

namespace ravlo {

// A number to be written into a document exactly as this text (for example "12.50" with its
// trailing zero). The text must already be a JSON number; the writer copies it unchanged.
struct RawJsonNumber
{
    QString text;

    friend bool operator==(const RawJsonNumber &, const RawJsonNumber &) = default;
};

} // namespace ravlo
