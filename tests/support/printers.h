#pragma once

#include "core/utils/decimal.h"

#include <QString>

#include <ostream>

// Readable failure messages for the values tests compare most. One definition for every test
// file, since files are compiled together in batches.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ravlo {
inline void PrintTo(const Decimal &value, std::ostream *os)
{
    *os << value.toPlainString() << " (scale " << value.scale() << ")";
}
} // namespace ravlo
