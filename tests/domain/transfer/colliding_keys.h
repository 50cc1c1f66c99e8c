#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>

namespace ravlo::test {

// Keys of four characters that Qt hashes, unseeded, to one and the same 32-bit value once its two
// halves are folded together, as a text index folds them. Qt hashes up to 8 bytes with
// MurmurHash64A, whose every step can be undone: each key is the hash's input for a chosen output.
// Keys with a surrogate are skipped, so that every key is text a file could hold.
inline QStringList keysCollidingUnderUnseededQHash(int count)
{
    constexpr std::uint64_t m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;
    std::uint64_t inverse = m; // of m, modulo 2^64 (Newton's iteration)
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - m * inverse;
    const auto unshift = [](std::uint64_t x) { return x ^ (x >> r); }; // its own inverse, as r > 32

    constexpr std::uint32_t folded = 0x5eed0000;
    QStringList keys;
    keys.reserve(count);
    for (std::uint32_t high = 1; keys.size() < count; ++high) {
        const std::uint64_t hash = (std::uint64_t(high) << 32) | (high ^ folded);
        // Back through the finalisation, the one block's mixing and the length's start value.
        const std::uint64_t mixed = unshift(unshift(hash) * inverse) * inverse ^ (8 * m);
        const std::uint64_t block = unshift(mixed * inverse) * inverse;
        char16_t units[4];
        std::memcpy(units, &block, sizeof units);
        bool text = true;
        for (const char16_t unit : units)
            text = text && (unit < 0xd800 || unit > 0xdfff);
        if (text)
            keys.append(QString(reinterpret_cast<const QChar *>(units), 4));
    }
    return keys;
}

// Whether `key` hashes, unseeded, to the folded value the keys above share; false once Qt hashes
// short keys otherwise.
inline bool collidesUnderUnseededQHash(QStringView key)
{
    const std::size_t h = qHash(key, 0);
    return std::uint32_t(h ^ (h >> 32)) == 0x5eed0000;
}

} // namespace ravlo::test
