#pragma once

#include "domain/transfer/text_index.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace ravlo {

// Hands out the next free numeric internal item code after the highest one seen, keeping the
// digit count (leading zeros) of the code that set it.
class CodeSequence
{
public:
    explicit CodeSequence(const QStringList &codes = {});

    // The trimmed code's part after "EG-", nine digits and "-" (any letter case), else the trimmed code.
    static QString internalOf(const QString &code);

    void reserve(const QString &code);
    QString next();

    // The number after `last` (1001 when none), zero-padded to `width`, that `taken` does not
    // hold; `last` moves to it. Shared by sequences that keep their used codes apart.
    template<typename Taken>
    static QString nextFree(std::optional<std::int64_t> &last, int width, Taken taken)
    {
        QString candidate;
        do {
            last = last.value_or(1000) + 1;
            candidate = QString::number(*last);
            if (candidate.size() < width)
                candidate = QString(width - candidate.size(), u'0') + candidate;
        } while (taken(candidate));
        return candidate;
    }

    // Whether the upper-cased internal code is reserved or made.
    bool uses(QStringView internal) const { return m_used.contains(internal); }
    std::optional<std::int64_t> last() const { return m_last; }
    int width() const { return m_width; }

private:
    // Flat: a catalogue of a hundred thousand products reserves twice as many codes.
    TextIndex m_used{TextIndex::Repeats::first};
    std::optional<std::int64_t> m_last;
    int m_width = 0;
};

} // namespace ravlo
