/*
 * Describes the sections of the settings screen: their route names, their texts in both languages,
 * their grouping and which of them can be shown or opened. One table holds a row per section; the
 * lookups by section index it directly, while all() and tryParse() walk through it. A route's text
 * passes through chosen(), which parses it and then checks it against visible(), so a hidden
 * section can't be opened by its name. Nothing here changes after start, so the results depend on
 * the arguments alone.
 */
#include "presentation/features/settings/settings_section.h"

#include "l10n/tx.h"

namespace ravlo {

namespace {

// One section's row: name is the untranslated key used in routes, title and subtitle are what the
// user reads.
struct Texts
{
    SettingsSection section;
    const char16_t *name;
    Tx title;
    Tx subtitle;
};

// Rows must stay in the order of the SettingsSection enum, because textsOf() uses the enum's value
// as the index. The same order is what all() and visible() return.
constexpr Texts texts[] = {
    {SettingsSection::language, u"language", {u"Language", u"اللغة"}, {u"Arabic or English", u"العربية أو الإنجليزية"}},
    {SettingsSection::connection, u"connection", {u"Connection", u"الاتصال"},
     {u"Environment and ERP credentials", u"البيئة وبيانات نظام ERP"}},
    {SettingsSection::issuer, u"issuer", {u"Issuer profile", u"ملف المُصدِر"},
     {u"RIN, company name and branches", u"رقم التسجيل واسم الشركة والفروع"}},
    {SettingsSection::signing, u"signing", {u"Digital signature (eSeal)", u"التوقيع الإلكتروني (الختم الإلكتروني)"},
     {u"USB token, certificate and PIN for version 1.0 documents", u"التوكن USB والشهادة ورقم PIN لمستندات الإصدار 1.0"}},
    {SettingsSection::pos, u"pos", {u"Points of sale", u"نقاط البيع"},
     {u"POS devices, their ETA credentials and receipt numbering", u"أجهزة نقاط البيع وبيانات دخولها وترقيم الإيصالات"}},
    {SettingsSection::products, u"products", {u"Products & categories", u"المنتجات والفئات"},
     {u"What the till's tiles show: your item codes with a name, a price and a category",
      u"ما تعرضه شاشة البيع: أكواد أصنافك بأسمائها وأسعارها وفئاتها"}},
    {SettingsSection::codes, u"codes", {u"Item codes", u"أكواد الأصناف"},
     {u"Your EGS codes and code requests", u"أكواد EGS الخاصة بك وطلبات الأكواد"}},
    {SettingsSection::receivers, u"receivers", {u"Receivers", u"المُستلِمون"},
     {u"Saved customers to pick in invoices and receipts", u"عملاء محفوظون لاختيارهم في الفواتير والإيصالات"}},
    {SettingsSection::defaults, u"defaults", {u"Invoice defaults", u"الإعدادات الافتراضية للفواتير"},
     {u"Version, taxes, units and thresholds", u"الإصدار والضرائب والوحدات والحدود"}},
    {SettingsSection::transfer, u"transfer", {u"Import and export", u"الاستيراد والتصدير"},
     {u"CSV files for invoices, receipts and item codes", u"ملفات CSV للفواتير والإيصالات وأكواد الأصناف"}},
    {SettingsSection::appearance, u"appearance", {u"Appearance", u"المظهر"},
     {u"Light, dark or system theme", u"فاتح أو داكن أو حسب النظام"}},
    {SettingsSection::backup, u"backup", {u"Backup and restore", u"النسخ الاحتياطي والاستعادة"},
     {u"Everything on this device, in one file", u"كل ما على هذا الجهاز في ملف واحد"}},
    {SettingsSection::diagnostics, u"diagnostics", {u"Diagnostics", u"التشخيص"},
     {u"Log and cached data", u"السجل والبيانات المحفوظة"}},
};

// Direct indexing without a search: codes has the value 6 and so reads the seventh row. A new enum
// member needs its row at the same place, or later sections would get their neighbour's texts.
const Texts &textsOf(SettingsSection section) { return texts[static_cast<int>(section)]; }

constexpr Tx kBusiness{u"Business", u"النشاط"};
constexpr Tx kEta{u"ETA", u"مصلحة الضرائب"};
constexpr Tx kDocuments{u"Documents", u"المستندات"};
constexpr Tx kApp{u"App", u"التطبيق"};

} // namespace

namespace SettingsSections {

// Built from the table on the first call and kept, so callers may hold the reference.
const QList<SettingsSection> &all()
{
    static const QList<SettingsSection> sections = [] {
        QList<SettingsSection> list;
        for (const Texts &t : texts)
            list.append(t.section);
        return list;
    }();
    return sections;
}

// The comparison is case-sensitive: "pos" gives the section, "Pos" gives none.
std::optional<SettingsSection> tryParse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (const Texts &t : texts) {
        if (*text == QString::fromUtf16(t.name))
            return t.section;
    }
    return std::nullopt;
}

QString name(SettingsSection section) { return QString::fromUtf16(textsOf(section).name); }

QString title(SettingsSection section, const AppLocalizations &l10n) { return textsOf(section).title.text(l10n); }

QString subtitle(SettingsSection section, const AppLocalizations &l10n) { return textsOf(section).subtitle.text(l10n); }

// Each section stands in exactly one group, and a new one has to be added here by hand. The list
// is not filtered: item codes are included whatever the ERP state, so visible() has to be applied
// separately.
QList<Group> groups(const AppLocalizations &l10n)
{
    using S = SettingsSection;
    return {{kBusiness.text(l10n), {S::issuer, S::pos, S::products, S::receivers, S::codes}},
            {kEta.text(l10n), {S::connection, S::signing}},
            {kDocuments.text(l10n), {S::defaults, S::transfer}},
            {kApp.text(l10n), {S::language, S::appearance, S::backup, S::diagnostics}}};
}

QList<SettingsSection> visible(bool erpConnected)
{
    QList<SettingsSection> shown;
    for (SettingsSection s : all()) {
        if (s != SettingsSection::codes || erpConnected)
            shown.append(s);
    }
    return shown;
}

// Missing, unknown and hidden sections give the same result, none. "codes" without an ERP
// connection is parsed but then rejected, while "pos" is accepted either way.
std::optional<SettingsSection> chosen(const std::optional<QString> &query, bool erpConnected)
{
    const std::optional<SettingsSection> parsed = tryParse(query);
    if (!parsed || !visible(erpConnected).contains(*parsed))
        return std::nullopt;
    return parsed;
}

bool refreshesWithSync(SettingsSection section)
{
    return section == SettingsSection::receivers || section == SettingsSection::products ||
           section == SettingsSection::defaults;
}

} // namespace SettingsSections

} // namespace ravlo
