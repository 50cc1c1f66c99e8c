/*
 * Loads and saves preferences as text in the database's key-value store. Structured settings
 * travel as JSON objects and are read back through decodedOr, which turns missing or undecodable
 * text into a default; the editor mode and signing method are stored as plain names. Issuer
 * profiles and editor modes have one key per environment or editor, built by the same helper for
 * loading and saving. Each operation awaits the store once and afterwards uses only its own
 * locals.
 */
#include "data/repositories/settings_repository_impl.h"

#include "core/json/strict_json.h"
#include "data/local/database/app_database.h"
#include "data/local/json_text.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Changing the text of a key leaves the value under the old key unread, so the default is loaded
// instead.
const QString kAppSettingsKey = u"app_settings"_s;
const QString kSigningSettingsKey = u"signing_settings"_s;
const QString kSigningMethodKey = u"signing_method"_s;

// The value built by fromJson from the stored JSON object, or the fallback when nothing is stored
// or the text cannot be decoded into one.
template<typename T, typename FromJson>
T decodedOr(const std::optional<QString> &text, FromJson fromJson, const T &fallback)
{
    if (!text)
        return fallback;
    try {
        // The parser gets raw pointers into these bytes, so they need a named variable that lives
        // through the call.
        const QByteArray bytes = text->toUtf8();
        const OrderedJson json = OrderedJson::parse(bytes.constData(), bytes.constData() + bytes.size());
        // Valid JSON of another kind, such as [1], ends here before fromJson sees it.
        if (!json.is_object())
            return fallback;
        // Called inside the try, so an object that fromJson rejects by throwing also gives the
        // fallback.
        return fromJson(json);
    } catch (const std::exception &) {
        return fallback;
    }
}

} // namespace

SettingsRepositoryImpl::SettingsRepositoryImpl(AppDatabase &db) : m_db(db)
{
}

QString SettingsRepositoryImpl::profileKey(const QString &environmentKey)
{
    return u"issuer_profile:"_s + environmentKey;
}

QString SettingsRepositoryImpl::editorModeKey(const QString &editor)
{
    return u"editor_mode:"_s + editor;
}

QCoro::Task<AppSettings> SettingsRepositoryImpl::loadSettings()
{
    const std::optional<QString> text = co_await m_db.readValue(kAppSettingsKey);
    co_return decodedOr(text, &AppSettings::fromJson, AppSettings::defaults());
}

QCoro::Task<> SettingsRepositoryImpl::saveSettings(AppSettings settings)
{
    co_await m_db.writeValue(kAppSettingsKey, jsonText(settings.toJson()));
}

QCoro::Task<IssuerProfile> SettingsRepositoryImpl::loadIssuerProfile(QString environmentKey)
{
    const std::optional<QString> text = co_await m_db.readValue(profileKey(environmentKey));
    co_return decodedOr(text, &IssuerProfile::fromJson, IssuerProfile());
}

QCoro::Task<> SettingsRepositoryImpl::saveIssuerProfile(QString environmentKey, IssuerProfile profile)
{
    co_await m_db.writeValue(profileKey(environmentKey), jsonText(profile.toJson()));
}

QCoro::Task<EditorMode> SettingsRepositoryImpl::loadEditorMode(QString editor)
{
    const std::optional<QString> name = co_await m_db.readValue(editorModeKey(editor));
    // Nothing stored and a name that matches no mode both give simple.
    co_return name ? enumByName<EditorMode>(*name).value_or(EditorMode::simple) : EditorMode::simple;
}

QCoro::Task<> SettingsRepositoryImpl::saveEditorMode(QString editor, EditorMode mode)
{
    co_await m_db.writeValue(editorModeKey(editor), valueName(mode));
}

QCoro::Task<SigningMethod> SettingsRepositoryImpl::loadSigningMethod()
{
    const std::optional<QString> name = co_await m_db.readValue(kSigningMethodKey);
    // The optional is handed over whole, so signingMethodFromStored also decides what a missing
    // value means.
    co_return signingMethodFromStored(name);
}

QCoro::Task<> SettingsRepositoryImpl::saveSigningMethod(SigningMethod method)
{
    co_await m_db.writeValue(kSigningMethodKey, valueName(method));
}

QCoro::Task<SigningSettings> SettingsRepositoryImpl::loadSigningSettings()
{
    const std::optional<QString> text = co_await m_db.readValue(kSigningSettingsKey);
    co_return decodedOr(text, &SigningSettings::fromJson, SigningSettings::defaults());
}

QCoro::Task<> SettingsRepositoryImpl::saveSigningSettings(SigningSettings settings)
{
    co_await m_db.writeValue(kSigningSettingsKey, jsonText(settings.toJson()));
}

} // namespace ravlo
