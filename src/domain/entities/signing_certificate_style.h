#pragma once

#include "core/utils/enum_names.h"

#include <optional>

namespace ravlo {

// The form in which a CAdES-BES signature carries its signing-certificate attribute: the one of
// the authority's SDK sample (the default) or the standard RFC 5035 form. Stored by value name;
// never reorder.
enum class SigningCertificateStyle { etaSdk, rfc5035 };

template<>
struct EnumNames<SigningCertificateStyle>
{
    static constexpr std::u16string_view typeName = u"SigningCertificateStyle";
    static constexpr std::array<std::u16string_view, 2> values = {u"etaSdk", u"rfc5035"};
};

inline std::optional<SigningCertificateStyle> signingCertificateStyleByName(QStringView name)
{
    return enumByName<SigningCertificateStyle>(name);
}

} // namespace ravlo
