/*
 * Stores a locale name as a dynamic property on a root object and finds it again by walking from a
 * view up through its parents.
 */
#include "l10n/l10n_context.h"

#include <QObject>
#include <QVariant>

#include <stdexcept>

namespace ravlo {

namespace {
constexpr char kProperty[] = "ravloLocaleName";
}

void L10nContext::install(QObject &root, const AppLocalizations &l10n)
{
    root.setProperty(kProperty, l10n.localeName());
}

const AppLocalizations &L10nContext::l10n(const QObject *view)
{
    for (const QObject *o = view; o; o = o->parent()) {
        // An unset property gives an invalid QVariant, so the walk goes on to the parent.
        const QVariant name = o->property(kProperty);
        if (name.isValid())
            return lookupAppLocalizations(name.toString());
    }
    throw std::logic_error("No localisation is installed above this view");
}

QString L10nContext::languageCode(const QObject *view)
{
    return l10n(view).localeName();
}

} // namespace ravlo
