// The parameterised messages: one table of forms (message, language, plural category) with
// holes such as {count}, and one typed function per message.
#include "l10n/app_localizations.h"
#include "l10n/message_forms.h"

#include <array>
#include <string_view>

namespace ravlo {

// Row numbers into kMessages: the values count up from 0 in the order of its rows, so
// addStarterProducts is 0, cloudSyncPending is 16 and waitingToSend is 62. A new message has to go
// in at the same place here and in the table. Inserting it in only one of them gives the messages
// after it their neighbour's text, and the compiler does not compare the two orders. The
// underlying type has to match the one the class declared the enumeration with; messageForm takes
// the same number as a plain int.
enum class AppLocalizations::MessageId : int {
    addStarterProducts,
    attentionCount,
    attentionInvalid,
    attentionNotAccepted,
    attentionReceiptsRejected,
    attentionReceiptsWaiting,
    attentionRejected,
    bulkCategorySubmit,
    bulkCategoryTitle,
    bulkCodeDone,
    bulkCodeSubmit,
    bulkCodeTitle,
    bulkMovedTo,
    cancellationsRequested,
    cancellingDocuments,
    categoriesCreated,
    cloudSyncPending,
    codesGenerated,
    codesNotRequested,
    codesSkippedRequested,
    deleteCategoryWithSubsBody,
    deleteProductsTitle,
    draftsCount,
    fixToSubmit,
    importAdded,
    importCodesAction,
    importDuplicates,
    importInvoicesAction,
    importProductsAction,
    importReceiptsAction,
    importUnreadableCount,
    invoicesImported,
    itemsCount,
    linesSummary,
    newItemCodesAdded,
    notificationsUnread,
    optionalFieldsFilled,
    problemsCount,
    problemsShort,
    productCodesMissing,
    productsAdded,
    productsDeleted,
    productsHiddenFromTill,
    productsSelected,
    productsShownOnTill,
    productsUpdated,
    productsWithoutCode,
    receiptsDueSoon,
    receiptsIssued,
    receiptsOverdue,
    receiptsWaiting,
    rejectingDocuments,
    rejectionsSent,
    requestCodesAction,
    selectionPhoneSummary,
    selectShownProducts,
    sheetApply,
    sheetSelected,
    stageFieldsShort,
    stageFieldsToFix,
    unitsCount,
    variantsCount,
    waitingToSend,
};

namespace {

// forms[0] English, forms[1] Arabic, each by PluralCategory; an empty form is one the message
// does not give.
struct MessageForms
{
    // The outer index is the language, the inner one the plural category. The texts are laid out
    // as zero, one, two, few, many, other. English has texts at most for zero, one and other,
    // while Arabic also inflects for two, few and many. Reordering PluralCategory without moving
    // the texts would pair counts with the wrong wording. The views point at string literals,
    // which live as long as the program.
    std::array<std::array<std::u16string_view, 6>, 2> forms;
};

// One row per MessageId, in the same order; the name above a row is only a comment and ties it to
// nothing. The size is written out: a 64th row fails to compile, but a missing row leaves the last
// one full of empty views without an error. Names in braces have to be spelled as in the functions
// below, such as {code} in bulkCodeDone. Singular and Arabic dual forms word the number
// themselves, so they have no {count}. The extra braces are there because std::array wraps a plain
// array.
constexpr std::array<MessageForms, 63> kMessages = {{
    // addStarterProducts
    {{{
        {u"", u"Add 1 product", u"", u"", u"", u"Add {count} products"},
        {u"", u"إضافة منتج واحد", u"إضافة منتجين", u"إضافة {count} منتجات", u"إضافة {count} منتجًا", u"إضافة {count} منتج"},
    }}},
    // attentionCount
    {{{
        {u"", u"1 thing to act on", u"", u"", u"", u"{count} things to act on"},
        {u"لا شيء", u"أمر واحد يحتاج إجراء", u"أمران يحتاجان إجراء", u"{count} أمور تحتاج إجراء", u"{count} أمرًا يحتاج إجراء", u"{count} أمر يحتاج إجراء"},
    }}},
    // attentionInvalid
    {{{
        {u"", u"1 document is invalid", u"", u"", u"", u"{count} documents are invalid"},
        {u"لا مستندات غير صالحة", u"مستند واحد غير صالح", u"مستندان غير صالحين", u"{count} مستندات غير صالحة", u"{count} مستندًا غير صالح", u"{count} مستند غير صالح"},
    }}},
    // attentionNotAccepted
    {{{
        {u"", u"1 submission was not accepted", u"", u"", u"", u"{count} submissions were not accepted"},
        {u"لا عمليات مرفوضة", u"لم تُقبل عملية إرسال واحدة", u"لم تُقبل عمليتا إرسال", u"لم تُقبل {count} عمليات إرسال", u"لم تُقبل {count} عملية إرسال", u"لم تُقبل {count} عملية إرسال"},
    }}},
    // attentionReceiptsRejected
    {{{
        {u"", u"ETA rejected 1 receipt", u"", u"", u"", u"ETA rejected {count} receipts"},
        {u"لم ترفض المصلحة أي إيصال", u"رفضت المصلحة إيصالًا واحدًا", u"رفضت المصلحة إيصالين", u"رفضت المصلحة {count} إيصالات", u"رفضت المصلحة {count} إيصالًا", u"رفضت المصلحة {count} إيصال"},
    }}},
    // attentionReceiptsWaiting
    {{{
        {u"", u"1 receipt waiting to be sent", u"", u"", u"", u"{count} receipts waiting to be sent"},
        {u"لا إيصالات بانتظار الإرسال", u"إيصال واحد بانتظار الإرسال", u"إيصالان بانتظار الإرسال", u"{count} إيصالات بانتظار الإرسال", u"{count} إيصالًا بانتظار الإرسال", u"{count} إيصال بانتظار الإرسال"},
    }}},
    // attentionRejected
    {{{
        {u"", u"1 rejected by the receiver", u"", u"", u"", u"{count} rejected by the receiver"},
        {u"لا مستندات مرفوضة", u"مستند رفضه المُستلِم", u"مستندان رفضهما المُستلِم", u"{count} مستندات رفضها المُستلِم", u"{count} مستندًا رفضه المُستلِم", u"{count} مستند رفضه المُستلِم"},
    }}},
    // bulkCategorySubmit
    {{{
        {u"", u"Move 1 product", u"", u"", u"", u"Move {count} products"},
        {u"", u"نقل منتج واحد", u"نقل منتجين", u"نقل {count} منتجات", u"نقل {count} منتجًا", u"نقل {count} منتج"},
    }}},
    // bulkCategoryTitle
    {{{
        {u"", u"Category of 1 product", u"", u"", u"", u"Category of {count} products"},
        {u"", u"فئة منتج واحد", u"فئة منتجين", u"فئة {count} منتجات", u"فئة {count} منتجًا", u"فئة {count} منتج"},
    }}},
    // bulkCodeDone
    {{{
        {u"", u"1 product now uses {code}", u"", u"", u"", u"{count} products now use {code}"},
        {u"", u"منتج واحد يستخدم الآن {code}", u"منتجان يستخدمان الآن {code}", u"{count} منتجات تستخدم الآن {code}", u"{count} منتجًا يستخدم الآن {code}", u"{count} منتج يستخدم الآن {code}"},
    }}},
    // bulkCodeSubmit
    {{{
        {u"", u"Set on 1 product", u"", u"", u"", u"Set on {count} products"},
        {u"", u"تطبيق على منتج واحد", u"تطبيق على منتجين", u"تطبيق على {count} منتجات", u"تطبيق على {count} منتجًا", u"تطبيق على {count} منتج"},
    }}},
    // bulkCodeTitle
    {{{
        {u"", u"Item code of 1 product", u"", u"", u"", u"Item code of {count} products"},
        {u"", u"كود صنف منتج واحد", u"كود صنف منتجين", u"كود صنف {count} منتجات", u"كود صنف {count} منتجًا", u"كود صنف {count} منتج"},
    }}},
    // bulkMovedTo
    {{{
        {u"", u"1 product moved to {category}", u"", u"", u"", u"{count} products moved to {category}"},
        {u"", u"نُقل منتج واحد إلى {category}", u"نُقل منتجان إلى {category}", u"نُقلت {count} منتجات إلى {category}", u"نُقل {count} منتجًا إلى {category}", u"نُقل {count} منتج إلى {category}"},
    }}},
    // cancellationsRequested
    {{{
        {u"", u"", u"", u"", u"", u"Cancellation requested: {count}"},
        {u"", u"", u"", u"", u"", u"تم طلب الإلغاء: {count}"},
    }}},
    // cancellingDocuments
    {{{
        {u"", u"", u"", u"", u"", u"Requesting cancellations: {done} of {total}"},
        {u"", u"", u"", u"", u"", u"جارٍ طلب الإلغاء: {done} من {total}"},
    }}},
    // categoriesCreated
    {{{
        {u"", u"1 category created", u"", u"", u"", u"{count} categories created"},
        {u"", u"أُنشئت فئة واحدة", u"أُنشئت فئتان", u"أُنشئت {count} فئات", u"أُنشئت {count} فئة", u"أُنشئت {count} فئة"},
    }}},
    // cloudSyncPending
    {{{
        {u"Nothing waiting to upload", u"1 change waiting to upload", u"", u"", u"", u"{count} changes waiting to upload"},
        {u"لا شيء في انتظار الرفع", u"تغيير واحد في انتظار الرفع", u"تغييران في انتظار الرفع", u"{count} تغييرات في انتظار الرفع", u"{count} تغييرًا في انتظار الرفع", u"{count} تغيير في انتظار الرفع"},
    }}},
    // codesGenerated
    {{{
        {u"", u"1 item code was made: request it from ETA (Item codes) before selling it", u"", u"", u"", u"{count} item codes were made: request them from ETA (Item codes) before selling them"},
        {u"", u"أُنشئ كود صنف واحد: اطلب اعتماده من المصلحة (أكواد الأصناف) قبل البيع به", u"أُنشئ كودا صنف: اطلب اعتمادهما من المصلحة (أكواد الأصناف) قبل البيع بهما", u"أُنشئت {count} أكواد أصناف: اطلب اعتمادها من المصلحة (أكواد الأصناف) قبل البيع بها", u"أُنشئ {count} كود صنف: اطلب اعتمادها من المصلحة (أكواد الأصناف) قبل البيع بها", u"أُنشئ {count} كود صنف: اطلب اعتمادها من المصلحة (أكواد الأصناف) قبل البيع بها"},
    }}},
    // codesNotRequested
    {{{
        {u"", u"1 product's code hasn't been requested from ETA.", u"", u"", u"", u"{count} products' codes haven't been requested from ETA."},
        {u"", u"كود منتج واحد لم يُطلب من المصلحة.", u"كودا منتجين لم يُطلبا من المصلحة.", u"أكواد {count} منتجات لم تُطلب من المصلحة.", u"أكواد {count} منتجًا لم تُطلب من المصلحة.", u"أكواد {count} منتج لم تُطلب من المصلحة."},
    }}},
    // codesSkippedRequested
    {{{
        {u"", u"1 code was requested already: skipped.", u"", u"", u"", u"{count} codes were requested already: skipped."},
        {u"", u"كود واحد مطلوب بالفعل: تُرك.", u"كودان مطلوبان بالفعل: تُركا.", u"{count} أكواد مطلوبة بالفعل: تُركت.", u"{count} كودًا مطلوبًا بالفعل: تُركت.", u"{count} كود مطلوب بالفعل: تُركت."},
    }}},
    // deleteCategoryWithSubsBody
    {{{
        {u"", u"Its sub-category is deleted with it. Their products stay, under Not categorized.", u"", u"", u"", u"Its {count} sub-categories are deleted with it. Their products stay, under Not categorized."},
        {u"", u"تُحذف فئتها الفرعية معها، وتبقى المنتجات تحت «بدون فئة».", u"تُحذف فئتاها الفرعيتان معها، وتبقى المنتجات تحت «بدون فئة».", u"تُحذف فئاتها الفرعية الـ{count} معها، وتبقى المنتجات تحت «بدون فئة».", u"تُحذف فئاتها الفرعية الـ{count} معها، وتبقى المنتجات تحت «بدون فئة».", u"تُحذف فئاتها الفرعية الـ{count} معها، وتبقى المنتجات تحت «بدون فئة»."},
    }}},
    // deleteProductsTitle
    {{{
        {u"", u"Delete 1 product?", u"", u"", u"", u"Delete {count} products?"},
        {u"", u"حذف منتج واحد؟", u"حذف منتجين؟", u"حذف {count} منتجات؟", u"حذف {count} منتجًا؟", u"حذف {count} منتج؟"},
    }}},
    // draftsCount
    {{{
        {u"", u"1 draft", u"", u"", u"", u"{count} drafts"},
        {u"لا مسودات", u"مسودة واحدة", u"مسودتان", u"{count} مسودات", u"{count} مسودة", u"{count} مسودة"},
    }}},
    // fixToSubmit
    {{{
        {u"", u"Fix 1 problem to submit", u"", u"", u"", u"Fix {count} problems to submit"},
        {u"جاهز للإرسال", u"أصلح مشكلة واحدة للإرسال", u"أصلح مشكلتين للإرسال", u"أصلح {count} مشكلات للإرسال", u"أصلح {count} مشكلة للإرسال", u"أصلح {count} مشكلة للإرسال"},
    }}},
    // importAdded
    {{{
        {u"No receipts were added.", u"1 receipt added and queued for sending.", u"", u"", u"", u"{count} receipts added and queued for sending."},
        {u"لم تُضف أي إيصالات.", u"أُضيف إيصال واحد إلى قائمة الإرسال.", u"أُضيف إيصالان إلى قائمة الإرسال.", u"أُضيفت {count} إيصالات إلى قائمة الإرسال.", u"أُضيف {count} إيصالًا إلى قائمة الإرسال.", u"أُضيف {count} إيصال إلى قائمة الإرسال."},
    }}},
    // importCodesAction
    {{{
        {u"", u"Request 1 code", u"", u"", u"", u"Request {count} codes"},
        {u"لا شيء للطلب", u"طلب كود واحد", u"طلب كودين", u"طلب {count} أكواد", u"طلب {count} كودًا", u"طلب {count} كود"},
    }}},
    // importDuplicates
    {{{
        {u"", u"1 was already here.", u"", u"", u"", u"{count} were already here."},
        {u"لا يوجد إيصالات مكررة.", u"إيصال واحد موجود مسبقًا.", u"إيصالان موجودان مسبقًا.", u"{count} إيصالات موجودة مسبقًا.", u"{count} إيصالًا موجودًا مسبقًا.", u"{count} إيصال موجود مسبقًا."},
    }}},
    // importInvoicesAction
    {{{
        {u"", u"Import 1 invoice", u"", u"", u"", u"Import {count} invoices"},
        {u"لا شيء للاستيراد", u"استيراد فاتورة واحدة", u"استيراد فاتورتين", u"استيراد {count} فواتير", u"استيراد {count} فاتورة", u"استيراد {count} فاتورة"},
    }}},
    // importProductsAction
    {{{
        {u"", u"Import 1 product", u"", u"", u"", u"Import {count} products"},
        {u"", u"استيراد منتج واحد", u"استيراد منتجين", u"استيراد {count} منتجات", u"استيراد {count} منتجًا", u"استيراد {count} منتج"},
    }}},
    // importReceiptsAction
    {{{
        {u"", u"Issue 1 receipt", u"", u"", u"", u"Issue {count} receipts"},
        {u"لا شيء للإصدار", u"إصدار إيصال واحد", u"إصدار إيصالين", u"إصدار {count} إيصالات", u"إصدار {count} إيصالًا", u"إصدار {count} إيصال"},
    }}},
    // importUnreadableCount
    {{{
        {u"", u"1 receipt couldn't be read.", u"", u"", u"", u"{count} receipts couldn't be read."},
        {u"لا توجد إيصالات تعذرت قراءتها.", u"تعذّرت قراءة إيصال واحد.", u"تعذّرت قراءة إيصالين.", u"تعذّرت قراءة {count} إيصالات.", u"تعذّرت قراءة {count} إيصالًا.", u"تعذّرت قراءة {count} إيصال."},
    }}},
    // invoicesImported
    {{{
        {u"", u"1 invoice imported as a draft", u"", u"", u"", u"{count} invoices imported as drafts"},
        {u"لم تُستورد أي فاتورة", u"استُوردت فاتورة واحدة كمسودة", u"استُوردت فاتورتان كمسودتين", u"استُوردت {count} فواتير كمسودات", u"استُوردت {count} فاتورة كمسودات", u"استُوردت {count} فاتورة كمسودات"},
    }}},
    // itemsCount
    {{{
        {u"No items", u"1 item", u"", u"", u"", u"{count} items"},
        {u"لا أصناف", u"صنف واحد", u"صنفان", u"{count} أصناف", u"{count} صنفًا", u"{count} صنف"},
    }}},
    // linesSummary
    {{{
        {u"No lines yet", u"1 line", u"", u"", u"", u"{count} lines"},
        {u"لا بنود بعد", u"بند واحد", u"بندان", u"{count} بنود", u"{count} بندًا", u"{count} بند"},
    }}},
    // newItemCodesAdded
    {{{
        {u"", u"1 new product, under Not categorized", u"", u"", u"", u"{count} new products, under Not categorized"},
        {u"", u"منتج جديد واحد تحت «بدون فئة»", u"منتجان جديدان تحت «بدون فئة»", u"{count} منتجات جديدة تحت «بدون فئة»", u"{count} منتجًا جديدًا تحت «بدون فئة»", u"{count} منتج جديد تحت «بدون فئة»"},
    }}},
    // notificationsUnread
    {{{
        {u"No unread notifications", u"1 unread notification", u"", u"", u"", u"{count} unread notifications"},
        {u"لا تنبيهات غير مقروءة", u"تنبيه واحد غير مقروء", u"تنبيهان غير مقروءين", u"{count} تنبيهات غير مقروءة", u"{count} تنبيهًا غير مقروء", u"{count} تنبيه غير مقروء"},
    }}},
    // optionalFieldsFilled
    {{{
        {u"", u"1 filled", u"", u"", u"", u"{count} filled"},
        {u"", u"حقل واحد مُعبّأ", u"حقلان مُعبّآن", u"{count} حقول مُعبّأة", u"{count} حقلًا مُعبّأً", u"{count} حقل مُعبّأ"},
    }}},
    // problemsCount
    {{{
        {u"", u"1 problem to fix", u"", u"", u"", u"{count} problems to fix"},
        {u"لا توجد مشكلات", u"مشكلة واحدة يجب إصلاحها", u"مشكلتان يجب إصلاحهما", u"{count} مشكلات يجب إصلاحها", u"{count} مشكلة يجب إصلاحها", u"{count} مشكلة يجب إصلاحها"},
    }}},
    // problemsShort
    {{{
        {u"", u"1 problem", u"", u"", u"", u"{count} problems"},
        {u"لا مشكلات", u"مشكلة واحدة", u"مشكلتان", u"{count} مشكلات", u"{count} مشكلة", u"{count} مشكلة"},
    }}},
    // productCodesMissing
    {{{
        {u"", u"1 product has no item code in the file. It gets:", u"", u"", u"", u"{count} products have no item code in the file. They get:"},
        {u"", u"منتج واحد بلا كود صنف في الملف، ويأخذ:", u"منتجان بلا كود صنف في الملف، ويأخذان:", u"{count} منتجات بلا كود صنف في الملف، وتأخذ:", u"{count} منتجًا بلا كود صنف في الملف، وتأخذ:", u"{count} منتج بلا كود صنف في الملف، وتأخذ:"},
    }}},
    // productsAdded
    {{{
        {u"No products to add", u"1 product added", u"", u"", u"", u"{count} products added"},
        {u"لا توجد منتجات لإضافتها", u"أُضيف منتج واحد", u"أُضيف منتجان", u"أُضيفت {count} منتجات", u"أُضيف {count} منتجًا", u"أُضيف {count} منتج"},
    }}},
    // productsDeleted
    {{{
        {u"", u"1 product deleted", u"", u"", u"", u"{count} products deleted"},
        {u"", u"حُذف منتج واحد", u"حُذف منتجان", u"حُذفت {count} منتجات", u"حُذف {count} منتجًا", u"حُذف {count} منتج"},
    }}},
    // productsHiddenFromTill
    {{{
        {u"", u"1 product hidden from the till", u"", u"", u"", u"{count} products hidden from the till"},
        {u"", u"أُخفي منتج واحد من شاشة البيع", u"أُخفي منتجان من شاشة البيع", u"أُخفيت {count} منتجات من شاشة البيع", u"أُخفي {count} منتجًا من شاشة البيع", u"أُخفي {count} منتج من شاشة البيع"},
    }}},
    // productsSelected
    {{{
        {u"", u"1 product selected", u"", u"", u"", u"{count} products selected"},
        {u"", u"تم تحديد منتج واحد", u"تم تحديد منتجين", u"تم تحديد {count} منتجات", u"تم تحديد {count} منتجًا", u"تم تحديد {count} منتج"},
    }}},
    // productsShownOnTill
    {{{
        {u"", u"1 product shown on the till", u"", u"", u"", u"{count} products shown on the till"},
        {u"", u"منتج واحد ظاهر الآن في شاشة البيع", u"منتجان ظاهران الآن في شاشة البيع", u"{count} منتجات ظاهرة الآن في شاشة البيع", u"{count} منتجًا ظاهرًا الآن في شاشة البيع", u"{count} منتج ظاهر الآن في شاشة البيع"},
    }}},
    // productsUpdated
    {{{
        {u"", u"1 product updated", u"", u"", u"", u"{count} products updated"},
        {u"", u"حُدِّث منتج واحد", u"حُدِّث منتجان", u"حُدِّثت {count} منتجات", u"حُدِّث {count} منتجًا", u"حُدِّث {count} منتج"},
    }}},
    // productsWithoutCode
    {{{
        {u"", u"1 product has no item code yet: give it one before selling it", u"", u"", u"", u"{count} products have no item code yet: give each one before selling them"},
        {u"", u"منتج واحد بلا كود صنف بعد: أضف كوده قبل البيع به", u"منتجان بلا كود صنف بعد: أضف كوديهما قبل البيع بهما", u"{count} منتجات بلا كود صنف بعد: أضف أكوادها قبل البيع بها", u"{count} منتجًا بلا كود صنف بعد: أضف أكوادها قبل البيع بها", u"{count} منتج بلا كود صنف بعد: أضف أكوادها قبل البيع بها"},
    }}},
    // receiptsDueSoon
    {{{
        {u"", u"1 must be sent within 4 hours.", u"", u"", u"", u"{count} must be sent within 4 hours."},
        {u"لا توجد إيصالات عاجلة.", u"يجب إرسال إيصال واحد خلال 4 ساعات.", u"يجب إرسال إيصالين خلال 4 ساعات.", u"يجب إرسال {count} إيصالات خلال 4 ساعات.", u"يجب إرسال {count} إيصالًا خلال 4 ساعات.", u"يجب إرسال {count} إيصال خلال 4 ساعات."},
    }}},
    // receiptsIssued
    {{{
        {u"", u"1 receipt issued and queued for ETA", u"", u"", u"", u"{count} receipts issued and queued for ETA"},
        {u"لم يُصدر أي إيصال", u"صدر إيصال واحد وأُضيف إلى قائمة الإرسال", u"صدر إيصالان وأُضيفا إلى قائمة الإرسال", u"صدرت {count} إيصالات وأُضيفت إلى قائمة الإرسال", u"صدر {count} إيصالًا وأُضيفت إلى قائمة الإرسال", u"صدر {count} إيصال وأُضيفت إلى قائمة الإرسال"},
    }}},
    // receiptsOverdue
    {{{
        {u"", u"1 is past the 24-hour limit.", u"", u"", u"", u"{count} are past the 24-hour limit."},
        {u"لا توجد إيصالات متأخرة.", u"إيصال واحد تجاوز مهلة 24 ساعة.", u"إيصالان تجاوزا مهلة 24 ساعة.", u"{count} إيصالات تجاوزت مهلة 24 ساعة.", u"{count} إيصالًا تجاوزت مهلة 24 ساعة.", u"{count} إيصال تجاوزت مهلة 24 ساعة."},
    }}},
    // receiptsWaiting
    {{{
        {u"", u"1 receipt is waiting to be sent.", u"", u"", u"", u"{count} receipts are waiting to be sent."},
        {u"لا توجد إيصالات بانتظار الإرسال.", u"إيصال واحد بانتظار الإرسال.", u"إيصالان بانتظار الإرسال.", u"{count} إيصالات بانتظار الإرسال.", u"{count} إيصالًا بانتظار الإرسال.", u"{count} إيصال بانتظار الإرسال."},
    }}},
    // rejectingDocuments
    {{{
        {u"", u"", u"", u"", u"", u"Sending rejections: {done} of {total}"},
        {u"", u"", u"", u"", u"", u"جارٍ إرسال الرفض: {done} من {total}"},
    }}},
    // rejectionsSent
    {{{
        {u"", u"", u"", u"", u"", u"Rejection sent: {count}"},
        {u"", u"", u"", u"", u"", u"تم إرسال الرفض: {count}"},
    }}},
    // requestCodesAction
    {{{
        {u"", u"Request its code from ETA…", u"", u"", u"", u"Request {count} codes from ETA…"},
        {u"", u"طلب الكود من المصلحة…", u"طلب كودين من المصلحة…", u"طلب {count} أكواد من المصلحة…", u"طلب {count} كودًا من المصلحة…", u"طلب {count} كود من المصلحة…"},
    }}},
    // selectionPhoneSummary
    {{{
        {u"", u"1 invoice · {total}", u"", u"", u"", u"{count} invoices · {total}"},
        {u"", u"فاتورة واحدة · {total}", u"فاتورتان · {total}", u"{count} فواتير · {total}", u"", u"{count} فاتورة · {total}"},
    }}},
    // selectShownProducts
    {{{
        {u"", u"Select the 1 shown", u"", u"", u"", u"Select the {count} shown"},
        {u"", u"تحديد المنتج الظاهر", u"تحديد المنتجين الظاهرين", u"تحديد الـ{count} الظاهرة", u"تحديد الـ{count} الظاهرة", u"تحديد الـ{count} الظاهرة"},
    }}},
    // sheetApply
    {{{
        {u"Set on the rows picked", u"Set on 1 row", u"", u"", u"", u"Set on {count} rows"},
        {u"تعيين", u"تعيين لصف واحد", u"تعيين لصفين", u"تعيين لـ{count} صفوف", u"تعيين لـ{count} صفًا", u"تعيين لـ{count} صف"},
    }}},
    // sheetSelected
    {{{
        {u"No rows picked", u"1 row picked", u"", u"", u"", u"{count} rows picked"},
        {u"لم يُحدد صف", u"صف واحد محدد", u"صفان محددان", u"{count} صفوف محددة", u"{count} صفًا محددًا", u"{count} صف محدد"},
    }}},
    // stageFieldsShort
    {{{
        {u"", u"1 field", u"", u"", u"", u"{count} fields"},
        {u"لا حقول", u"حقل واحد", u"حقلان", u"{count} حقول", u"{count} حقلًا", u"{count} حقل"},
    }}},
    // stageFieldsToFix
    {{{
        {u"", u"1 field needs attention", u"", u"", u"", u"{count} fields need attention"},
        {u"لا حقول", u"حقل واحد يحتاج إلى مراجعة", u"حقلان يحتاجان إلى مراجعة", u"{count} حقول تحتاج إلى مراجعة", u"{count} حقلًا يحتاج إلى مراجعة", u"{count} حقل يحتاج إلى مراجعة"},
    }}},
    // unitsCount
    {{{
        {u"", u"1 unit", u"", u"", u"", u"{count} units"},
        {u"لا وحدات", u"وحدة واحدة", u"وحدتان", u"{count} وحدات", u"{count} وحدة", u"{count} وحدة"},
    }}},
    // variantsCount
    {{{
        {u"", u"1 variant", u"", u"", u"", u"{count} variants"},
        {u"", u"خيار واحد", u"خياران", u"{count} خيارات", u"{count} خيارًا", u"{count} خيار"},
    }}},
    // waitingToSend
    {{{
        {u"", u"1 waiting to send", u"", u"", u"", u"{count} waiting to send"},
        {u"", u"إيصال واحد بانتظار الإرسال", u"إيصالان بانتظار الإرسال", u"{count} إيصالات بانتظار الإرسال", u"{count} إيصالًا بانتظار الإرسال", u"{count} إيصال بانتظار الإرسال"},
    }}},
}};

} // namespace

// Gives the raw text of one form, with its holes still unfilled. The table is private to this
// file, so its texts are reached through here. An empty view is a normal answer: it means the
// message has no wording for that category, and a caller has to expect it, since no English row
// has a text for two, few or many. For example, message 16 in English gives "Nothing waiting to
// upload" for the first category and an empty view for the third.
std::u16string_view messageForm(int message, AppLanguage language, PluralCategory category)
{
    // at() throws std::out_of_range for a number outside 0 to 62; a negative one turns into a huge
    // index and throws as well. The two inner indexes are not checked, so the category has to be
    // one of the six. A language other than en reads the Arabic texts.
    return kMessages.at(static_cast<std::size_t>(message))
        .forms[language == AppLanguage::en ? 0 : 1][static_cast<std::size_t>(category)];
}

// Valid message numbers run from 0 to one less than this, so a loop over the whole table can stop
// here. The number comes from the table, not from the enumeration, and is 63 with the present
// rows.
int messageCount()
{
    return static_cast<int>(kMessages.size());
}

// The functions below follow this pattern: the count goes to render as an argument of its own, the
// only source for the plural choice and for {count}, and the braced list names the other holes,
// here none. Neither language words a zero for this message.
QString AppLocalizations::addStarterProducts(qint64 count) const
{
    return render(MessageId::addStarterProducts, count, {});
}
// Arabic words zero as "nothing"; English has no text of its own for it.
QString AppLocalizations::attentionCount(qint64 count) const
{
    return render(MessageId::attentionCount, count, {});
}
// The Arabic adjective changes with the noun, which is why the dual and few forms are whole
// phrases and not a number put before a fixed word.
QString AppLocalizations::attentionInvalid(qint64 count) const
{
    return render(MessageId::attentionInvalid, count, {});
}
// Counts submissions, not documents. The Arabic many and other forms are the same text, so an edit
// to one belongs in the other too.
QString AppLocalizations::attentionNotAccepted(qint64 count) const
{
    return render(MessageId::attentionNotAccepted, count, {});
}
// The authority is the subject of the sentence in both languages, so the noun is an object and the
// Arabic singular and dual take the endings that go with that.
QString AppLocalizations::attentionReceiptsRejected(qint64 count) const
{
    return render(MessageId::attentionReceiptsRejected, count, {});
}
// A phrase without a verb or full stop; receiptsWaiting says the same as a complete sentence.
QString AppLocalizations::attentionReceiptsWaiting(qint64 count) const
{
    return render(MessageId::attentionReceiptsWaiting, count, {});
}
// The English text leaves out what was rejected and needs its surroundings to say so, while the
// Arabic one names the document.
QString AppLocalizations::attentionRejected(qint64 count) const
{
    return render(MessageId::attentionRejected, count, {});
}
// The wording of an action, with no zero form in either language: it suits a selection of at least
// one product.
QString AppLocalizations::bulkCategorySubmit(qint64 count) const
{
    return render(MessageId::bulkCategorySubmit, count, {});
}
// Pairs with bulkCategorySubmit: the same count should go to both, so that the title and the
// action speak of the same products.
QString AppLocalizations::bulkCategoryTitle(qint64 count) const
{
    return render(MessageId::bulkCategoryTitle, count, {});
}
// The {code} hole is in each form that has a text, the singular and dual included, so the code
// shows whatever the count is. With code "X", the English singular becomes "1 product now uses X".
// The name in the list has to equal the name in the braces.
QString AppLocalizations::bulkCodeDone(qint64 count, const QString &code) const
{
    return render(MessageId::bulkCodeDone, count, {{u"code", code}});
}
// Says only where the code is set, not which code; bulkCodeDone is the message that names it.
QString AppLocalizations::bulkCodeSubmit(qint64 count) const
{
    return render(MessageId::bulkCodeSubmit, count, {});
}
// The English noun "code" stays singular for many products, since one code is given to all of
// them.
QString AppLocalizations::bulkCodeTitle(qint64 count) const
{
    return render(MessageId::bulkCodeTitle, count, {});
}
// The category name is handed on as received, with no translation here, so the caller passes the
// name as the user should read it. In the Arabic few form the verb changes as well as the noun.
QString AppLocalizations::bulkMovedTo(qint64 count, const QString &category) const
{
    return render(MessageId::bulkMovedTo, count, {{u"category", category}});
}
// Written as a label with a number after it, so nothing in the sentence has to agree with the
// count. That is why both languages fill only the last form.
QString AppLocalizations::cancellationsRequested(qint64 count) const
{
    return render(MessageId::cancellationsRequested, count, {});
}
// Progress text: done is the number handled so far and total the size of the whole run. Neither is
// checked against the other.
QString AppLocalizations::cancellingDocuments(qint64 done, qint64 total) const
{
    // The 0 only fills the count argument: the text has no {count} and a single form for each
    // language. Both numbers go in as named holes, so 3 and 10 give "Requesting cancellations: 3
    // of 10".
    return render(MessageId::cancellingDocuments, 0, {{u"done", QString::number(done)}, {u"total", QString::number(total)}});
}
// Zero has no wording in either language. The Arabic many and other forms are equal, because this
// noun looks the same in both.
QString AppLocalizations::categoriesCreated(qint64 count) const
{
    return render(MessageId::categoriesCreated, count, {});
}
// Zero has a sentence of its own in both languages, so this one also serves as the text for having
// nothing left to upload.
QString AppLocalizations::cloudSyncPending(qint64 count) const
{
    return render(MessageId::cloudSyncPending, count, {});
}
// Besides the count it tells the user what to do next, so the pronouns change with the number too:
// "it" in the singular, "them" in the plural, and a dual pronoun in Arabic. The name of the screen
// in brackets is part of the text and has to follow that screen's title.
QString AppLocalizations::codesGenerated(qint64 count) const
{
    return render(MessageId::codesGenerated, count, {});
}
// The number changes three English words, as in "1 product's code hasn't" and "2 products' codes
// haven't", so the forms have to stay whole sentences.
QString AppLocalizations::codesNotRequested(qint64 count) const
{
    return render(MessageId::codesNotRequested, count, {});
}
// Here the count is of codes, while codesNotRequested counts products.
QString AppLocalizations::codesSkippedRequested(qint64 count) const
{
    return render(MessageId::codesSkippedRequested, count, {});
}
// The count is of sub-categories, not of the products in them. Neither language has a zero form,
// so a category without sub-categories needs another text. The singular has no number at all. In
// Arabic the article is joined to the {count} hole, and the last three forms are identical.
QString AppLocalizations::deleteCategoryWithSubsBody(qint64 count) const
{
    return render(MessageId::deleteCategoryWithSubsBody, count, {});
}
// A question for a confirmation; the question mark is part of each form and differs between the
// languages, so nothing should be added after it.
QString AppLocalizations::deleteProductsTitle(qint64 count) const
{
    return render(MessageId::deleteProductsTitle, count, {});
}
// Arabic has its own wording for no drafts. Its many and other forms are the same text.
QString AppLocalizations::draftsCount(qint64 count) const
{
    return render(MessageId::draftsCount, count, {});
}
// The Arabic zero form does not count problems but says that the document is ready to send.
// English gives no text for that case.
QString AppLocalizations::fixToSubmit(qint64 count) const
{
    return render(MessageId::fixToSubmit, count, {});
}
// A full sentence with its full stop, as are importDuplicates and importUnreadableCount, so the
// three can follow one another. Both languages word zero, which lets an import that added nothing
// still say so.
QString AppLocalizations::importAdded(qint64 count) const
{
    return render(MessageId::importAdded, count, {});
}
// The Arabic zero form says there is nothing to request, in place of an action with a number.
QString AppLocalizations::importCodesAction(qint64 count) const
{
    return render(MessageId::importCodesAction, count, {});
}
// The English text does not say what was already here, so it reads properly only next to a
// sentence that names receipts, such as importAdded. Arabic names them itself.
QString AppLocalizations::importDuplicates(qint64 count) const
{
    return render(MessageId::importDuplicates, count, {});
}
// For zero, Arabic says there is nothing to import. The English noun is plain "invoices", with no
// mention that they arrive as drafts; invoicesImported says that.
QString AppLocalizations::importInvoicesAction(qint64 count) const
{
    return render(MessageId::importInvoicesAction, count, {});
}
// Unlike importInvoicesAction, this has no zero form in Arabic either.
QString AppLocalizations::importProductsAction(qint64 count) const
{
    return render(MessageId::importProductsAction, count, {});
}
// The wording is "Issue" and not "Import": the action creates receipts from what was read, and
// receiptsIssued reports the result.
QString AppLocalizations::importReceiptsAction(qint64 count) const
{
    return render(MessageId::importReceiptsAction, count, {});
}
// Counts the receipts that could not be read, apart from those importDuplicates reports.
QString AppLocalizations::importUnreadableCount(qint64 count) const
{
    return render(MessageId::importUnreadableCount, count, {});
}
// Both the invoice and the draft change with the number: "as a draft" for one, "as drafts" for
// more, and a dual for both nouns in Arabic.
QString AppLocalizations::invoicesImported(qint64 count) const
{
    return render(MessageId::invoicesImported, count, {});
}
// Has a zero wording in both languages, so an empty list needs no separate text.
QString AppLocalizations::itemsCount(qint64 count) const
{
    return render(MessageId::itemsCount, count, {});
}
// Zero reads "No lines yet" in English, which fits a document still being filled in.
QString AppLocalizations::linesSummary(qint64 count) const
{
    return render(MessageId::linesSummary, count, {});
}
// The text counts new products, although the name speaks of codes. The words "Not categorized" are
// written into the forms, and again in deleteCategoryWithSubsBody, so a new name for that group
// has to be changed in both rows and in both languages.
QString AppLocalizations::newItemCodesAdded(qint64 count) const
{
    return render(MessageId::newItemCodesAdded, count, {});
}
// Both languages have a sentence for no unread notifications, so a count of zero can be shown or
// read out as it is.
QString AppLocalizations::notificationsUnread(qint64 count) const
{
    return render(MessageId::notificationsUnread, count, {});
}
// English says only how many are filled and relies on a nearby heading for the noun; Arabic
// includes the word for field.
QString AppLocalizations::optionalFieldsFilled(qint64 count) const
{
    return render(MessageId::optionalFieldsFilled, count, {});
}
// The long wording, which says the problems need fixing; problemsShort has the bare number and
// noun.
QString AppLocalizations::problemsCount(qint64 count) const
{
    return render(MessageId::problemsCount, count, {});
}
// Has a zero form in the same language as problemsCount, Arabic only, so the two can be exchanged
// where space is short.
QString AppLocalizations::problemsShort(qint64 count) const
{
    return render(MessageId::problemsShort, count, {});
}
// Ends in a colon, so the code to be given has to follow it. The verb after the full stop agrees
// as well: "It gets:" for one product and "They get:" for more.
QString AppLocalizations::productCodesMissing(qint64 count) const
{
    return render(MessageId::productCodesMissing, count, {});
}
// The zero form means that there was nothing to add, which is not quite the same as a report that
// 0 were added.
QString AppLocalizations::productsAdded(qint64 count) const
{
    return render(MessageId::productsAdded, count, {});
}
// Reports a finished deletion; deleteProductsTitle asks before it.
QString AppLocalizations::productsDeleted(qint64 count) const
{
    return render(MessageId::productsDeleted, count, {});
}
// The counterpart of productsShownOnTill. Both name the till in each form, so a change to that
// term touches the two rows.
QString AppLocalizations::productsHiddenFromTill(qint64 count) const
{
    return render(MessageId::productsHiddenFromTill, count, {});
}
// Neither language has a zero form, so an empty selection needs a different text.
QString AppLocalizations::productsSelected(qint64 count) const
{
    return render(MessageId::productsSelected, count, {});
}
// The Arabic adjective agrees with the number here, where the hidden counterpart uses a verb, so
// the two rows cannot be built from each other by changing one word.
QString AppLocalizations::productsShownOnTill(qint64 count) const
{
    return render(MessageId::productsShownOnTill, count, {});
}
QString AppLocalizations::productsUpdated(qint64 count) const
{
    return render(MessageId::productsUpdated, count, {});
}
// Warns about products that still lack a code and says what to do; productCodesMissing speaks only
// of codes missing in an imported file. The instruction is part of the plural form, with "give it
// one" against "give each one".
QString AppLocalizations::productsWithoutCode(qint64 count) const
{
    return render(MessageId::productsWithoutCode, count, {});
}
// The 4 hours are written into the texts and not passed in. The caller decides which receipts
// count, so a change of that limit has to be made there and in each form that names it. The Arabic
// zero form says there are no urgent receipts.
QString AppLocalizations::receiptsDueSoon(qint64 count) const
{
    return render(MessageId::receiptsDueSoon, count, {});
}
// Says that the receipts are queued, not that they have been sent, so it fits as soon as they
// enter the queue.
QString AppLocalizations::receiptsIssued(qint64 count) const
{
    return render(MessageId::receiptsIssued, count, {});
}
// As with receiptsDueSoon, the limit of 24 hours is part of the wording, and the caller does the
// counting. The English text has no noun and needs one nearby.
QString AppLocalizations::receiptsOverdue(qint64 count) const
{
    return render(MessageId::receiptsOverdue, count, {});
}
// A complete sentence with a verb and full stop, so receiptsDueSoon and receiptsOverdue can follow
// it and lean on its noun.
QString AppLocalizations::receiptsWaiting(qint64 count) const
{
    return render(MessageId::receiptsWaiting, count, {});
}
QString AppLocalizations::rejectingDocuments(qint64 done, qint64 total) const
{
    // The count is again an unused 0, as in cancellingDocuments: done and total are the only
    // numbers in the text, and the hole names have to match the row.
    return render(MessageId::rejectingDocuments, 0, {{u"done", QString::number(done)}, {u"total", QString::number(total)}});
}
// One form for any number, in the same label style as cancellationsRequested.
QString AppLocalizations::rejectionsSent(qint64 count) const
{
    return render(MessageId::rejectionsSent, count, {});
}
// The singular has no number and says "its code", so it suits an action on one product. The
// ellipsis is already in the text.
QString AppLocalizations::requestCodesAction(qint64 count) const
{
    return render(MessageId::requestCodesAction, count, {});
}
// Only count chooses the form; total does not affect the grammar.
QString AppLocalizations::selectionPhoneSummary(qint64 count, qint64 total) const
{
    // QString::number gives plain digits, with no grouping, decimals or currency. A total of 1500
    // in the English plural reads "3 invoices · 1500" for three invoices.
    return render(MessageId::selectionPhoneSummary, count, {{u"total", QString::number(total)}});
}
// Counts the products in view, not the whole catalogue. The last three Arabic forms are the same
// text, since the number carries the article and no noun follows it.
QString AppLocalizations::selectShownProducts(qint64 count) const
{
    return render(MessageId::selectShownProducts, count, {});
}
// With no rows picked the text drops the number: English keeps a general phrase, and Arabic has
// just the verb.
QString AppLocalizations::sheetApply(qint64 count) const
{
    return render(MessageId::sheetApply, count, {});
}
// Belongs with sheetApply and takes the same count, with a zero form in both languages as well.
QString AppLocalizations::sheetSelected(qint64 count) const
{
    return render(MessageId::sheetSelected, count, {});
}
// Its Arabic zero form, "no fields", is the same text as in stageFieldsToFix.
QString AppLocalizations::stageFieldsShort(qint64 count) const
{
    return render(MessageId::stageFieldsShort, count, {});
}
// The longer form of stageFieldsShort. The verb changes with the number, "needs" or "need", so it
// cannot be made by adding a fixed ending to the short text.
QString AppLocalizations::stageFieldsToFix(qint64 count) const
{
    return render(MessageId::stageFieldsToFix, count, {});
}
// Arabic has a zero form and English does not. Its many and other forms are equal.
QString AppLocalizations::unitsCount(qint64 count) const
{
    return render(MessageId::unitsCount, count, {});
}
// No zero form in either language, so it is meant for a product that has variants.
QString AppLocalizations::variantsCount(qint64 count) const
{
    return render(MessageId::variantsCount, count, {});
}
// English leaves the noun out, while Arabic says receipts, so this should not be used to count
// anything else.
QString AppLocalizations::waitingToSend(qint64 count) const
{
    return render(MessageId::waitingToSend, count, {});
}

} // namespace ravlo
