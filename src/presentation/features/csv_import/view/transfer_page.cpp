/*
 * Builds a scrolling page of a banner and a column of cards from tables that share one index:
 * titles, descriptions, cardIcons and the lists from cardActions(). The build step creates the
 * widgets once, without titles, labels or icons, and leaves each button's look, icon and label in
 * dynamic properties. The theme and language passes read these properties back, so they can run
 * again at any time without knowing which flow a button starts. A click starts the button's
 * coroutine detached from the page, which may be gone before the flow ends.
 */
#include "presentation/features/csv_import/view/transfer_page.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/csv_import/view/code_flows.h"
#include "presentation/features/csv_import/view/invoice_flows.h"
#include "presentation/features/csv_import/view/product_flows.h"
#include "presentation/features/csv_import/view/receipt_flows.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/receipt_list/view/receipt_import.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/status_badge.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ravlo {

namespace {

// retranslate() compares this text with the banner on screen to tell whether the language has
// changed.
constexpr Tx bannerText{
    u"CSV files open in Excel, LibreOffice Calc or Google Sheets. Start from a template: it has every column and a few "
    u"example rows. Headers may be in English or Arabic; amounts use a dot for decimals; dates look like 2026-09-23 or "
    u"23/09/2026, optionally with a time (14:30).",
    u"تُفتح ملفات CSV في Excel أو LibreOffice Calc أو Google Sheets. ابدأ من القالب: فيه كل الأعمدة وبعض الصفوف كأمثلة. "
    u"يمكن أن تكون عناوين الأعمدة بالعربية أو الإنجليزية، وتُكتب الكسور العشرية بنقطة، والتواريخ مثل 2026-09-23 أو "
    u"23/09/2026 مع الوقت اختياريًا (14:30)."};
// Buttons keep the addresses of these labels, so they need static storage; several cards share the
// same one.
constexpr Tx importCsv{u"Import CSV…", u"استيراد CSV…"};
constexpr Tx importJson{u"Import JSON…", u"استيراد JSON…"};
constexpr Tx exportCsv{u"Export CSV", u"تصدير CSV"};
constexpr Tx submitReady{u"Submit ready drafts…", u"إرسال المسودات الجاهزة…"};
constexpr Tx csvTemplate{u"CSV template", u"قالب CSV"};

// Indexed by card, in the order of cardActions(). Item codes must stay at index 3, because
// codesCard() looks there.
constexpr Tx titles[] = {
    {u"Invoices and notes", u"الفواتير والإشعارات"},
    {u"Receipts", u"الإيصالات"},
    {u"Products & categories", u"المنتجات والفئات"},
    {u"Item codes", u"أكواد الأصناف"},
};
// Same card order as titles; a missing entry would make retranslate() read past the end.
constexpr Tx descriptions[] = {
    {u"One row per invoice line. Rows with the same internal ID make one document; its document columns can be left "
     u"blank after the first row. Imported invoices become drafts you can review, then submit together.",
     u"صف لكل بند. الصفوف التي تحمل نفس الرقم الداخلي تكوّن مستندًا واحدًا، ويمكن ترك أعمدة المستند فارغة بعد صفه "
     u"الأول. تتحول الفواتير المستوردة إلى مسودات تراجعها ثم ترسلها معًا."},
    {u"One row per item. Rows with the same receipt number make one receipt. Imported receipts are issued on this POS "
     u"(or the one named in pos_serial) with their own number and time, then sent to ETA like receipts from the till.",
     u"صف لكل صنف. الصفوف التي تحمل نفس رقم الإيصال تكوّن إيصالًا واحدًا. تُصدر الإيصالات المستوردة على نقطة البيع هذه "
     u"(أو المذكورة في عمود الرقم التسلسلي) برقمها ووقتها، ثم تُرسل إلى المصلحة كإيصالات الكاشير."},
    {u"One row per product, with its category (and sub-category) and its price before tax; a product in sizes has a row "
     u"per size. A product already here (same item code and internal code, or the same name when the codes are blank) "
     u"is updated and its blank cells keep what it has, so a file of codes and prices updates the prices. Products "
     u"without a code get a new EGS code each, one code you choose, or none: you choose in the preview, where any "
     u"product's code can also be changed. Categories and sub-categories that don't exist yet are created.",
     u"صف لكل منتج بفئته (وفئته الفرعية) وسعره قبل الضريبة، وللمنتج ذي الأحجام صف لكل حجم. المنتج الموجود (بنفس كود "
     u"الصنف والكود الداخلي، أو بنفس الاسم إن كانت الأكواد فارغة) يُحدَّث وتبقى قيمه في الخانات الفارغة، فملف بالأكواد "
     u"والأسعار يحدّث الأسعار. المنتجات بلا كود تأخذ كود EGS جديدًا لكلٍّ منها، أو كودًا واحدًا تختاره، أو لا كود: "
     u"تختار ذلك في المعاينة، وفيها يمكن أيضًا تغيير كود أي منتج. الفئات والفئات الفرعية غير الموجودة تُنشأ."},
    {u"One row per code. Give the full code (EG-RIN-code), just your internal code, or leave both blank to have the next "
     u"free number made for it. Imported codes are sent to ETA as usage requests, which ETA staff approve.",
     u"صف لكل كود. اكتب الكود كاملًا (EG-رقم التسجيل-الكود) أو الكود الداخلي فقط، أو اتركهما فارغين ليُنشأ له أول رقم "
     u"متاح. تُرسل الأكواد المستوردة إلى المصلحة كطلبات استخدام يعتمدها موظفو المصلحة."},
};

// variantName() turns this into the string kept in the button's "variant" property.
enum class Variant { tonal, outlined, text };

// One button of a card: its text, look, icon and the flow it starts.
struct Action
{
    // Kept as a raw pointer for the life of the button, so it must point at one of the constants
    // above, never at a temporary.
    const Tx *label;
    Variant variant;
    IconSubject icon;
    // Takes a QPointer because the flow can outlast the page it was started from.
    std::function<QCoro::Task<>(QPointer<QWidget>, AppServices &)> run;
};

// refreshTheme() compares against "tonal", so a change to that string has to be made there too. A
// value outside the enum gives a null string.
QString variantName(Variant v)
{
    switch (v) {
    case Variant::tonal: return QStringLiteral("tonal");
    case Variant::outlined: return QStringLiteral("outlined");
    case Variant::text: return QStringLiteral("text");
    }
    return {};
}

// Fits saveCsvTemplate, which needs a kind but no services, to the signature of Action::run. The
// lambda is no coroutine itself: it passes the kind on as an argument and returns the task, so the
// task does not depend on the lambda's capture staying alive.
std::function<QCoro::Task<>(QPointer<QWidget>, AppServices &)> templateOf(CsvKind kind)
{
    return [kind](QPointer<QWidget> view, AppServices &) { return saveCsvTemplate(std::move(view), kind); };
}

// One inner list per card, its buttons in display order. A new card also needs an entry at the
// same index in titles, descriptions and cardIcons.
QList<QList<Action>> cardActions()
{
    return {
        {{&importCsv, Variant::tonal, IconSubject::fileUpload, importInvoicesCsv},
         {&exportCsv, Variant::outlined, IconSubject::fileDownload, exportInvoicesCsv},
         {&submitReady, Variant::outlined, IconSubject::send, submitReadyDrafts},
         {&csvTemplate, Variant::text, IconSubject::article, templateOf(CsvKind::invoices)}},
        {{&importCsv, Variant::tonal, IconSubject::fileUpload, importReceiptsCsv},
         {&importJson, Variant::outlined, IconSubject::code, importReceipts},
         {&exportCsv, Variant::outlined, IconSubject::fileDownload, exportReceiptsCsv},
         {&csvTemplate, Variant::text, IconSubject::article, templateOf(CsvKind::receipts)}},
        {{&importCsv, Variant::tonal, IconSubject::fileUpload, importProductsCsv},
         {&exportCsv, Variant::outlined, IconSubject::fileDownload, exportProductsCsv},
         {&csvTemplate, Variant::text, IconSubject::article, templateOf(CsvKind::products)}},
        {{&importCsv, Variant::tonal, IconSubject::fileUpload, importCodesCsv},
         {&exportCsv, Variant::outlined, IconSubject::fileDownload, exportCodesCsv},
         {&csvTemplate, Variant::text, IconSubject::article, templateOf(CsvKind::codes)}},
    };
}

// Read by the card's index in build(), so it needs at least as many entries as cardActions() has
// lists.
constexpr IconSubject cardIcons[] = {IconSubject::receiptLong, IconSubject::pointOfSale, IconSubject::storefront,
                                     IconSubject::qrCode};

} // namespace

// build() has to come first: the visibility, theme and language steps all work on the lists it
// fills.
TransferPage::TransferPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("transferPage"));
    build();
    Container &c = services.container();
    // The listener holds a guarded pointer, so a notification after the page is destroyed does
    // nothing.
    QPointer<TransferPage> self = this;
    m_subscriptions.push_back(c.listen<bool>(
        services.data.erpConnectedProvider,
        [self](const bool &connected) {
            if (self && self->codesCard())
                self->codesCard()->setVisible(connected);
        },
        true));
    // Sets the visibility from the current value, so the codes card is right before the page is
    // first shown.
    codesCard()->setVisible(c.read(services.data.erpConnectedProvider));
    // These two calls give the new buttons their icons and texts, and the cards their titles;
    // build() sets none of them.
    refreshTheme();
    retranslate();
}

// Meant to run once. It appends to m_cards, m_descriptions and m_buttons in step, so index i means
// the same card in all three; a second run would add a second set of widgets.
void TransferPage::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new GutterScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    setEdgeMargins(layout, 16, 16, 16, 16);
    layout->setSpacing(16);
    m_banner = new InfoBanner(bannerText.text(activeL10n()), IconSubject::gridOn, BannerTone::info, nullptr, column);
    m_banner->setObjectName(QStringLiteral("transferNote"));
    layout->addWidget(m_banner);

    // This list ends with the function, so each button takes copies of what it needs: properties
    // for the look and a copy of the flow for the click.
    const QList<QList<Action>> actions = cardActions();
    for (int index = 0; index < actions.size(); ++index) {
        auto *body = new QWidget;
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        bodyLayout->setSpacing(16);
        auto *description = new QLabel(body);
        description->setObjectName(QStringLiteral("cardDescription"));
        // Without this QLabel would guess the format and could read a description as rich text.
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        bodyLayout->addWidget(description);
        auto *row = new QWidget(body);
        auto *flow = new LineFlowLayout(row, 8, 8);
        QList<QPushButton *> buttons;
        for (const Action &action : actions.at(index)) {
            auto *button = new QPushButton(row);
            button->setProperty("variant", variantName(action.variant));
            button->setProperty("iconSubject", int(action.icon));
            // Stored as const void *, and retranslate() must ask for exactly that type before
            // casting back to Tx; asking for another type could yield null.
            button->setProperty("label", QVariant::fromValue(static_cast<const void *>(action.label)));
            // In a dialog a QPushButton is auto-default, so Enter could start an import or export
            // unasked.
            button->setAutoDefault(false);
            flow->addWidget(button);
            QPointer<TransferPage> self = this;
            // Copied because the action reference is only good during this loop, while clicks come
            // later.
            const auto run = action.run;
            // The handler returns at once and the flow goes on by itself. It gets the page as a
            // QPointer but the services by reference, so the services must outlive a running flow.
            connect(button, &QPushButton::clicked, this, [self, run] {
                if (self)
                    detach(run(QPointer<QWidget>(self.data()), self->m_services), Logger::get(u"Transfer"));
            });
            buttons.append(button);
        }
        bodyLayout->addWidget(row);
        // The title is empty until retranslate() fills it from titles.
        auto *card = new SectionCard(QString(), std::nullopt, nullptr, body, 18, cardIcons[index], column);
        card->setObjectName(QStringLiteral("transferCard"));
        layout->addWidget(card);
        m_cards.append(card);
        m_descriptions.append(description);
        m_buttons.append(buttons);
    }
    // Takes up spare height, so that the cards stay together at the top of a tall window.
    layout->addStretch(1);
    scroll->setContent(new ContentWidth(column, 960));
}

// value() gives an empty list for an index out of range, so buttons(-1) or buttons(4) is harmless
// with four cards.
QList<QPushButton *> TransferPage::buttons(int card) const { return m_buttons.value(card); }

// Icons are made in a fixed ink, so a theme change has to make them again from the stored
// "iconSubject". Can run repeatedly, as it only reads the properties.
void TransferPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    for (QLabel *description : std::as_const(m_descriptions))
        styleLabel(description, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    for (const QList<QPushButton *> &row : std::as_const(m_buttons))
        for (QPushButton *button : row) {
            const QString variant = button->property("variant").toString();
            // Tonal buttons take the accent ink; outlined and text buttons share the primary
            // colour.
            const QColor ink = variant == QStringLiteral("tonal") ? theme.tokens.accentInk : theme.tokens.primary;
            button->setIcon(themedIcon(IconSubject(button->property("iconSubject").toInt()), ink));
        }
}

void TransferPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    // The banner's text is set at construction; a new language makes it again in place.
    if (m_banner && m_banner->text() != bannerText.text(l10n)) {
        // The banner's parent is the column, so this is the layout that also holds the cards;
        // replacing the widget there keeps the banner in first place.
        auto *layout = m_banner->parentWidget()->layout();
        auto *banner = new InfoBanner(bannerText.text(l10n), IconSubject::gridOn, BannerTone::info, nullptr,
                                      m_banner->parentWidget());
        banner->setObjectName(QStringLiteral("transferNote"));
        delete layout->replaceWidget(m_banner, banner); // the old item is ours to free
        // deleteLater() waits for the event loop, and until then the old banner would still be
        // drawn over the column.
        m_banner->hide();
        m_banner->deleteLater();
        // The next language change compares with and replaces this banner, so the member must not
        // keep pointing at the one being deleted.
        m_banner = banner;
    }
    // Relies on the shared index: card i takes titles[i] and descriptions[i], and its buttons find
    // their own text through the "label" pointer.
    for (int i = 0; i < m_cards.size(); ++i) {
        m_cards.at(i)->setTitle(titles[i].text(l10n));
        m_descriptions.at(i)->setText(descriptions[i].text(l10n));
        for (QPushButton *button : m_buttons.at(i))
            button->setText(static_cast<const Tx *>(button->property("label").value<const void *>())->text(l10n));
    }
}

} // namespace ravlo
