/*
 * A hash index with open addressing. A slot leads by hash to a key record, and the record to its
 * text in a block and to its entry. `add` and `find` share the probe in `slotOf`, which relies on
 * the table being a power of two in size and at most half full; `add` grows it before probing.
 * `Filler` queues keys in a small ring in front of `add`, so a key can be found only once it has
 * left the ring.
 */
#include "domain/transfer/text_index.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#include <bit>
#include <cstring>
#include <stdexcept>

namespace ravlo {

namespace {

// Seeded once per process, as Qt seeds its own hashes: a product file comes from outside, and with
// a fixed seed its keys could be chosen to share slots and make filling the index quadratic.
std::size_t processSeed()
{
    static const std::size_t seed = std::size_t(QRandomGenerator::system()->generate64()) | 1; // 0 means unseeded
    return seed;
}

std::uint32_t keyHash(QStringView key)
{
    const std::size_t h = qHash(key, processSeed());
    return std::uint32_t(h ^ (h >> 32));
}

} // namespace

void TextIndex::reserve(qsizetype keys)
{
    // Twice the keys, rounded up to a power of two: 1000 keys ask for 2000 and get 2048 slots. The
    // table never shrinks.
    const std::size_t wanted = std::bit_ceil(std::size_t(std::max<qsizetype>(keys, 4)) * 2);
    if (wanted > m_slots.size())
        grow(wanted);
    m_keys.reserve(std::size_t(keys));
}

// Gives the slot of the key, or the vacant one where it belongs. The table must not be empty, and
// the search ends only because some slot is vacant.
std::size_t TextIndex::slotOf(QStringView key, std::uint32_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        if (slot.key == 0)
            return i;
        // Comparing hashes first spares a read of the key and its text for most other keys.
        if (slot.hash != hash)
            continue;
        const Key &known = m_keys[slot.key - 1];
        if (known.length == std::size_t(key.size())
            && (key.isEmpty() || std::memcmp(textOf(known), key.utf16(), key.size() * sizeof(char16_t)) == 0))
            return i;
    }
}

const char16_t *TextIndex::textOf(const Key &key) const
{
    // With blocks of 32768 characters, offset 32773 is place 5 of block 1.
    return m_blocks[key.offset >> kBlockBits].get() + (key.offset & (kBlock - 1));
}

std::uint32_t TextIndex::store(QStringView key)
{
    const auto size = std::uint32_t(key.size());
    if (size == 0)
        return 0;
    // A key longer than a block has a block of its own.
    if (m_blocks.empty() || m_used + size > kBlock) {
        if ((m_blocks.size() + 1) << kBlockBits > UINT32_MAX)
            throw std::length_error("A text index holds up to 4 G characters");
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(std::max(size, kBlock)));
        m_used = 0;
    }
    const auto offset = std::uint32_t(((m_blocks.size() - 1) << kBlockBits) + m_used);
    std::memcpy(m_blocks.back().get() + m_used, key.utf16(), size * sizeof(char16_t));
    // A text longer than a block still takes up one block's range of offsets, as only its start is
    // addressed. Marking the block full sends the next key to a new one.
    m_used = size >= kBlock ? kBlock : m_used + size;
    return offset;
}

void TextIndex::grow(std::size_t slots)
{
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.key == 0)
            continue;
        // The stored hash is enough to place a key again; the keys are distinct, so no texts are
        // compared.
        std::size_t i = slot.hash & mask;
        while (m_slots[i].key != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

qsizetype TextIndex::add(QStringView key, qsizetype entry)
{
    return add(key, keyHash(key), entry);
}

qsizetype TextIndex::add(QStringView key, std::uint32_t hash, qsizetype entry)
{
    if (entry < 0 || entry > INT32_MAX || m_keys.size() >= INT32_MAX)
        throw std::length_error("A text index holds entries and keys up to 2^31");
    // Counts the key as new before knowing it: with 8 slots and 4 keys, the next `add` grows to 16
    // even for a repeat.
    if ((m_keys.size() + 1) * 2 > m_slots.size())
        grow(std::max<std::size_t>(m_slots.size() * 2, 8));
    Slot &slot = m_slots[slotOf(key, hash)];
    if (slot.key == 0) {
        // The slot is filled last, so it stays vacant if storing the text throws.
        m_keys.push_back({store(key), std::uint32_t(key.size()), std::int32_t(entry)});
        slot = {hash, std::uint32_t(m_keys.size())};
        return absent;
    }
    Key &known = m_keys[slot.key - 1];
    const qsizetype before = known.entry;
    // `several` is negative and so differs from any entry: once set, it stays.
    if (m_repeats == Repeats::several && known.entry != entry)
        known.entry = several;
    return before;
}

std::size_t TextIndex::probesToFindAll() const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t probes = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        // The distance from the key's home slot, wrapping at the end: of 8 slots, home 7 and place
        // 1 give 2, so 3 probes.
        if (m_slots[i].key != 0)
            probes += ((i - m_slots[i].hash) & mask) + 1;
    }
    return probes;
}

qsizetype TextIndex::find(QStringView key) const
{
    if (m_slots.empty())
        return absent;
    const Slot &slot = m_slots[slotOf(key, keyHash(key))];
    return slot.key == 0 ? absent : m_keys[slot.key - 1].entry;
}

void TextIndex::Filler::finish()
{
    for (; m_count > 0; --m_count, m_first = (m_first + 1) % kAhead) {
        const Pending &next = m_pending[m_first];
        m_index.add(next.key, next.hash, next.entry);
    }
}

void TextIndex::Filler::add(QString key, qsizetype entry)
{
    if (entry < 0 || entry > INT32_MAX)
        throw std::length_error("A text index holds entries up to 2^31");
    if (m_count == kAhead) {
        const Pending &oldest = m_pending[m_first];
        m_index.add(oldest.key, oldest.hash, oldest.entry);
        m_first = (m_first + 1) % kAhead;
        --m_count;
    }
    const std::uint32_t hash = keyHash(key);
#if defined(__GNUC__) || defined(__clang__)
    // Only a hint: if the table grows before the key is added, the fetch is wasted but the result
    // is the same.
    if (!m_index.m_slots.empty())
        __builtin_prefetch(&m_index.m_slots[hash & (m_index.m_slots.size() - 1)]);
#endif
    m_pending[(m_first + m_count) % kAhead] = {std::move(key), hash, entry};
    ++m_count;
}

} // namespace ravlo
