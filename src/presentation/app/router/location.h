#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace ravlo {

// A location of the router: a path and its query parameters, each key and value encoded as a
// query component in the text form, so no value can add or override a parameter.
struct Location
{
    QString path;
    QList<QPair<QString, QString>> query;

    // The value of the first parameter of that name, or none.
    std::optional<QString> value(const QString &key) const;
    bool has(const QString &key) const { return value(key).has_value(); }

    Location &with(QString key, QString value)
    {
        query.append({std::move(key), std::move(value)});
        return *this;
    }

    QString toString() const;
    // Any fragment is dropped; "+" reads as a space, as in a form-encoded query.
    static Location parse(const QString &text);

    friend bool operator==(const Location &, const Location &) = default;
};

} // namespace ravlo
