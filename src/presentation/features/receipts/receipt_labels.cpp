/*
 * Turns receipt and package enum values, and raw authority codes, into English or Arabic words.
 * The tables are indexed by the numeric value of their enum, so the order of the rows has to
 * follow the order of the enum. The label() overloads pick a row, or compose a phrase for a
 * receipt type, and leave the choice of language to Tx::text(). The two functions that take a code
 * parse it and pass the result to the matching overload.
 */
#include "presentation/features/receipts/receipt_labels.h"

#include "l10n/tx.h"

namespace ravlo {

namespace {

// Row n holds the words of the method whose value is n, counted from 0: value 2 reads "Cash with
// contractor". A new method needs its row at the same position.
constexpr Tx paymentMethods[] = {
    {u"Cash", u"نقدًا"},
    {u"Card", u"بطاقة"},
    {u"Cash with contractor", u"نقدًا مع متعاقد"},
    {u"Card with contractor", u"بطاقة مع متعاقد"},
    {u"Vouchers", u"قسائم"},
    {u"Promotion", u"عرض ترويجي"},
    {u"Gift card", u"بطاقة هدية"},
    {u"Points", u"نقاط"},
    {u"Other", u"أخرى"},
};
// Ties the number of rows to the enum's list of names, so a value added there without a row here
// stops the build instead of letting label() read past the end. It does not notice two rows in
// swapped order.
static_assert(std::size(paymentMethods) == EnumNames<PaymentMethod>::values.size());

constexpr Tx deliveryModes[] = {
    {u"Collected from the store", u"استلام من المتجر"},
    {u"Delivered by a third party", u"توصيل بواسطة طرف آخر"},
    {u"Delivered by us", u"توصيل بواسطة الشركة"},
};
static_assert(std::size(deliveryModes) == EnumNames<DeliveryMode>::values.size());

constexpr Tx returnReasons[] = {
    {u"Sold outside Egypt", u"تم البيع خارج مصر"},
    {u"Sold before e-receipts", u"تم البيع قبل تطبيق الإيصال الإلكتروني"},
};
static_assert(std::size(returnReasons) == EnumNames<ReturnReason>::values.size());

constexpr Tx localStatuses[] = {
    {u"Not sent yet", u"لم يُرسل بعد"},
    {u"Sending…", u"جارٍ الإرسال…"},
    {u"Awaiting validation", u"بانتظار التحقق"},
    {u"Valid", u"صالح"},
    {u"Invalid", u"غير صالح"},
    {u"Cancelled", u"ملغي"},
    {u"Outcome unknown", u"النتيجة غير معروفة"},
};
static_assert(std::size(localStatuses) == EnumNames<LocalReceiptStatus>::values.size());

// "Unknown" is a row like the others, reached through its own enum value; label() indexes with the
// value as it is, so a new status needs its row here too.
constexpr Tx etaStatuses[] = {
    {u"Awaiting validation", u"بانتظار التحقق"},
    {u"Valid", u"صالح"},
    {u"Invalid", u"غير صالح"},
    {u"Cancelled", u"ملغي"},
    {u"Unknown", u"غير معروف"},
};

constexpr Tx industries[] = {
    {u"General", u"عام"},
    {u"Coffee shops & restaurants", u"المقاهي والمطاعم"},
    {u"General services", u"الخدمات العامة"},
    {u"Retail", u"التجزئة"},
    {u"Transportation", u"النقل"},
    {u"Banking", u"البنوك"},
    {u"Education", u"التعليم"},
    {u"Entertainment", u"الترفيه"},
    {u"Professional services", u"المهن الحرة"},
    {u"Shipping", u"الشحن"},
    {u"Utilities", u"المرافق"},
};
static_assert(std::size(industries) == EnumNames<ReceiptIndustry>::values.size());

constexpr Tx packageStatuses[] = {
    {u"Preparing", u"قيد التجهيز"}, {u"Ready", u"جاهز"}, {u"Failed", u"فشل"},
    {u"Deleted", u"محذوف"},         {u"Unknown", u"غير معروف"},
};
constexpr Tx packageTypes[] = {{u"Full receipts", u"إيصالات كاملة"}, {u"Summary", u"ملخص"}};
constexpr Tx packageParties[] = {{u"Issued by us", u"الصادرة منا"}, {u"Received", u"الواردة إلينا"}, {u"Both", u"الكل"}};

// Single words instead of a table, because the receipt type's label() picks them by isReturn() and
// withoutReference() and not by the enum's value.
constexpr Tx saleWord{u"Sale", u"بيع"};
constexpr Tx returnWord{u"Return", u"مرتجع"};
constexpr Tx returnWithoutReferenceWord{u"Return without reference", u"مرتجع بدون مرجع"};

} // namespace

QString label(PaymentMethod method, const AppLocalizations &l10n)
{
    return paymentMethods[static_cast<int>(method)].text(l10n);
}

QString label(DeliveryMode mode, const AppLocalizations &l10n)
{
    return deliveryModes[static_cast<int>(mode)].text(l10n);
}

QString label(ReturnReason reason, const AppLocalizations &l10n)
{
    return returnReasons[static_cast<int>(reason)].text(l10n);
}

QString label(LocalReceiptStatus status, const AppLocalizations &l10n)
{
    return localStatuses[static_cast<int>(status)].text(l10n);
}

QString label(EtaReceiptStatus status, const AppLocalizations &l10n)
{
    return etaStatuses[static_cast<int>(status)].text(l10n);
}

QString label(ReceiptIndustry industry, const AppLocalizations &l10n)
{
    return industries[static_cast<int>(industry)].text(l10n);
}

QString label(ReceiptType type, const AppLocalizations &l10n)
{
    // Asked first: this return is shown alone, so its industry must not be appended further down.
    if (withoutReference(type))
        return returnWithoutReferenceWord.text(l10n);
    const QString word = (isReturn(type) ? returnWord : saleWord).text(l10n);
    const ReceiptIndustry of = industry(type);
    if (of == ReceiptIndustry::general)
        return word;
    // A return in the retail industry reads "Return · Retail"; the separator is a middle dot with
    // a space on both sides.
    return word + QStringLiteral(" \u00B7 ") + label(of, l10n);
}

QString label(PackageStatus status, const AppLocalizations &l10n)
{
    return packageStatuses[static_cast<int>(status)].text(l10n);
}

QString label(PackageType type, const AppLocalizations &l10n)
{
    return packageTypes[static_cast<int>(type)].text(l10n);
}

QString label(PackageParty party, const AppLocalizations &l10n)
{
    return packageParties[static_cast<int>(party)].text(l10n);
}

QString label(PackageFormat format, const AppLocalizations &)
{
    return format == PackageFormat::json ? QStringLiteral("JSON") : QStringLiteral("CSV");
}

QString paymentMethodLabel(const AppLocalizations &l10n, const QString &code)
{
    // An unparsed code comes back unchanged, so a receipt with an unfamiliar code still shows
    // something.
    const auto method = tryParsePaymentMethod(code);
    return method ? label(*method, l10n) : code;
}

QString receiptTypeLabel(const AppLocalizations &l10n, const QString &code)
{
    const auto type = tryParseReceiptType(code);
    return type ? label(*type, l10n) : code;
}

} // namespace ravlo
