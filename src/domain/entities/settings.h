#pragma once

#include "core/utils/decimal.h"
#include "core/utils/enum_names.h"
#include "domain/entities/invoice_draft.h"
#include "domain/entities/signing_certificate_style.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

// The user's preferences and the issuer's identity, stored as JSON texts in the key-value table.
// Every field has a default, so an empty object reads as the default value. The key names and
// their order are a stored format. Reads are strict and throw JsonFormatError naming the field;
// the settings repository then falls back to the defaults.

namespace ravlo {

enum class AppLanguage { ar, en };
enum class AppThemeMode { system, light, dark };
// The layout of an editor.
enum class EditorMode { simple, professional };

template<>
struct EnumNames<AppLanguage>
{
    static constexpr std::u16string_view typeName = u"AppLanguage";
    static constexpr std::array<std::u16string_view, 2> values = {u"ar", u"en"};
};
template<>
struct EnumNames<AppThemeMode>
{
    static constexpr std::u16string_view typeName = u"AppThemeMode";
    static constexpr std::array<std::u16string_view, 3> values = {u"system", u"light", u"dark"};
};
template<>
struct EnumNames<EditorMode>
{
    static constexpr std::u16string_view typeName = u"EditorMode";
    static constexpr std::array<std::u16string_view, 2> values = {u"simple", u"professional"};
};

struct AppSettings
{
    AppLanguage language = AppLanguage::ar;
    AppThemeMode themeMode = AppThemeMode::system;
    QString defaultDocumentVersion = QStringLiteral("0.9");
    // Document total at and above which a person receiver's details are required; absent: 25000.
    std::optional<Decimal> receiverIdThreshold;
    QString defaultTaxType = QStringLiteral("T1");
    QString defaultTaxSubtype = QStringLiteral("V009");
    // Absent: 14.
    std::optional<Decimal> defaultTaxRate;
    QString defaultUnitType = QStringLiteral("EA");
    QString internalIdPrefix = QStringLiteral("INV-");
    QString defaultParentCode;
    // Kept as stored; the notification poller clamps it.
    std::int64_t notificationPollMinutes = 5;

    // The settings of a new installation, shared by every reader that finds none stored.
    static const AppSettings &defaults();

    Decimal effectiveTaxRate() const;
    Decimal effectiveReceiverIdThreshold() const;

    static AppSettings fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

struct IssuerBranch
{
    QString branchId;
    QString label;
    AddressDraft address;

    static IssuerBranch fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const IssuerBranch &, const IssuerBranch &) = default;
};

// The issuer of the documents of one environment.
struct IssuerProfile
{
    QString rin;
    QString name;
    QList<IssuerBranch> branches;
    QStringList activityCodes;
    std::optional<QString> defaultBranchId;
    std::optional<QString> defaultActivityCode;

    // A RIN and a name (not blank) and at least one branch.
    bool isComplete() const;
    // The branch named by defaultBranchId, else the first branch; absent without branches.
    std::optional<IssuerBranch> defaultBranch() const;

    static IssuerProfile fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const IssuerProfile &, const IssuerProfile &) = default;
};

// The options of signing with an eSeal token on this computer.
struct SigningSettings
{
    QString libraryPath; // blank: look for the library of a known token
    std::optional<std::int64_t> slotId;
    std::optional<QString> tokenLabel;
    std::optional<QString> tokenSerial;
    std::optional<QString> certificateSerial;
    bool rememberPin = false;
    bool includeCaChain = true;
    SigningCertificateStyle certificateAttribute = SigningCertificateStyle::etaSdk;

    static const SigningSettings &defaults();

    // True when libraryPath is not blank.
    bool hasExplicitLibrary() const;

    // An unknown certificateAttribute name reads as etaSdk, so that a style this version does
    // not know never costs the user the rest of the token set-up; a value of the wrong JSON type
    // still fails.
    static SigningSettings fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const SigningSettings &, const SigningSettings &) = default;
};

} // namespace ravlo

#define RAVLO_DECLARE_SETTINGS_HASH(Type)                                                                         \
    template<>                                                                                                    \
    struct std::hash<ravlo::Type>                                                                                 \
    {                                                                                                             \
        std::size_t operator()(const ravlo::Type &value) const noexcept;                                          \
    };

RAVLO_DECLARE_SETTINGS_HASH(AppSettings)
RAVLO_DECLARE_SETTINGS_HASH(IssuerBranch)
RAVLO_DECLARE_SETTINGS_HASH(IssuerProfile)
RAVLO_DECLARE_SETTINGS_HASH(SigningSettings)

#undef RAVLO_DECLARE_SETTINGS_HASH
