#pragma once

#include "data/local/database/sql_session.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ravlo {

// The list one watch listed last, in the list's order (Key's), and where each row stands in it, so
// that a run after this connection's own writes reads only the rows they changed. Touched only by
// that watch's runs, which the database worker makes one after the other.
template<typename Key, typename Item>
class KeptList
{
public:
    struct Entry
    {
        std::int64_t rowId = 0;
        Key key;
        Item item;
    };
    // Nothing for a row that does not belong in the list (another environment, unreadable).
    using Reader = std::function<std::optional<Entry>(const SqlRow &)>;

    // `whole` lists the list's rows with `args`; `oneRow` reads one row of `table` by its rowid.
    KeptList(QString table, QString whole, SqlArgs args, QString oneRow, Reader read)
        : m_table(std::move(table)), m_whole(std::move(whole)), m_args(std::move(args)), m_oneRow(std::move(oneRow)),
          m_read(std::move(read))
    {
    }

    QList<Item> refresh(SqlSession &session)
    {
        const bool trusted = std::exchange(m_complete, false);
        // data_version moves when another connection commits, whose changes no list of changed
        // rows holds.
        const std::optional<std::int64_t> version = session.selectInteger(QStringLiteral("PRAGMA data_version"));
        const QSet<std::int64_t> *changed = trusted && version == m_dataVersion ? session.changedRows(m_table) : nullptr;
        m_dataVersion = version;
        if (!changed) {
            m_ordered.clear();
            m_byRowId.clear();
            session.forEachRow(m_whole, m_args, [&](const SqlRow &row) { add(row); });
        } else {
            for (const std::int64_t rowId : *changed) {
                remove(rowId);
                session.forEachRow(m_oneRow, {rowId}, [&](const SqlRow &row) { add(row); });
            }
        }
        QList<Item> items;
        items.reserve(qsizetype(m_ordered.size()));
        for (const auto &entry : m_ordered)
            items.append(entry.second);
        m_complete = true;
        return items;
    }

private:
    void add(const SqlRow &row)
    {
        std::optional<Entry> entry = m_read(row);
        if (!entry)
            return;
        m_byRowId[entry->rowId] = entry->key;
        m_ordered.insert_or_assign(std::move(entry->key), std::move(entry->item));
    }
    void remove(std::int64_t rowId)
    {
        const auto found = m_byRowId.find(rowId);
        if (found == m_byRowId.end())
            return;
        m_ordered.erase(found->second);
        m_byRowId.erase(found);
    }

    QString m_table;
    QString m_whole;
    SqlArgs m_args;
    QString m_oneRow;
    Reader m_read;
    std::map<Key, Item> m_ordered;
    std::unordered_map<std::int64_t, Key> m_byRowId;
    bool m_complete = false;
    std::optional<std::int64_t> m_dataVersion;
};

} // namespace ravlo
