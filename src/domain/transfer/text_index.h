#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ravlo {

// Texts to the place of the one entry that bears each, or `several` when more than one does.
// Built for catalogues of a hundred thousand products: the texts lie end to end in large blocks
// and the slots in one array, so adding a key allocates nothing of its own. A map of strings kept
// a heap block per key, and at that size each insert and each free missed the cache several times.
class TextIndex
{
public:
    static constexpr qsizetype absent = -2;
    static constexpr qsizetype several = -1;

    enum class Repeats {
        first,   // a key added again keeps the entry that came first
        several, // a key added again by another entry is borne by several
    };

    explicit TextIndex(Repeats repeats = Repeats::several) : m_repeats(repeats) {}

    void reserve(qsizetype keys);
    // `entry` is at least 0. Answers what the key was borne by before: `absent` when it is new.
    qsizetype add(QStringView key, qsizetype entry);
    // The entry that bears `key`, `several`, or `absent`.
    qsizetype find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != absent; }
    qsizetype size() const { return qsizetype(m_keys.size()); }
    // The slots that finding each key once looks at: how well the hash spreads the keys.
    std::size_t probesToFindAll() const;

    // Adds keys a few behind: each key's slot is fetched while the next keys are made, which
    // hides most cache misses of filling a large index. `finish` adds what is pending; keys
    // still pending when a filler goes are dropped (left by an error).
    class Filler
    {
    public:
        explicit Filler(TextIndex &index) : m_index(index) {}
        Filler(const Filler &) = delete;
        Filler &operator=(const Filler &) = delete;

        void add(QString key, qsizetype entry);
        void finish();

    private:
        struct Pending
        {
            QString key;
            std::uint32_t hash = 0;
            qsizetype entry = 0;
        };
        static constexpr std::size_t kAhead = 8;

        TextIndex &m_index;
        std::array<Pending, kAhead> m_pending;
        std::size_t m_first = 0;
        std::size_t m_count = 0;
    };

private:
    // A slot holds the key's hash and its place among the keys; 0 is a vacant slot. Slots are
    // small so that a large index's probes miss the cache less; the keys themselves are appended
    // in the order they came, which writes memory in order.
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t key = 0; // 1 + the key's place
    };
    struct Key
    {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        std::int32_t entry = 0;
    };
    static constexpr int kBlockBits = 15;
    static constexpr std::uint32_t kBlock = 1u << kBlockBits; // characters

    qsizetype add(QStringView key, std::uint32_t hash, qsizetype entry);
    std::size_t slotOf(QStringView key, std::uint32_t hash) const;
    const char16_t *textOf(const Key &key) const;
    void grow(std::size_t slots);
    std::uint32_t store(QStringView key);

    std::vector<Slot> m_slots; // a power of two, at most half full
    std::vector<Key> m_keys;
    // Texts in blocks that never move: one buffer growing by doubling held both its copies at
    // once, which raised a large read's peak. A key's offset is its block and its place there.
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    std::uint32_t m_used = 0; // in the last block
    Repeats m_repeats;
};

} // namespace ravlo
