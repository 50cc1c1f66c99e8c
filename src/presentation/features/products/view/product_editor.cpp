/*
 * Edits one product in a modal form and saves or deletes it. m_product is the working copy: field
 * signals pass a change to edit(), which applies it and calls refresh(), and refresh() writes the
 * whole state back into the fields. Changes in the watched categories, codes and connection end in
 * the same refresh(). makeModal() comes after construction and wires the primary button to save().
 * The coroutines hold a QPointer to the editor and test it after waiting; m_saving and m_preparing
 * tell refresh() which buttons to disable meanwhile.
 */
#include "presentation/features/products/view/product_editor.h"

#include "domain/entities/code_tables.h"
#include "domain/receipts/catalog.h"
#include "domain/services/draft_factory.h"
#include "l10n/formats.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/item_code_options.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/features/products/view/category_picker.h"
#include "presentation/features/products/view/storage_notices.h"
#include "presentation/features/products/view/variants_editor.h"
#include "presentation/features/receipts/receipt_providers.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/button_spinner.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/code_settling.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"
#include "presentation/widgets/taxes_editor.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/entry_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Tx titleNew{u"New product", u"منتج جديد"};
constexpr Tx titleEdit{u"Edit product", u"تعديل المنتج"};
constexpr Tx addProductText{u"Add product", u"إضافة المنتج"};
constexpr Tx saveProductText{u"Save product", u"حفظ المنتج"};
constexpr Tx nameOnReceipts{u"Name on receipts", u"الاسم على الإيصالات"};
constexpr Tx noCodeHint{u"None yet: the till asks for one when it's sold (ETA needs one on every receipt)",
                        u"لا يوجد بعد: تطلبه شاشة البيع عند بيعه (المصلحة تطلبه في كل إيصال)"};
constexpr Tx internalText{u"Internal code (SKU)", u"الكود الداخلي (SKU)"};
constexpr Tx newCodeText{u"New ETA code…", u"كود جديد من المصلحة…"};
constexpr Tx priceText{u"Unit price before tax", u"سعر الوحدة قبل الضريبة"};
constexpr Tx noPriceLine{u"Empty: asked for at the till", u"فارغ: يُطلب عند البيع"};
// Appended to the amount in priceLine(), hence the space in front.
constexpr Tx withTax{u" with tax", u" شامل الضريبة"};
constexpr Tx unitText{u"Unit", u"الوحدة"};
constexpr Tx showOnTill{u"Show on the till", u"عرض في شاشة البيع"};
constexpr Tx hiddenLine{u"Hidden products are still found by search and barcode.",
                        u"المنتجات المخفية يمكن إيجادها بالبحث والباركود."};
constexpr Tx approvedText{u"Approved by ETA", u"معتمد من المصلحة"};
constexpr Tx waitingText{u"Waiting for ETA's approval", u"في انتظار اعتماد المصلحة"};
// The opening and closing parts surround the product's name with the quotation marks of each
// language.
constexpr Tx productDeleteOpen{u"Delete “", u"حذف «"};
constexpr Tx productDeleteClose{u"”?", u"»؟"};
constexpr Tx deleteMessage{u"It leaves the till's tiles and search. Receipts already issued keep it.",
                           u"يُحذف من شاشة البيع والبحث. الإيصالات الصادرة تبقى كما هي."};

// A bordered box around the till switch.
class BorderedBox final : public ThemedWidget
{
public:
    using ThemedWidget::ThemedWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens().line, 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel in on each side puts the one pixel pen on whole pixels and inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// Without a product the form starts a new one, and only then is categoryId used. The services must
// stay alive until this task ends, as the editor reads from them while it is open.
QCoro::Task<> showProductEditor(QWidget *context, AppServices &services, std::optional<Product> product,
                                std::optional<QString> categoryId)
{
    auto *editor = new ProductEditor(services, std::move(product), std::move(categoryId));
    auto running = runFormModal(context, editor->makeModal());
    co_await running;
}

ProductEditor::ProductEditor(AppServices &services, std::optional<Product> product, std::optional<QString> categoryId,
                             QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_isNew(!product), m_header(new QWidget(this)),
      m_name(new SyncedTextField(QString(), QString(), this)), m_arabic(new SyncedTextField(QString(), QString(), this)),
      m_itemCode(new CodePickerField(QString(), {}, QString(), this)),
      m_internal(new SyncedTextField(QString(), QString(), this)), m_newCode(textButton(this)),
      m_categoryHeading(plainLabel(this)), m_price(new DecimalField(std::nullopt, QString(), this)),
      m_unit(new CodePickerField(QString(), {}, QString(), this)), m_tillBox(new BorderedBox(this)),
      m_onTill(new TillSwitch(m_tillBox)), m_tillLabel(plainLabel(m_tillBox)), m_tillLine(plainLabel(m_tillBox)),
      m_note(new StorageNote(services, this)), m_newCodeSpinner(new ButtonSpinner(m_newCode))
{
    // The fields are created empty. First m_product is settled, then the layout is built, then the
    // signals are connected, and the retranslate() at the end fills in labels and values through
    // refresh(). The modal and the delete button come later, in makeModal(), which is why
    // refresh() and retranslate() test for them.
    Container &c = services.container();
    if (product) {
        m_product = *product;
    } else {
        // Default settings stand in while the provider has no value; the unit and the taxes then
        // come from the default receipt line built on them.
        const AppSettings settings = c.read(services.settings.appSettingsProvider).value.value_or(AppSettings());
        const ReceiptLineDraft line = defaultReceiptLine(settings);
        // The id is fixed when the form opens, not when it is saved, so trying again after a
        // failed save sends the same product.
        m_product.id = DraftFactory::newId();
        m_product.itemType = ItemType::egs;
        m_product.unitType = line.unitType;
        m_product.taxes = line.taxes;
        m_product.categoryId = categoryId;
        m_product.onTill = true;
    }
    // Must come before the taxes editor, which is given the tables by reference.
    m_tables = c.read(services.root.codeTablesProvider);
    m_taxes = new TaxesEditor(*m_tables, QStringLiteral("EGP"), false, this);
    m_picker = new CategoryPicker(
        services,
        [this](std::optional<QString> id) {
            edit([id](Product p) {
                p.categoryId = id;
                return p;
            });
        },
        this);
    // The variants editor sends whole functions from product to product rather than values, and
    // they run on the product as it is at that moment.
    m_variants = new VariantsEditor([this](std::function<Product(Product)> change) { edit(std::move(change)); }, this);

    m_headerLayout = new QHBoxLayout(m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(8);
    // The stretch stays last: updateHeader() inserts the chip and the badge in front of it.
    m_headerLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *names = new QWidget(this);
    auto *grid = new FormGridLayout(names, 200);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_name);
    grid->addWidget(m_arabic);
    grid->addWidget(m_itemCode);
    grid->addWidget(m_internal);
    m_internal->setMono(true);
    layout->addWidget(names);
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(m_newCode);
    codeRow->addStretch(1);
    layout->addLayout(codeRow);
    auto *category = new QVBoxLayout;
    category->setSpacing(8);
    category->addWidget(m_categoryHeading);
    category->addWidget(m_picker);
    layout->addLayout(category);
    auto *prices = new QWidget(this);
    auto *priceGrid = new FormGridLayout(prices, 170);
    priceGrid->setContentsMargins(0, 0, 0, 0);
    priceGrid->addWidget(m_price);
    priceGrid->addWidget(m_unit);
    m_price->setSuffixText(QStringLiteral("EGP"));
    layout->addWidget(prices);
    // The taxes and the variants lay themselves out by the width they are given: their widest
    // form must not widen the modal.
    for (QWidget *w : {static_cast<QWidget *>(m_taxes), static_cast<QWidget *>(m_variants), static_cast<QWidget *>(m_picker)})
        w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());
    layout->addWidget(m_taxes);
    layout->addWidget(m_variants);
    auto *till = new QHBoxLayout(m_tillBox);
    till->setContentsMargins(14, 10, 14, 10);
    auto *tillTexts = new QVBoxLayout;
    tillTexts->setSpacing(2);
    tillTexts->addWidget(m_tillLabel);
    tillTexts->addWidget(m_tillLine);
    m_tillLine->setWordWrap(true);
    till->addLayout(tillTexts, 1);
    till->addWidget(m_onTill);
    layout->addWidget(m_tillBox);
    layout->addWidget(m_note);

    // What is typed comes back to its own field: edit() ends in refresh(), which sets the same
    // text again while this signal is still being handled.
    connect(m_name, &SyncedTextField::changed, this, [this](const QString &t) {
        edit([t](Product p) {
            p.nameEn = t;
            return p;
        });
    });
    connect(m_arabic, &SyncedTextField::changed, this, [this](const QString &t) {
        edit([t](Product p) {
            p.nameAr = t;
            return p;
        });
    });
    // While typed, only the code and the type its shape shows; what it fills in once settled.
    connect(m_itemCode, &CodePickerField::changed, this, [this](const QString &code) {
        edit([code](Product p) {
            // When the shape of a half-typed code shows no type, the product keeps the type it
            // had.
            p.itemType = itemTypeOf(code).value_or(p.itemType);
            p.itemCode = code;
            return p;
        });
    });
    onCodeSettled(m_itemCode, this, [this](const QString &code) {
        // Takes the codes known when the code settles, not those known when the signal was
        // connected.
        const QList<EgsCodeRequest> codes = m_codes;
        edit([code, codes](Product p) { return withItemCode(std::move(p), code, codes); });
    });
    connect(m_internal, &SyncedTextField::changed, this, [this](const QString &t) {
        edit([t](Product p) {
            p.internalCode = t;
            return p;
        });
    });
    connect(m_price, &DecimalField::changed, this, [this](const std::optional<Decimal> &price) {
        edit([price](Product p) {
            p.unitPrice = price;
            return p;
        });
    });
    connect(m_unit, &CodePickerField::changed, this, [this](const QString &unit) {
        edit([unit](Product p) {
            p.unitType = unit;
            return p;
        });
    });
    connect(m_taxes, &TaxesEditor::addRequested, this, [this] {
        edit([](Product p) {
            // The empty tax goes to the end of the list; anything it lacks is marked only once
            // problems are being shown.
            p.taxes.append(TaxDraft{});
            return p;
        });
    });
    connect(m_taxes, &TaxesEditor::changed, this, [this](int index, const TaxDraft &tax, const QString &) {
        // The index comes from a row on screen, so it is checked against the list: with two taxes,
        // index 2 or -1 leaves the product unchanged. The removal below does the same.
        edit([index, tax](Product p) {
            if (index >= 0 && index < p.taxes.size())
                p.taxes[index] = tax;
            return p;
        });
    });
    connect(m_taxes, &TaxesEditor::removeRequested, this, [this](int index) {
        edit([index](Product p) {
            if (index >= 0 && index < p.taxes.size())
                p.taxes.removeAt(index);
            return p;
        });
    });
    connect(m_onTill, &QAbstractButton::toggled, this, [this](bool on) {
        edit([on](Product p) {
            p.onTill = on;
            return p;
        });
    });
    connect(m_newCode, &QPushButton::clicked, this, [this] { detach(requestNewCode(), Logger::get(u"Catalogue")); });

    // Read before retranslate() below, because its refresh() is the first to show them.
    m_categories = listOf(c.read(services.receipts.productCategoriesProvider));
    m_codes = listOf(c.read(services.repositories.myCodesProvider));
    m_connected = c.read(services.data.erpConnectedProvider);
    // The callbacks hold a bare this, so the subscriptions are kept with the editor in m_watches.
    // A category made from the picker can be chosen before this list contains it; the refresh here
    // then lets the picker find and highlight it.
    m_watches.push_back(c.listen<AsyncValue<QList<ProductCategory>>>(
        services.receipts.productCategoriesProvider, [this](const auto &v) {
            m_categories = listOf(v);
            refresh();
        }));
    m_watches.push_back(c.listen<AsyncValue<QList<EgsCodeRequest>>>(services.repositories.myCodesProvider,
                                                                     [this](const auto &v) {
                                                                         m_codes = listOf(v);
                                                                         refresh();
                                                                     }));
    m_watches.push_back(c.listen<bool>(services.data.erpConnectedProvider, [this](bool on) {
        m_connected = on;
        refresh();
    }));
    m_unit->setEntries(m_tables->unitTypes());
    retranslate();
    refreshTheme();
}

void ProductEditor::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // A new one is named first.
    if (m_isNew && !m_focused) {
        // A widget can be shown more than once, and later showings must not pull the focus back to
        // the name.
        m_focused = true;
        QPointer<QLineEdit> name = m_name->lineEdit();
        // Waits one turn of the event loop so that the showing is finished. The timer is tied to
        // the editor, and the pointer covers the line edit going away on its own.
        QTimer::singleShot(0, this, [name] {
            if (name)
                name->setFocus(Qt::OtherFocusReason);
        });
    }
}

ProductEditor::~ProductEditor() = default;

// Called once after construction. The delete button exists only for a stored product and has to be
// made first, because the modal takes it in its constructor.
FormModal *ProductEditor::makeModal()
{
    if (!m_isNew) {
        m_delete = new QPushButton;
        connect(m_delete, &QPushButton::clicked, this, [this] { detach(remove(), Logger::get(u"Catalogue")); });
    }
    m_modal = new FormModal(title(), this, QString(), {}, m_header, m_delete, 640);
    // The callback is kept by the modal, so it does not count on the editor still being there.
    // m_saving drops a second press while a save is under way.
    m_modal->setOnPrimary([self = QPointer<ProductEditor>(this)] {
        if (self && !self->m_saving)
            detach(self->save(), Logger::get(u"Catalogue"));
    });
    // Repeated after the constructor's calls, since the delete button and the modal did not exist
    // then and still need their texts and icon.
    retranslate();
    refreshTheme();
    return m_modal;
}

// Takes a function instead of a finished product so that a change arriving late, such as a
// requested code, is laid over what has been typed in the meantime.
void ProductEditor::edit(std::function<Product(Product)> change)
{
    m_product = change(m_product);
    refresh();
}

QStringList ProductEditor::problems() const { return productProblems(m_product); }

// Paths are those of productProblems(), such as "name" or "variants.1.name", and each one found
// reads as "required". Nothing is marked until a save has been refused; after that the marks
// follow every edit, because the problems are worked out afresh on each call.
std::optional<QString> ProductEditor::problemAt(const QString &path) const
{
    if (!m_showProblems || !problems().contains(path))
        return std::nullopt;
    return requiredText.text(activeL10n());
}

QString ProductEditor::title() const { return (m_isNew ? titleNew : titleEdit).text(activeL10n()); }

// Serves as the hint under the price and is computed on each refresh, so it follows both the price
// and the taxes as they change.
QString ProductEditor::priceLine() const
{
    const auto figure = priceWithTax(m_product);
    if (!figure)
        return noPriceLine.text(activeL10n());
    return Formats::moneyAmount(*figure) + withTax.text(activeL10n());
}

QString ProductEditor::statusText() const
{
    // m_lastRequested goes in beside the list, so that a code requested from this form can count
    // before m_codes includes it.
    switch (codeStatus(m_product.itemCode, m_codes, m_lastRequested)) {
    case CodeStatus::approved: return approvedText.text(activeL10n());
    case CodeStatus::waiting: return waitingText.text(activeL10n());
    case CodeStatus::none: break;
    }
    return {};
}

QString ProductEditor::headerChip() const
{
    if (m_product.itemCode.isEmpty())
        return {};
    // A code "X1" reads "X1 · GS1" for the gs1 type and "X1 · EGS" for any other.
    return m_product.itemCode + u" · "_s + (m_product.itemType == ItemType::gs1 ? u"GS1"_s : u"EGS"_s);
}

void ProductEditor::updateHeader()
{
    const QString chip = headerChip();
    // This runs on every refresh, so the chip is replaced only when its text differs.
    if (!m_chip || m_chip->label() != chip) {
        delete m_chip;
        m_chip = chip.isEmpty() ? nullptr : new ModalChip(chip, std::nullopt, true, false, m_header);
        if (m_chip)
            m_headerLayout->insertWidget(0, m_chip);
    }
    const CodeStatus status = codeStatus(m_product.itemCode, m_codes, m_lastRequested);
    // Packs status and language into one number: a status of value 1 is 11 in English and 1
    // otherwise. A change of language therefore replaces the badge too, as its text is set when it
    // is made.
    const int kind = int(status) + (activeL10n().isEnglish() ? 10 : 0);
    // The second half covers a badge that is missing although the stored kind already matches.
    if (kind != m_statusKind || (!m_status && status != CodeStatus::none)) {
        delete m_status;
        m_status = nullptr;
        if (status != CodeStatus::none)
            m_status = new StatusBadge(statusText(), status == CodeStatus::approved ? BadgeTone::success : BadgeTone::pending,
                                       false, m_header);
        // Behind the chip if there is one, and before the stretch either way.
        if (m_status)
            m_headerLayout->insertWidget(m_chip ? 1 : 0, m_status);
        m_statusKind = kind;
    }
    // The chip is absent exactly when the item code is empty, so a product without a code shows no
    // header at all.
    m_header->setVisible(m_chip != nullptr);
}

// Writes all of m_product and the flags into the widgets. It runs inside the fields' own signals
// and on every keystroke, so running it again with nothing changed must make no difference.
void ProductEditor::refresh()
{
    const AppLocalizations &l = activeL10n();
    m_name->setValue(m_product.nameEn);
    m_name->setError(problemAt(u"name"_s));
    m_arabic->setValue(m_product.nameAr);
    QList<CodeEntry> options = itemCodeOptions(AsyncValue<QList<EgsCodeRequest>>::data(m_codes));
    m_itemCode->setEntries(options);
    m_itemCode->setValue(m_product.itemCode);
    // The condition groups as (code not blank or new product): only a stored product whose code is
    // blank gets the hint that the till will ask for one.
    m_itemCode->setHint((!m_product.itemCode.trimmed().isEmpty() || m_isNew ? approvedCodeHint : noCodeHint).text(l));
    m_internal->setValue(m_product.internalCode);
    m_newCode->setVisible(m_connected);
    m_newCode->setEnabled(!m_preparing && !m_saving);
    // While the proposal is prepared, a turning ring stands in the add icon's place.
    if (m_preparing) {
        m_newCodeSpinner->start(newCodeText.text(l));
    } else {
        m_newCodeSpinner->stop();
        m_newCode->setText(newCodeText.text(l));
    }
    // One product has either a category or none, so it is never undecided, and an empty category
    // highlights "not categorized".
    m_picker->setState(m_categories, m_product.categoryId, false);
    m_price->setValue(m_product.unitPrice);
    m_price->setHint(priceLine());
    m_unit->setValue(m_product.unitType);
    m_unit->setError(problemAt(u"unitType"_s));
    // The lookup turns a row and a key into a path: row 0 with key "k" asks for "taxes.0.k". It is
    // set before the taxes, so the rows are filled with it in place. The variants below use the
    // same scheme.
    m_taxes->setIssueFor([this](int index, const QString &key) {
        return problemAt(u"taxes."_s + QString::number(index) + u'.' + key);
    });
    m_taxes->setTaxes(m_product.taxes);
    m_variants->setProduct(m_product, [this](int index) {
        return problemAt(u"variants."_s + QString::number(index) + u".name"_s);
    });
    {
        // Without the blocker a changed state would emit toggled, and its handler would start
        // another edit() and refresh() inside this one. The braces end the blocking straight
        // after.
        const QSignalBlocker quiet(m_onTill);
        m_onTill->setChecked(m_product.onTill);
    }
    updateHeader();
    if (m_modal) {
        m_modal->titleLabel()->setText(title());
        if (m_modal->primaryButton())
            m_modal->primaryButton()->setEnabled(!m_saving);
    }
    if (m_delete)
        m_delete->setEnabled(!m_saving);
}

QCoro::Task<> ProductEditor::save()
{
    QPointer<ProductEditor> self(this);
    // A product with problems is not sent: the marks are switched on and the form stays open.
    if (!productProblems(m_product).isEmpty()) {
        m_showProblems = true;
        refresh();
        co_return;
    }
    // Set before the first wait, and the refresh disables the primary, delete and new code
    // buttons, so no second save can start from them.
    m_saving = true;
    refresh();
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    try {
        auto saving = catalog->saveProducts({m_product});
        co_await saving;
        // The editor can be gone by the time the save ends, so from here on it is reached only
        // through self.
        if (self) {
            self->m_saving = false;
            closeFormModal(self->m_modal);
        }
    } catch (...) {
        // After a failure the form stays open with its contents and the buttons come back, ready
        // for another try.
        if (self) {
            self->m_saving = false;
            self->refresh();
            showFailureSnackBar(self, std::current_exception());
        }
    }
}

// Asks first, then deletes by id. The modal closes only after the repository has finished; a
// failure leaves it open and shows the error.
QCoro::Task<> ProductEditor::remove()
{
    QPointer<ProductEditor> self(this);
    const AppLocalizations &l = activeL10n();
    const QString name = m_product.name(catalogueLanguage());
    auto asking = confirmDialog(this, deleteMessage.text(l), deleteText.text(l),
                                productDeleteOpen.text(l) + name + productDeleteClose.text(l), true);
    const bool yes = co_await asking;
    // The question may outlive the editor, so both the answer and the editor are checked before
    // any member is used.
    if (!yes || !self)
        co_return;
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    try {
        auto deleting = catalog->deleteProduct(m_product.id);
        co_await deleting;
        if (self)
            closeFormModal(self->m_modal);
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    }
}

// Works in two stages: it first gathers the codes and the catalogue to propose a code, then lets
// the dialog request it. The result only goes into the form; the product is stored when save()
// runs.
QCoro::Task<> ProductEditor::requestNewCode()
{
    QPointer<ProductEditor> self(this);
    // A local copy of the pointer, so that reaching the services after a wait does not go through
    // the editor.
    AppServices *services = &m_services;
    Container &c = services->container();
    m_preparing = true;
    refresh();
    QString proposal;
    try {
        QList<EgsCodeRequest> codes;
        // A Failure while fetching the codes is not fatal: the list already held by the provider
        // takes its place. Other exceptions, and a failure to read the products below, reach the
        // outer handler, which shows the error and ends the request.
        try {
            auto reading = c.read(services->repositories.codeRepositoryProvider)->myCodes();
            codes = co_await reading;
        } catch (const Failure &) {
            if (!self)
                co_return;
            codes = listOf(c.read(services->repositories.myCodesProvider));
        }
        if (!self)
            co_return;
        auto listing = c.read(services->receipts.catalogRepositoryProvider)->products();
        const QList<Product> catalogue = co_await listing;
        if (!self)
            co_return;
        // m_product is read after both waits, so the proposal takes in what was typed while they
        // ran.
        proposal = proposeCode(m_product, codes, catalogue, c.read(services->data.ownRinProvider));
    } catch (...) {
        if (self) {
            self->m_preparing = false;
            self->refresh();
            showFailureSnackBar(self, std::current_exception());
        }
        co_return;
    }
    // Cleared before the dialog opens, so the ring stops turning once the proposal is ready rather
    // than when the dialog is answered.
    m_preparing = false;
    refresh();
    const RequestCodeDialog dialog = c.read(services->catalogue.requestCodeDialogProvider);
    auto asking = dialog(this, RequestCodeArgs{proposal, std::nullopt, m_product.nameEn.trimmed(), m_product.nameAr.trimmed()});
    const std::optional<NewEgsCodeRequest> request = co_await asking;
    if (!request || !self)
        co_return;
    // Has to be set before edit(), whose refresh works out the header's status from it.
    self->m_lastRequested = request->itemCode;
    self->edit([r = *request](Product p) { return withRequestedCode(std::move(p), r); });
}

void ProductEditor::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_name->setLabel(nameOnReceipts.text(l));
    m_arabic->setLabel(arabicNameText.text(l));
    m_itemCode->setLabel(itemCodeText.text(l));
    m_internal->setLabel(internalText.text(l));
    m_categoryHeading->setText(categoryText.text(l));
    m_price->setLabel(priceText.text(l));
    m_unit->setLabel(unitText.text(l));
    m_tillLabel->setText(showOnTill.text(l));
    m_tillLine->setText(hiddenLine.text(l));
    m_onTill->setAccessibleName(showOnTill.text(l));
    if (m_delete)
        m_delete->setText(deleteText.text(l));
    if (m_modal && m_modal->primaryButton())
        m_modal->primaryButton()->setText((m_isNew ? addProductText : saveProductText).text(l));
    // The title, hints, error texts, the new code label and the status badge get their language in
    // refresh(), so it has to follow the labels.
    refresh();
}

void ProductEditor::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_categoryHeading, catalogueFont(this, 14, 600), t.ink);
    styleLabel(m_tillLabel, catalogueFont(this, 14, 500), t.ink);
    styleLabel(m_tillLine, catalogueFont(this, 12.5), t.inkMuted);
    // While the ring turns it stands in the icon's place, and setting the add icon now would
    // overwrite it.
    if (!m_newCodeSpinner->running())
        m_newCode->setIcon(themedIcon(IconSubject::add, t.primary));
    if (m_delete)
        m_delete->setIcon(themedIcon(IconSubject::deleteOutline, t.dangerInk));
}

} // namespace ravlo
