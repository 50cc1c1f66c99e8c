/*
 * Keeps a set of used codes and the highest number among them, from which next() counts up.
 * Handed-out codes join the set, so none is repeated.
 */
#include "domain/transfer/code_sequence.h"

#include "domain/entities/code_patterns.h"
#include "domain/receipts/catalog.h"

namespace ravlo {

CodeSequence::CodeSequence(const QStringList &codes)
{
    for (const QString &code : codes)
        reserve(code);
}

QString CodeSequence::internalOf(const QString &code)
{
    return internalCodeOf(code, Qt::CaseInsensitive);
}

void CodeSequence::reserve(const QString &code)
{
    const QString internal = internalOf(code);
    if (internal.isEmpty())
        return;
    m_used.add(internal.toUpper(), 0);
    // Longer or non-numeric codes are only marked as used; they do not move the counter.
    if (!code_patterns::isDigits(internal, 1, 9))
        return;
    const std::int64_t n = internal.toLongLong();
    // After "0099" the next code is "0100". An equal number keeps the earlier width.
    if (!m_last || n > *m_last) {
        m_last = n;
        m_width = int(internal.size());
    }
}

QString CodeSequence::next()
{
    const QString candidate = nextFree(m_last, m_width, [this](const QString &c) { return m_used.contains(c); });
    m_used.add(candidate, 0);
    return candidate;
}

} // namespace ravlo
