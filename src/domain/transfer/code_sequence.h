#pragma once

#include <QSet>
#include <QString>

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

    const QSet<QString> &used() const { return m_used; }
    std::optional<std::int64_t> last() const { return m_last; }
    int width() const { return m_width; }

private:
    QSet<QString> m_used;
    std::optional<std::int64_t> m_last;
    int m_width = 0;
};

} // namespace ravlo
