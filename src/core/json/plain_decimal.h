#pragma once

#include "core/utils/decimal.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace ravlo {

// The plain minimal text of a decimal: no exponent, no trailing fraction zeros, zero as "0". Both
// JSON writers put amounts on the wire in this form, so that the JSON sent and the signed text
// carry the same digits. Written straight into an output buffer of char or char16_t.
class PlainDecimal
{
public:
    explicit PlainDecimal(const Decimal &d)
    {
        m_fraction = d.scale();
        std::int64_t unscaled = 0;
        if (!d.movePointLeft(-m_fraction).toInt64(unscaled)) {
            m_long = d.toPlainString();
            return;
        }
        m_negative = unscaled < 0;
        std::uint64_t magnitude =
            m_negative ? ~static_cast<std::uint64_t>(unscaled) + 1 : static_cast<std::uint64_t>(unscaled);
        while (m_fraction > 0 && magnitude % 10 == 0) {
            magnitude /= 10;
            --m_fraction;
        }
        m_count = static_cast<int>(std::to_chars(m_digits, m_digits + 20, magnitude).ptr - m_digits);
        if (magnitude == 0)
            m_negative = false;
    }

    // The most units write() puts down.
    qsizetype maxSize() const
    {
        if (!m_long.empty())
            return qsizetype(m_long.size());
        // Sign, "0.", leading zeros of the fraction and the digits.
        return 3 + std::max(m_count, m_fraction);
    }

    template<typename Unit>
    Unit *write(Unit *at) const
    {
        if (!m_long.empty())
            return std::copy(m_long.begin(), m_long.end(), at);
        if (m_negative)
            *at++ = Unit('-');
        if (m_fraction == 0) {
            at = std::copy(m_digits, m_digits + m_count, at);
        } else if (m_count > m_fraction) {
            at = std::copy(m_digits, m_digits + m_count - m_fraction, at);
            *at++ = Unit('.');
            at = std::copy(m_digits + m_count - m_fraction, m_digits + m_count, at);
        } else {
            *at++ = Unit('0');
            *at++ = Unit('.');
            at = std::fill_n(at, m_fraction - m_count, Unit('0'));
            at = std::copy(m_digits, m_digits + m_count, at);
        }
        return at;
    }

private:
    std::string m_long; // the text of a value beyond 64 bits
    char m_digits[20] = {};
    int m_count = 0;
    int m_fraction = 0;
    bool m_negative = false;
};

} // namespace ravlo
