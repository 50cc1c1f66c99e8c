#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ravlo {

// A growing buffer of code units (a QByteArray of char or a QString of char16_t) written through a
// raw pointer: each piece claims room for its worst case once and then writes without further
// checks. The JSON writers build their output in one.
template<typename Buffer, typename Unit>
class OutputBuffer
{
public:
    explicit OutputBuffer(qsizetype initial)
    {
        m_buffer.resize(initial);
        m_at = data();
        m_end = m_at + initial;
    }

    // At least n units of room at the returned position; commit the position after the last
    // unit written.
    Unit *claim(qsizetype n)
    {
        if (m_end - m_at < n)
            grow(n);
        return m_at;
    }
    void commit(Unit *at) { m_at = at; }

    void put(Unit c) { *claim(1) = c, ++m_at; }
    void put(const Unit *units, qsizetype n)
    {
        Unit *at = claim(n);
        std::memcpy(at, units, static_cast<std::size_t>(n) * sizeof(Unit));
        m_at = at + n;
    }

    Buffer take()
    {
        m_buffer.resize(m_at - data());
        return std::move(m_buffer);
    }

private:
    Unit *data() { return reinterpret_cast<Unit *>(m_buffer.data()); }
    void grow(qsizetype n)
    {
        const qsizetype used = m_at - data();
        const qsizetype size = std::max(m_buffer.size() * 2, used + n);
        m_buffer.resize(size);
        m_at = data() + used;
        m_end = data() + size;
    }

    Buffer m_buffer;
    Unit *m_at = nullptr;
    Unit *m_end = nullptr;
};

} // namespace ravlo
