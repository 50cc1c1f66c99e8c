/*
 * Holds bilingual text pairs, English first and Arabic second, as inline constants, so that the
 * views including the header share one definition and a wording changes in one place. A view calls
 * text(l10n) on a constant when it needs the string, as the documents screen does for Print and
 * Refresh. The result is fixed in the language of that moment, so a view has to ask again after a
 * language change.
 */
#pragma once

#include "l10n/tx.h"

// Texts that the documents list, its rows, filters, actions and detail show alike.
namespace ravlo::document_texts {

inline constexpr Tx kSavePdf{u"Save PDF", u"حفظ ملف PDF"};
inline constexpr Tx kRefresh{u"Refresh", u"تحديث"};
inline constexpr Tx kPrint{u"Print", u"طباعة"};
inline constexpr Tx kCancelDocument{u"Cancel document", u"إلغاء المستند"};
inline constexpr Tx kRejectDocument{u"Reject document", u"رفض المستند"};
inline constexpr Tx kSent{u"Sent", u"صادر"};
inline constexpr Tx kReceived{u"Received", u"وارد"};
inline constexpr Tx kClearFilters{u"Clear filters", u"مسح التصفية"};
inline constexpr Tx kClose{u"Close", u"إغلاق"};
inline constexpr Tx kDirection{u"Direction", u"الاتجاه"};
inline constexpr Tx kReceiverMayDecline{u"The receiver can decline the cancellation within ETA's allowed period.", u"يمكن للمُستلِم رفض الإلغاء خلال المدة التي تسمح بها مصلحة الضرائب."};
inline constexpr Tx kIssuerMayDecline{u"The issuer can decline the rejection within ETA's allowed period.", u"يمكن للمُصدِر رفض طلب الرفض خلال المدة التي تسمح بها مصلحة الضرائب."};
inline constexpr Tx kWrongBuyer{u"Wrong buyer details", u"بيانات المشتري غير صحيحة"};
inline constexpr Tx kWrongInvoice{u"Wrong invoice details", u"بيانات الفاتورة غير صحيحة"};
inline constexpr Tx kIssueCreditNote{u"Issue credit note", u"إصدار إشعار دائن"};
inline constexpr Tx kCopyPublicLink{u"Copy public link", u"نسخ الرابط العام"};

} // namespace ravlo::document_texts
