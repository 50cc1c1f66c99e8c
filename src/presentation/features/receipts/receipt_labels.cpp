#include "presentation/features/receipts/receipt_labels.h"

#include "l10n/tx.h"

namespace ravlo {

namespace {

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

} // namespace ravlo
