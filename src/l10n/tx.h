#pragma once

#include "l10n/app_localizations.h"

#include <QString>

#include <string_view>

namespace ravlo {

// The English and Arabic forms of one plain text, held where the text is shown. Both must be
// given and non-empty: the constructor runs at compile time, so a missing text fails the build.
class Tx
{
public:
    consteval Tx(const char16_t *english, const char16_t *arabic) : m_en(english), m_ar(arabic)
    {
        if (m_en.empty() || m_ar.empty())
            throw "a text pair needs both its English and its Arabic text";
    }

    // The English text exactly when the localisation is the English one, the Arabic otherwise.
    QString text(const AppLocalizations &l10n) const { return wrap(l10n.isEnglish() ? m_en : m_ar); }
    QString english() const { return wrap(m_en); }
    QString arabic() const { return wrap(m_ar); }

    friend constexpr bool operator==(const Tx &, const Tx &) = default;

private:
    // The texts are literals that live as long as the program: no copy is needed.
    static QString wrap(std::u16string_view text)
    {
        return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
    }

    std::u16string_view m_en;
    std::u16string_view m_ar;
};

} // namespace ravlo
