#pragma once

#include "domain/entities/settings.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <string_view>

class QLocale;

namespace ravlo {

// The plural categories of the CLDR rules, in the order the catalogue keeps its forms.
enum class PluralCategory { zero, one, two, few, many, other };

// The CLDR category of a count: English knows one and other; Arabic zero, one, two, few (3 to 10
// modulo 100), many (11 to 99 modulo 100) and other.
PluralCategory pluralCategory(AppLanguage language, std::int64_t count);

// The texts with counts or inserted values, in Arabic or English. The two instances are
// immutable and live for the whole process; plain texts are Tx pairs held by the views.
class AppLocalizations
{
public:
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // "ar" or "en".
    QString localeName() const;
    AppLanguage language() const { return m_language; }
    // True exactly for the English localisation; every other one shows Arabic texts.
    bool isEnglish() const { return m_language == AppLanguage::en; }

    QString addStarterProducts(qint64 count) const;
    QString attentionCount(qint64 count) const;
    QString attentionInvalid(qint64 count) const;
    QString attentionNotAccepted(qint64 count) const;
    QString attentionReceiptsRejected(qint64 count) const;
    QString attentionReceiptsWaiting(qint64 count) const;
    QString attentionRejected(qint64 count) const;
    QString bulkCategorySubmit(qint64 count) const;
    QString bulkCategoryTitle(qint64 count) const;
    QString bulkCodeDone(qint64 count, const QString &code) const;
    QString bulkCodeSubmit(qint64 count) const;
    QString bulkCodeTitle(qint64 count) const;
    QString bulkMovedTo(qint64 count, const QString &category) const;
    QString cancellationsRequested(qint64 count) const;
    QString cancellingDocuments(qint64 done, qint64 total) const;
    QString categoriesCreated(qint64 count) const;
    QString cloudSyncPending(qint64 count) const;
    QString codesGenerated(qint64 count) const;
    QString codesNotRequested(qint64 count) const;
    QString codesSkippedRequested(qint64 count) const;
    QString deleteCategoryWithSubsBody(qint64 count) const;
    QString deleteProductsTitle(qint64 count) const;
    QString draftsCount(qint64 count) const;
    QString fixToSubmit(qint64 count) const;
    QString importAdded(qint64 count) const;
    QString importCodesAction(qint64 count) const;
    QString importDuplicates(qint64 count) const;
    QString importInvoicesAction(qint64 count) const;
    QString importProductsAction(qint64 count) const;
    QString importReceiptsAction(qint64 count) const;
    QString importUnreadableCount(qint64 count) const;
    QString invoicesImported(qint64 count) const;
    QString itemsCount(qint64 count) const;
    QString linesSummary(qint64 count) const;
    QString newItemCodesAdded(qint64 count) const;
    QString notificationsUnread(qint64 count) const;
    QString optionalFieldsFilled(qint64 count) const;
    QString problemsCount(qint64 count) const;
    QString problemsShort(qint64 count) const;
    QString productCodesMissing(qint64 count) const;
    QString productsAdded(qint64 count) const;
    QString productsDeleted(qint64 count) const;
    QString productsHiddenFromTill(qint64 count) const;
    QString productsSelected(qint64 count) const;
    QString productsShownOnTill(qint64 count) const;
    QString productsUpdated(qint64 count) const;
    QString productsWithoutCode(qint64 count) const;
    QString receiptsDueSoon(qint64 count) const;
    QString receiptsIssued(qint64 count) const;
    QString receiptsOverdue(qint64 count) const;
    QString receiptsWaiting(qint64 count) const;
    QString rejectingDocuments(qint64 done, qint64 total) const;
    QString rejectionsSent(qint64 count) const;
    QString requestCodesAction(qint64 count) const;
    QString selectionPhoneSummary(qint64 count, qint64 total) const;
    QString selectShownProducts(qint64 count) const;
    QString sheetApply(qint64 count) const;
    QString sheetSelected(qint64 count) const;
    QString stageFieldsShort(qint64 count) const;
    QString stageFieldsToFix(qint64 count) const;
    QString unitsCount(qint64 count) const;
    QString variantsCount(qint64 count) const;
    QString waitingToSend(qint64 count) const;
protected:
    explicit AppLocalizations(AppLanguage language) : m_language(language) {}
    ~AppLocalizations() = default;

private:
    enum class MessageId : int;
    struct Hole
    {
        std::u16string_view name;
        QString value;
    };
    QString render(MessageId id, std::int64_t count, std::initializer_list<Hole> holes) const;

    AppLanguage m_language;
};

class AppLocalizationsAr final : public AppLocalizations
{
public:
    static const AppLocalizationsAr &instance();

private:
    AppLocalizationsAr() : AppLocalizations(AppLanguage::ar) {}
};

class AppLocalizationsEn final : public AppLocalizations
{
public:
    static const AppLocalizationsEn &instance();

private:
    AppLocalizationsEn() : AppLocalizations(AppLanguage::en) {}
};

// The language code of a locale name ("ar_EG", "en-US", "ar@numbers=latn"), lower-cased, with
// the deprecated codes mapped to their current ones ("iw" → "he").
QString languageCodeOf(QStringView localeName);

// The localisation of a locale: only its language code counts. Throws ArgumentError naming the
// locale for any language other than Arabic and English.
const AppLocalizations &lookupAppLocalizations(QStringView localeName);
const AppLocalizations &lookupAppLocalizations(const QLocale &locale);
// The localisation of a settings language.
const AppLocalizations &appLocalizations(AppLanguage language);

} // namespace ravlo
