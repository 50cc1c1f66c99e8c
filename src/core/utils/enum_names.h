#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ravlo {

// The names of an enumeration, given once per type by a specialisation:
//
//   template<> struct EnumNames<PartyType> {
//       static constexpr std::u16string_view typeName = u"PartyType";
//       static constexpr std::array<std::u16string_view, 3> values = {u"business", u"person", u"foreigner"};
//       static constexpr std::array<std::u16string_view, 3> codes = {u"B", u"P", u"F"}; // optional
//   };
//
// `values` lists the value names in declaration order; the enumeration's values must be 0..n-1.
template<typename E>
struct EnumNames;

template<typename E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::typeName;
    EnumNames<E>::values;
};

template<typename E>
concept CodedEnum = NamedEnum<E> && requires { EnumNames<E>::codes; };

namespace enum_names_detail {
inline QString text(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}
} // namespace enum_names_detail

// Every value in declaration order.
template<NamedEnum E>
constexpr auto enumValues()
{
    constexpr std::size_t n = EnumNames<E>::values.size();
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<E, n>{static_cast<E>(I)...};
    }(std::make_index_sequence<n>());
}

// The value name, as stored locally ("partiallyValid").
template<NamedEnum E>
QString valueName(E value)
{
    const auto i = static_cast<std::size_t>(value);
    return i < EnumNames<E>::values.size() ? enum_names_detail::text(EnumNames<E>::values[i]) : QString();
}

// The text form: type name, a point and the value name ("DocumentStatus.valid").
template<NamedEnum E>
QString toString(E value)
{
    return enum_names_detail::text(EnumNames<E>::typeName) + u'.' + valueName(value);
}

// The value of that exact value name; absent for any other text.
template<NamedEnum E>
std::optional<E> enumByName(QStringView name)
{
    for (std::size_t i = 0; i < EnumNames<E>::values.size(); ++i) {
        if (name == QStringView(EnumNames<E>::values[i].data(), qsizetype(EnumNames<E>::values[i].size())))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The code sent to the authority ("B" for PartyType::business).
template<CodedEnum E>
QString code(E value)
{
    const auto i = static_cast<std::size_t>(value);
    return i < EnumNames<E>::codes.size() ? enum_names_detail::text(EnumNames<E>::codes[i]) : QString();
}

} // namespace ravlo
