#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

class AppLocalizations;

// The sections of the settings screen, in their order; the member name is the route's "section".
enum class SettingsSection {
    language, connection, issuer, signing, pos, products, codes, receivers, defaults, transfer, appearance, backup,
    diagnostics,
};

namespace SettingsSections {

const QList<SettingsSection> &all();
// The member whose name is exactly the text; none otherwise.
std::optional<SettingsSection> tryParse(const std::optional<QString> &text);
QString name(SettingsSection section);
QString title(SettingsSection section, const AppLocalizations &l10n);
QString subtitle(SettingsSection section, const AppLocalizations &l10n);

// The list's groups, in their order, each with its sections in its own order.
struct Group
{
    QString heading;
    QList<SettingsSection> sections;
};
QList<Group> groups(const AppLocalizations &l10n);

// The sections shown: all, but item codes only with complete ERP credentials.
QList<SettingsSection> visible(bool erpConnected);
// The section the route opens: a visible one it names, else none.
std::optional<SettingsSection> chosen(const std::optional<QString> &query, bool erpConnected);
// Whose header offers a sync pass while cloud sync is on.
bool refreshesWithSync(SettingsSection section);

} // namespace SettingsSections

} // namespace ravlo
