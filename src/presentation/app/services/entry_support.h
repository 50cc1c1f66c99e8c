#pragma once

#include "data/local/database/app_database.h"
#include "domain/entities/settings.h"
#include "presentation/app/container/kinds.h"

#include <memory>

namespace ravlo {

// A repository over the database keeps it alive, so an operation still running on the repository
// after its entry was rebuilt finds the database in place.
template<typename Impl>
std::shared_ptr<Impl> over(std::shared_ptr<AppDatabase> db, Impl *repository)
{
    return std::shared_ptr<Impl>(repository, [db](Impl *p) { delete p; });
}

// A list's stream keeps its repository until the stream is closed.
template<typename T, typename R>
WatchStream<T> holding(BuildScope<AsyncValue<T>> &scope, std::shared_ptr<R> repository, WatchStream<T> stream)
{
    scope.onDispose([repository] {});
    return stream;
}

// The current list of a stream entry: its latest data, or an empty list before the first.
template<typename T>
QList<T> listOf(const AsyncValue<QList<T>> &state)
{
    return state.value.value_or(QList<T>());
}

// The language's code, as an Accept-Language header takes it.
inline QString languageCode(AppLanguage language)
{
    return language == AppLanguage::en ? QStringLiteral("en") : QStringLiteral("ar");
}

} // namespace ravlo
