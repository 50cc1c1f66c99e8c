/*
 * Runs the two modals that change many products at once: one writes a single item code to all of
 * them, the other moves them into one category. A show function builds an editor, has makeModal()
 * wrap it in a FormModal and waits until the modal has run. Input handlers and provider listeners
 * change members and then call refresh(), which pushes those members into the widgets. The primary
 * button starts save() detached; it gives changeProducts a function that edits one product copy,
 * then reports the count and closes the modal. On failure the modal stays open and the button is
 * enabled again.
 */
#include "presentation/features/products/view/bulk_editors.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/features/invoice_editor/item_code_options.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/features/products/view/category_picker.h"
#include "presentation/features/products/view/storage_notices.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/message_host.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Tx codeLine{u"Only the item code changes. Names, prices and internal codes stay as they are.",
                      u"يتغير كود الصنف فقط. الأسماء والأسعار والأكواد الداخلية تبقى كما هي."};
// Takes the place of the usual hint when the picked products' codes differ, because saving
// overwrites them.
constexpr Tx mixedHint{u"They have different codes now: this one replaces them all.",
                       u"أكوادها مختلفة الآن: هذا الكود يحل محلها كلها."};
constexpr Tx differentCategories{u"They are in different categories now: pick the one for all of them.",
                           u"هي في فئات مختلفة الآن: اختر فئة واحدة لها كلها."};
// The leading space matters: the text is joined straight onto the number, as in "+3 more".
constexpr Tx moreTail{u" more", u" أخرى"};
constexpr int kNamedChips = 12;

// changeProducts takes ids because it reads the stored catalogue again; the products held by an
// editor serve for these ids, the names, the count and the starting values, and are not what gets
// saved.
QSet<QString> idsOf(const QList<Product> &products)
{
    QSet<QString> ids;
    for (const Product &p : products)
        ids.insert(p.id);
    return ids;
}

} // namespace

// The editor is created without a parent and becomes the modal's content in makeModal(). Nothing
// is returned, so a caller can't tell from the result whether the change was saved or the modal
// was dismissed.
QCoro::Task<> showBulkCodeEditor(QWidget *context, AppServices &services, QList<Product> products)
{
    auto *editor = new BulkCodeEditor(services, std::move(products));
    auto running = runFormModal(context, editor->makeModal());
    co_await running;
}

// Same flow as for the code, but here makeModal() also refreshes, so the button starts disabled
// when no category has been settled yet.
QCoro::Task<> showBulkCategoryEditor(QWidget *context, AppServices &services, QList<Product> products)
{
    auto *editor = new BulkCategoryEditor(services, std::move(products));
    auto running = runFormModal(context, editor->makeModal());
    co_await running;
}

// With 15 products, the loop makes chips for the first 12 and the label reads "+3 more". The texts
// are set once here, in the language of that moment.
ProductNames::ProductNames(const QList<Product> &products, QWidget *parent) : ThemedWidget(parent)
{
    auto *flow = new LineFlowLayout(this, 6, 6);
    const QString lang = catalogueLanguage();
    for (qsizetype i = 0; i < products.size() && i < kNamedChips; ++i)
        flow->addWidget(new ModalChip(products[i].name(lang), std::nullopt, false, true, this));
    // With exactly 12 products the chips name them all, so no label is made and m_more stays null.
    if (products.size() > kNamedChips) {
        m_more = plainLabel(this);
        m_more->setText(u'+' + QString::number(products.size() - kNamedChips) + moreTail.text(activeL10n()));
        styleLabel(m_more, catalogueFont(this, 12.5), tokens().inkMuted);
        flow->addWidget(m_more);
    }
}

// Reads the labels back from the widgets, as no list of names is kept. Each chip is created with
// this widget as its parent, so searching the direct children finds them.
QStringList ProductNames::chips() const
{
    QStringList names;
    for (ModalChip *chip : findChildren<ModalChip *>(Qt::FindDirectChildrenOnly))
        names << chip->label();
    return names;
}

QString ProductNames::moreText() const { return m_more ? m_more->text() : QString(); }

// m_code and m_mixed are worked out from m_products, not from the parameter, which has been moved
// from by then. This relies on m_products being declared before them in the class.
BulkCodeEditor::BulkCodeEditor(AppServices &services, QList<Product> products, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_products(std::move(products)), m_code(sharedItemCode(m_products)),
      m_mixed(mixedItemCodes(m_products)), m_line(plainLabel(this)),
      m_field(new CodePickerField(m_code, {}, itemCodeText.text(activeL10n()), this)), m_names(new ProductNames(m_products, this)),
      m_note(new StorageNote(services, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_line->setWordWrap(true);
    layout->addWidget(m_line);
    layout->addWidget(m_field);
    layout->addWidget(m_names);
    layout->addWidget(m_note);
    Container &c = services.container();
    // The current value is read first so that the refresh at the end of the constructor already
    // has codes to offer; the listener then replaces them whenever the provider changes.
    m_codes = listOf(c.read(services.repositories.myCodesProvider));
    m_watches.push_back(c.listen<AsyncValue<QList<EgsCodeRequest>>>(services.repositories.myCodesProvider,
                                                                     [this](const auto &v) {
                                                                         m_codes = listOf(v);
                                                                         refresh();
                                                                     }));
    // The typed text goes into m_code first, and refresh() then sets the field, its entries and
    // its error from the members. save() reads m_code, not the field.
    connect(m_field, &CodePickerField::changed, this, [this](const QString &code) {
        m_code = code;
        refresh();
    });
    styleLabel(m_line, catalogueFont(this, 13.5), tokens().inkSoft);
    // Comes last because it ends in refresh(), which needs the widgets and m_codes from above.
    retranslate();
}

FormModal *BulkCodeEditor::makeModal()
{
    m_modal = new FormModal(activeL10n().bulkCodeTitle(m_products.size()), this,
                            activeL10n().bulkCodeSubmit(m_products.size()), {}, nullptr, nullptr, 640);
    // The callback holds a QPointer because the modal could call it after the editor is gone. The
    // m_saving test keeps a second save from starting while one is still waiting.
    m_modal->setOnPrimary([self = QPointer<BulkCodeEditor>(this)] {
        if (self && !self->m_saving)
            detach(self->save(), Logger::get(u"Catalogue"));
    });
    return m_modal;
}

// Brings the field and the button in line with the members. Any change to m_code, m_codes,
// m_showProblems or m_saving has to be followed by a call to it.
void BulkCodeEditor::refresh()
{
    const AppLocalizations &l = activeL10n();
    m_field->setEntries(itemCodeOptions(AsyncValue<QList<EgsCodeRequest>>::data(m_codes)));
    m_field->setValue(m_code);
    // An empty code isn't marked until a save has been tried. From then on the mark follows the
    // text: it goes once a code is typed and returns if the field is emptied or holds only spaces.
    m_field->setError(m_showProblems && m_code.trimmed().isEmpty() ? std::optional<QString>(requiredText.text(l))
                                                                    : std::nullopt);
    m_field->setHint((m_mixed ? mixedHint : approvedCodeHint).text(l));
    // The constructor gets here before makeModal() has run, so there may be no modal yet.
    if (m_modal && m_modal->primaryButton())
        m_modal->primaryButton()->setEnabled(!m_saving);
}

// An empty code ends the call with the error shown and nothing written. Otherwise the change runs
// while the button is disabled, and m_saving is reset on both the success and the failure path if
// the editor still exists.
QCoro::Task<> BulkCodeEditor::save()
{
    // The editor can be destroyed while the coroutine is suspended, so after the co_await its
    // members are reached through self and only once self has been checked.
    QPointer<BulkCodeEditor> self(this);
    // Spaces around the code are dropped before the check and the write: " 1001 " is stored as
    // "1001", and "   " counts as empty.
    const QString code = m_code.trimmed();
    if (code.isEmpty()) {
        m_showProblems = true;
        refresh();
        co_return;
    }
    // Set before the first suspension, so that a further press of the button finds it and does
    // nothing.
    m_saving = true;
    refresh();
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    try {
        // The code is captured by value and so does not depend on the editor staying alive or on
        // later typing. The copy starts from the stored product, and only its code and type are
        // changed; when the code's shape shows no type, the product keeps the one it has.
        auto changing = changeProducts(catalog, idsOf(m_products), [code](const Product &p) -> std::optional<Product> {
            Product copy = p;
            copy.itemCode = code;
            copy.itemType = itemTypeOf(code).value_or(p.itemType);
            return copy;
        });
        const qsizetype n = co_await changing;
        if (!self)
            co_return;
        self->m_saving = false;
        showMessage(self, activeL10n().bulkCodeDone(n, Formats::ltr(code)));
        closeFormModal(self->m_modal);
    } catch (...) {
        // With the editor gone there is no widget to show the failure on, so it is dropped.
        if (self) {
            self->m_saving = false;
            self->refresh();
            showFailureSnackBar(self, std::current_exception());
        }
    }
}

void BulkCodeEditor::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_line->setText(codeLine.text(l));
    m_field->setLabel(itemCodeText.text(l));
    // The titles carry the number of products and are built anew, since makeModal() set them in
    // the language of that time.
    if (m_modal) {
        m_modal->titleLabel()->setText(l.bulkCodeTitle(m_products.size()));
        m_modal->primaryButton()->setText(l.bulkCodeSubmit(m_products.size()));
    }
    refresh();
}

BulkCategoryEditor::BulkCategoryEditor(AppServices &services, QList<Product> products, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_products(std::move(products)), m_line(plainLabel(this)),
      m_names(new ProductNames(m_products, this)), m_note(new StorageNote(services, this))
{
    Container &c = services.container();
    m_categories = listOf(c.read(services.receipts.productCategoriesProvider));
    // The two levels of optional mean different things. No outer value says the products differ,
    // so the user must choose. An outer value holding none says that all of them are without a
    // category, which is already a settled target: m_target is then empty and m_made is true.
    if (const auto shared = sharedCategory(m_products, CategoryTree(m_categories))) {
        m_target = *shared;
        m_made = true;
    }
    // Has to exist before retranslate() below, whose refresh() sets its state.
    m_picker = new CategoryPicker(services, [this](std::optional<QString> id) { choose(std::move(id)); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_line->setWordWrap(true);
    layout->addWidget(m_line);
    layout->addSpacing(8);
    layout->addWidget(m_picker);
    layout->addSpacing(16);
    layout->addWidget(m_names);
    layout->addSpacing(16);
    layout->addWidget(m_note);
    m_watches.push_back(c.listen<AsyncValue<QList<ProductCategory>>>(services.receipts.productCategoriesProvider,
                                                                      [this](const auto &v) {
                                                                          m_categories = listOf(v);
                                                                          refresh();
                                                                      }));
    styleLabel(m_line, catalogueFont(this, 13.5), tokens().inkSoft);
    retranslate();
}

FormModal *BulkCategoryEditor::makeModal()
{
    m_modal = new FormModal(activeL10n().bulkCategoryTitle(m_products.size()), this,
                            activeL10n().bulkCategorySubmit(m_products.size()), {}, nullptr, nullptr, 640);
    m_modal->setOnPrimary([self = QPointer<BulkCategoryEditor>(this)] {
        if (self && self->m_made && !self->m_saving)
            detach(self->save(), Logger::get(u"Catalogue"));
    });
    // Needed here because the refresh in the constructor ran before the button existed; without it
    // the button would be enabled although no category is chosen.
    refresh();
    return m_modal;
}

// An empty id is a real choice, "Not categorized". That is why m_made records the choosing
// separately from m_target.
void BulkCategoryEditor::choose(std::optional<QString> id)
{
    m_target = std::move(id);
    m_made = true;
    refresh();
}

void BulkCategoryEditor::refresh()
{
    // The line about different categories is of use only until a choice is made, so it is hidden
    // from then on.
    m_line->setVisible(!m_made);
    m_picker->setState(m_categories, m_target, !m_made);
    if (m_modal && m_modal->primaryButton())
        m_modal->primaryButton()->setEnabled(m_made && !m_saving);
}

QCoro::Task<> BulkCategoryEditor::save()
{
    QPointer<BulkCategoryEditor> self(this);
    m_saving = true;
    refresh();
    // Copied before the wait, so that a choice made during the save changes neither what is
    // written nor what the message names.
    const std::optional<QString> target = m_target;
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    try {
        auto changing = changeProducts(catalog, idsOf(m_products), [target](const Product &p) -> std::optional<Product> {
            // Returning no value leaves the product as it is, so those already in the target
            // category are not saved again. They still count in the result, which is the number of
            // products matched by id.
            if (p.categoryId == target)
                return std::nullopt;
            Product copy = p;
            copy.categoryId = target;
            return copy;
        });
        const qsizetype n = co_await changing;
        if (!self)
            co_return;
        self->m_saving = false;
        // The tree is built after the wait from the categories as they are now. When it finds none
        // for the target, as with an empty target, the message says "Not categorized".
        const CategoryTree tree(self->m_categories);
        const auto category = tree[target];
        const QString label = category ? tree.pathOf(*category, catalogueLanguage()) : notCategorizedText.text(activeL10n());
        showMessage(self, activeL10n().bulkMovedTo(n, label));
        closeFormModal(self->m_modal);
    } catch (...) {
        if (self) {
            self->m_saving = false;
            self->refresh();
            showFailureSnackBar(self, std::current_exception());
        }
    }
}

void BulkCategoryEditor::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_line->setText(differentCategories.text(l));
    if (m_modal) {
        m_modal->titleLabel()->setText(l.bulkCategoryTitle(m_products.size()));
        m_modal->primaryButton()->setText(l.bulkCategorySubmit(m_products.size()));
    }
    refresh();
}

} // namespace ravlo
