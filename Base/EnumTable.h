#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// Raw strings for enumerations. Specialise EnumTable<E> with a `cases` array listing every case
// with its raw string, in declaration order; toString, fromString and allCases follow from it.
//
//   template <> struct EnumTable<CleanupLevel> {
//       static constexpr std::array cases{std::pair{CleanupLevel::none, u"none"}, ...};
//   };
template <typename E> struct EnumTable;

// Only for types with a table: unconstrained, it would be found by argument-dependent lookup for
// every Qt type too and make QtTest's own toString overloads ambiguous.
template <typename E>
requires requires { EnumTable<E>::cases; }
QString toString(E value) {
    for (const auto &[c, raw] : EnumTable<E>::cases)
        if (c == value)
            return QString::fromUtf16(raw);
    return {};
}

// Exact, case-sensitive match on the raw string; nothing for any other string.
template <typename E> std::optional<E> fromString(QStringView raw) {
    for (const auto &[c, name] : EnumTable<E>::cases)
        if (raw == QStringView(name))
            return c;
    return std::nullopt;
}

template <typename E> constexpr auto allCases() {
    constexpr auto &table = EnumTable<E>::cases;
    std::array<E, table.size()> out{};
    for (std::size_t i = 0; i < table.size(); ++i)
        out[i] = table[i].first;
    return out;
}
