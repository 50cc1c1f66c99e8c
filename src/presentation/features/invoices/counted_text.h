#pragma once

#include "l10n/app_localizations.h"

#include <QString>

#include <string_view>

namespace ravlo {

// A counted text held where it is shown: English one and other, Arabic one, two, few and other
// (an Arabic zero or many count takes the other form). "{n}" stands for the count.
class CountedText
{
public:
    consteval CountedText(const char16_t *enOne, const char16_t *enOther, const char16_t *arOne,
                          const char16_t *arTwo, const char16_t *arFew, const char16_t *arOther)
        : m_enOne(enOne), m_enOther(enOther), m_arOne(arOne), m_arTwo(arTwo), m_arFew(arFew), m_arOther(arOther)
    {
        if (m_enOne.empty() || m_enOther.empty() || m_arOne.empty() || m_arTwo.empty() || m_arFew.empty() ||
            m_arOther.empty())
            throw "a counted text needs all its forms";
    }

    QString text(const AppLocalizations &l10n, qint64 n) const
    {
        std::u16string_view form;
        if (l10n.isEnglish()) {
            form = pluralCategory(AppLanguage::en, n) == PluralCategory::one ? m_enOne : m_enOther;
        } else {
            switch (pluralCategory(AppLanguage::ar, n)) {
            case PluralCategory::one: form = m_arOne; break;
            case PluralCategory::two: form = m_arTwo; break;
            case PluralCategory::few: form = m_arFew; break;
            default: form = m_arOther; break;
            }
        }
        QString s = QString::fromUtf16(form.data(), qsizetype(form.size()));
        s.replace(QStringLiteral("{n}"), QString::number(n));
        return s;
    }

private:
    std::u16string_view m_enOne, m_enOther, m_arOne, m_arTwo, m_arFew, m_arOther;
};

} // namespace ravlo
