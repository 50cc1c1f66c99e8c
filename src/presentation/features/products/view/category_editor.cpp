/*
 * Lets the user create, change or delete one product category, including which products belong to
 * it. The editor holds a working copy of the category and a set of ticked product ids; handlers
 * change these and call refresh(), which rewrites the fields, swatches, product rows and buttons
 * from them. Nothing is stored until save() hands the category and the ticks to the repository
 * together. A successful save passes the category's id to the done callback, while a deletion
 * closes the modal without calling it. Provider listeners renew the products and categories
 * underneath without discarding the user's edits.
 */
#include "presentation/features/products/view/category_editor.h"

#include "core/logging/logger.h"
#include "domain/services/draft_factory.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/features/products/view/storage_notices.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/synced_text_field.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Tx titleNewMain{u"New category", u"فئة جديدة"};
constexpr Tx titleNewSub{u"New sub-category", u"فئة فرعية جديدة"};
// Ends in a space because title() appends the category's name directly.
constexpr Tx editLead{u"Edit ", u"تعديل "};
constexpr Tx primaryNew{u"Create category", u"إنشاء الفئة"};
constexpr Tx primaryEdit{u"Save", u"حفظ"};
constexpr Tx subOfText{u"Sub-category of", u"فئة فرعية من"};
constexpr Tx noneMain{u"None: a main category", u"لا شيء: فئة رئيسية"};
constexpr Tx hasSubsLine{u"It has sub-categories, so it stays a main category.", u"لها فئات فرعية، فتبقى فئة رئيسية."};
constexpr Tx colourHeading{u"Colour on the till", u"اللون في شاشة البيع"};
constexpr Tx productsHeading{u"Products in it", u"منتجاتها"};
constexpr Tx productsLine{u"A product has one category: picking it here moves it.",
                          u"للمنتج فئة واحدة: اختياره هنا ينقله إليها."};
constexpr Tx findHint{u"Find a product", u"ابحث عن منتج"};
// The parenthesis is left open here; selectAllTitle() adds the number and closes it.
constexpr Tx selectAllLead{u"Select all (", u"تحديد الكل ("};
// deleteOpen and deleteClose surround the category's name in the title of the confirmation, with
// the quotation marks of each language.
constexpr Tx deleteOpen{u"Delete “", u"حذف «"};
constexpr Tx deleteClose{u"”?", u"»؟"};
constexpr Tx deleteNoSubs{u"Its products stay, under Not categorized.", u"تبقى منتجاتها تحت «بدون فئة»."};

// A row of the products list: tick, name, and the chip of the category it is in now.
class ProductTickDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One constant height for all rows, which setUniformItemSizes() on the list depends on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 40}; }

    // Positions are worked out as for a left-to-right row and mirrored through visual() just
    // before drawing. The tick box takes x 12 to 32 and the name starts at 44; the chip sits 12 px
    // from the far edge.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        const J8Tokens &t = J8Tokens::of(view);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect r = option.rect;
        // Mirrors a rectangle within the row. It must be applied once to each: a second pass would
        // put it back on the wrong side.
        auto visual = [&](QRect x) { return rtl ? QStyle::visualRect(Qt::RightToLeft, r, x) : x; };
        // The view uses one painter for many rows, so the pen, brush, font and hints set here must
        // not carry over to the next.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool ticked = index.data(CategoryProductsModel::ticked).toBool();
        QRect box(r.left() + 12, r.top() + (r.height() - 20) / 2, 20, 20);
        themedIcon(ticked ? IconSubject::checkBox : IconSubject::checkBoxBlank, ticked ? t.primary : t.inkMuted)
            .paint(p, visual(box));
        const QString chip = index.data(CategoryProductsModel::chipText).toString();
        QFont chipFont = catalogueFont(view, 12, 500);
        // The 34 px cover the dot, the gaps and a little slack. The chip may take half the row at
        // most, so a long category path can't push the name out. In a row 400 px wide, a chip text
        // of 60 px gives a chip of 94.
        const int chipWidth = chip.isEmpty() ? 0 : std::min(QFontMetrics(chipFont).horizontalAdvance(chip) + 34, r.width() / 2);
        // Leaves 12 px at the far edge and, if there is a chip, its width plus a gap of 8: in the
        // same row the name gets 400 - 56 - 102 = 242 px.
        QRect name(r.left() + 44, r.top(), r.width() - 44 - 12 - (chipWidth ? chipWidth + 8 : 0), r.height());
        QFont nameFont = catalogueFont(view, 14);
        p->setFont(nameFont);
        p->setPen(t.ink);
        const QString text = QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, name.width());
        // The rectangle is already mirrored, so the side is chosen explicitly and AlignAbsolute
        // keeps Qt from swapping it again.
        p->drawText(visual(name), int(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft)), text);
        if (chipWidth) {
            QRect pill(r.right() - 12 - chipWidth, r.top() + (r.height() - 24) / 2, chipWidth, 24);
            pill = visual(pill);
            p->setPen(QPen(t.line, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            // These offsets start from the pill's left edge after mirroring, so in a right-to-left
            // row the dot and the label are mirrored once more, this time inside the pill.
            QRect dot(pill.left() + 10, pill.center().y() - 4, 8, 8);
            QRect label(pill.left() + 24, pill.top(), pill.width() - 32, pill.height());
            if (rtl) {
                dot = QStyle::visualRect(Qt::RightToLeft, pill, QRect(pill.left() + 10, pill.center().y() - 4, 8, 8));
                label = QStyle::visualRect(Qt::RightToLeft, pill, label);
            }
            p->setPen(Qt::NoPen);
            p->setBrush(index.data(CategoryProductsModel::chipColour).value<QColor>());
            p->drawEllipse(dot);
            p->setFont(chipFont);
            p->setPen(t.inkSoft);
            p->drawText(label, int(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft)),
                        QFontMetrics(chipFont).elidedText(chip, Qt::ElideRight, label.width()));
        }
        p->restore();
    }
};

// Just an outline without a fill; the box that holds the search field and the product list uses
// it.
class RoundedBox final : public ThemedWidget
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
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// The done callback given to the editor is what yields a value, and save() calls it with the
// stored id. The category and parentId are copied into the builder, but services is captured by
// reference and must outlive the modal.
QCoro::Task<std::optional<QString>> showCategoryEditor(QWidget *context, AppServices &services,
                                                       std::optional<ProductCategory> category,
                                                       std::optional<QString> parentId)
{
    auto showing = showFormModal<QString>(context, [&services, category, parentId](std::function<void(QString)> done) {
        auto *editor = new CategoryEditor(services, category, parentId, std::move(done));
        return editor->makeModal();
    });
    co_return co_await showing;
}

// The colour's label serves as accessible name and tooltip, since the swatch draws no text.
ColourSwatch::ColourSwatch(std::uint32_t colour, QWidget *parent) : QAbstractButton(parent), m_colour(colour)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(colourLabel(colour));
    setToolTip(colourLabel(colour));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// When checked, the 3 px ring straddles the edge of the disc, covering radius 15.5 to 18.5, and
// the faint glow shows outside it up to 20. Unchecked, the plain disc of radius 17 is drawn.
void ColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = categoryColour(m_colour);
    const QPointF centre = QRectF(rect()).center();
    if (isChecked()) {
        QColor glow = colour;
        glow.setAlphaF(0.3);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, 20, 20);
        p.setPen(QPen(J8Tokens::of(this).surface, 3));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(colour);
    p.drawEllipse(centre, 17, 17);
    if (isChecked())
        themedIcon(IconSubject::check, Qt::white).paint(&p, QRect(int(centre.x()) - 9, int(centre.y()) - 9, 18, 18));
}

// Replaces all rows in one reset. The tree and the edited category's id come along because data()
// needs them to decide which rows carry a chip.
void CategoryProductsModel::setRows(QList<Product> products, QSet<QString> selected, const CategoryTree &tree,
                                    const QString &categoryId)
{
    beginResetModel();
    m_products = std::move(products);
    m_selected = std::move(selected);
    m_tree = tree;
    m_categoryId = categoryId;
    endResetModel();
}

QVariant CategoryProductsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const Product &p = m_products.at(index.row());
    // The chip tells where a product would be moved from. It is therefore left out for a product
    // without a category, for one stored in the edited category, and where the tree finds no
    // category for the id.
    const auto other = (p.categoryId && *p.categoryId != m_categoryId) ? m_tree[p.categoryId] : std::nullopt;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return p.name(catalogueLanguage());
    case ticked: return m_selected.contains(p.id);
    // Gives the same state as the ticked role in Qt's standard form, for users of the model other
    // than the delegate.
    case Qt::CheckStateRole: return m_selected.contains(p.id) ? Qt::Checked : Qt::Unchecked;
    case chipText: return other ? m_tree.pathOf(*other, catalogueLanguage()) : QString();
    case chipColour: return other ? categoryColour(other->color) : QColor();
    default: return {};
    }
}

// m_productsSection and m_productsBox are parents of members set after them in this list, so they
// have to be initialised first. m_category is a working copy: the stored category does not change
// until save().
CategoryEditor::CategoryEditor(AppServices &services, std::optional<ProductCategory> category,
                               std::optional<QString> parentId, std::function<void(QString)> done, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_isNew(!category), m_done(std::move(done)),
      m_name(new SyncedTextField(QString(), QString(), this)), m_arabic(new SyncedTextField(QString(), QString(), this)),
      m_parent(new SelectField(QString(), this)), m_colourHeading(plainLabel(this)), m_productsSection(new QWidget(this)),
      m_productsHeading(plainLabel(m_productsSection)), m_productsLine(plainLabel(m_productsSection)),
      m_productsBox(new RoundedBox(m_productsSection)), m_search(new SyncedTextField(QString(), QString(), m_productsBox)),
      m_selectAll(new QPushButton(m_productsBox)), m_list(new QListView(m_productsBox)),
      m_model(new CategoryProductsModel(this)), m_note(new StorageNote(services, this))
{
    Container &c = services.container();
    m_categories = listOf(c.read(services.receipts.productCategoriesProvider));
    if (category) {
        m_category = *category;
    } else {
        // A new category gets its id at once, so the comparisons with product and category ids
        // work before it is stored, and save() can report the id.
        m_category.id = DraftFactory::newId();
        m_category.parentId = parentId;
        m_category.color = newCategoryColour(m_categories, parentId);
    }
    const auto products = c.read(services.receipts.productsProvider);
    m_products = listOf(products);
    // Ticks the products that are in the category now. For a new category this gives an empty set,
    // as no product can carry its fresh id yet.
    auto takeSelection = [this](const QList<Product> &list) {
        QSet<QString> ids;
        for (const Product &p : list) {
            if (p.categoryId == m_category.id)
                ids.insert(p.id);
        }
        m_selection = ids;
    };
    // Without a loaded value the selection stays unset, which is not the same as empty: the
    // listener below can then still fill it when the products arrive.
    if (products.value)
        takeSelection(m_products);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *names = new QWidget(this);
    auto *grid = new FormGridLayout(names, 200);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_name);
    grid->addWidget(m_arabic);
    layout->addWidget(names);
    layout->addWidget(m_parent);
    auto *colours = new QVBoxLayout;
    colours->setSpacing(8);
    colours->addWidget(m_colourHeading);
    auto *swatchRow = new QWidget(this);
    auto *flow = new LineFlowLayout(swatchRow, 10, 10);
    for (std::uint32_t colour : categoryPalette()) {
        auto *s = new ColourSwatch(colour, swatchRow);
        flow->addWidget(s);
        m_swatches << s;
        // The swatch only reports its colour; refresh() decides which swatches are checked.
        connect(s, &QAbstractButton::clicked, this, [this, colour] { setColour(colour); });
    }
    colours->addWidget(swatchRow);
    layout->addLayout(colours);

    auto *section = new QVBoxLayout(m_productsSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    section->addWidget(m_productsHeading);
    m_productsLine->setWordWrap(true);
    section->addWidget(m_productsLine);
    section->addSpacing(8);
    section->addWidget(m_productsBox);
    auto *box = new QVBoxLayout(m_productsBox);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(4);
    box->addWidget(m_search);
    m_search->setPrefixIcon(IconSubject::search);
    m_selectAll->setFlat(true);
    m_selectAll->setStyleSheet(QStringLiteral("text-align: start;"));
    box->addWidget(m_selectAll);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ProductTickDelegate(m_list));
    // Six rows of 40 px; a longer list scrolls.
    m_list->setMaximumHeight(240);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    box->addWidget(m_list);
    layout->addWidget(m_productsSection);
    layout->addWidget(m_note);

    // The edited text goes into the working copy, and refresh() then updates what depends on it,
    // such as the error mark and the modal's title.
    connect(m_name, &SyncedTextField::changed, this, [this](const QString &t) {
        m_category.nameEn = t;
        refresh();
    });
    connect(m_arabic, &SyncedTextField::changed, this, [this](const QString &t) {
        m_category.nameAr = t;
        refresh();
    });
    connect(m_parent, &SelectField::changed, this, [this](const QString &id) { chooseParent(id); });
    connect(m_search, &SyncedTextField::changed, this, [this](const QString &t) { setSearch(t); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { toggleShown(); });
    // A click anywhere on the row toggles it, not just one on the drawn box, as the delegate
    // handles no mouse input of its own.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            toggle(m_model->product(index.row()).id);
    });

    m_watches.push_back(c.listen<AsyncValue<QList<Product>>>(services.receipts.productsProvider,
                                                              [this, takeSelection](const auto &v) {
                                                                  m_products = listOf(v);
                                                                  // The ticks are taken from the first loaded products
                                                                  // only. Later changes to the catalogue renew the
                                                                  // rows but leave the user's ticks alone.
                                                                  if (!m_selection && v.value)
                                                                      takeSelection(m_products);
                                                                  refresh();
                                                              }));
    m_watches.push_back(c.listen<AsyncValue<QList<ProductCategory>>>(services.receipts.productCategoriesProvider,
                                                                      [this](const auto &v) {
                                                                          m_categories = listOf(v);
                                                                          refresh();
                                                                      }));
    // Both end in refresh(), so they run after all widgets, connections and starting values are in
    // place.
    retranslate();
    refreshTheme();
}

void CategoryEditor::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // A new one is named first.
    if (m_isNew && !m_focused) {
        // The flag limits this to the first showing; otherwise hiding and showing the editor again
        // would pull the focus back to the name.
        m_focused = true;
        QPointer<QLineEdit> name = m_name->lineEdit();
        // Put off to the next turn of the event loop, so the focus is set after the show event has
        // been handled. The pointer is checked because the field may be gone by then.
        QTimer::singleShot(0, this, [name] {
            if (name)
                name->setFocus(Qt::OtherFocusReason);
        });
    }
}

CategoryEditor::~CategoryEditor() = default;

// The delete button exists only for a stored category and is made first, as the modal takes it as
// an argument.
FormModal *CategoryEditor::makeModal()
{
    if (!m_isNew) {
        m_delete = new QPushButton;
        connect(m_delete, &QPushButton::clicked, this, [this] { detach(remove(), Logger::get(u"Catalogue")); });
    }
    m_modal = new FormModal(title(), this, QString(), {}, nullptr, m_delete, 560);
    // The guard on m_saving keeps a second press from storing the category twice while the first
    // save is waiting.
    m_modal->setOnPrimary([self = QPointer<CategoryEditor>(this)] {
        if (self && !self->m_saving)
            detach(self->save(), Logger::get(u"Catalogue"));
    });
    // The constructor ran these when there was no modal or delete button. Running them again gives
    // the primary button its text, which is empty until now, and the delete button its text and
    // icon.
    retranslate();
    refreshTheme();
    return m_modal;
}

// A name in either language is enough; one made only of spaces doesn't count.
bool CategoryEditor::named() const
{
    return !m_category.nameEn.trimmed().isEmpty() || !m_category.nameAr.trimmed().isEmpty();
}

// For an existing category the title uses the working copy, so it follows the name as it is typed.
// For a new one it changes with the chosen parent.
QString CategoryEditor::title() const
{
    const AppLocalizations &l = activeL10n();
    if (!m_isNew)
        return editLead.text(l) + m_category.name(catalogueLanguage());
    return (m_category.parentId ? titleNewSub : titleNewMain).text(l);
}

// Computed anew on each call from the products and the search text. The rows, the tick state and
// "select all" go through it, so they agree on what is shown.
QList<Product> CategoryEditor::shown() const
{
    QList<Product> list;
    for (const Product &p : m_products) {
        if (p.matches(m_query))
            list << p;
    }
    return list;
}

// Looks at the shown products only: with 5 shown, 5 ticked give all, 3 give some and 0 give none,
// whatever is ticked outside the search.
TickState CategoryEditor::tickState() const
{
    const QList<Product> list = shown();
    const QSet<QString> selection = m_selection.value_or(QSet<QString>());
    qsizetype ticked = 0;
    for (const Product &p : list)
        ticked += selection.contains(p.id) ? 1 : 0;
    // Must come before the comparison below: with nothing shown, 0 equals 0 and would be taken for
    // all.
    if (ticked == 0)
        return TickState::none;
    return ticked == list.size() ? TickState::all : TickState::some;
}

// With a search text the wording changes to say that just the shown products are meant.
QString CategoryEditor::selectAllTitle() const
{
    const AppLocalizations &l = activeL10n();
    const qsizetype n = shown().size();
    if (m_query.trimmed().isEmpty())
        return selectAllLead.text(l) + QString::number(n) + u')';
    return l.selectShownProducts(n);
}

// Counts the whole selection, including ticks that the search hides, so it can exceed the number
// in selectAllTitle(): 8 selected with 3 shown is possible.
QString CategoryEditor::selectedLine() const
{
    const AppLocalizations &l = activeL10n();
    const QString n = QString::number(m_selection.value_or(QSet<QString>()).size());
    return l.isEnglish() ? n + QStringLiteral(" selected") : QStringLiteral("تم تحديد ") + n;
}

// An empty id is the "None" entry, and an id the tree doesn't find is treated the same way.
void CategoryEditor::chooseParent(const QString &parentId)
{
    const CategoryTree tree(m_categories);
    const auto parent = parentId.isEmpty() ? std::nullopt : tree[parentId];
    m_category.parentId = parent ? std::optional<QString>(parent->id) : std::nullopt;
    // A new category takes over its parent's colour, even in place of one picked before; going
    // back to none keeps the colour as it is. An existing category keeps its own.
    if (m_isNew && parent)
        m_category.color = parent->color;
    refresh();
}

void CategoryEditor::setColour(std::uint32_t colour)
{
    m_category.color = colour;
    refresh();
}

void CategoryEditor::setSearch(const QString &text)
{
    m_query = text;
    refresh();
}

// The first tick turns an unset selection into a set one, after which the products listener no
// longer fills it.
void CategoryEditor::toggle(const QString &productId)
{
    QSet<QString> selection = m_selection.value_or(QSet<QString>());
    if (selection.contains(productId))
        selection.remove(productId);
    else
        selection.insert(productId);
    m_selection = selection;
    refresh();
}

// Ticks outside the current search are kept: the toggle adds or removes just the shown products.
void CategoryEditor::toggleShown()
{
    m_selection = toggledAll(m_selection.value_or(QSet<QString>()), shown());
    refresh();
}

// Rewrites the widgets from the members and is called after every change of state. It sets no
// state of the category itself, so calling it once too often does no harm to the edits.
void CategoryEditor::refresh()
{
    const AppLocalizations &l = activeL10n();
    const QString lang = catalogueLanguage();
    const CategoryTree tree(m_categories);
    m_name->setValue(m_category.nameEn);
    m_arabic->setValue(m_category.nameAr);
    // One error on the first name field stands for both, as either name satisfies named(). It
    // appears after a save has been tried and goes once a name is typed.
    m_name->setError(m_showProblems && !named() ? std::optional<QString>(requiredText.text(l)) : std::nullopt);
    QList<SelectField::Item> parents{{QString(), noneMain.text(l)}};
    bool otherMain = false;
    bool parentListed = false;
    for (const ProductCategory &main : tree.mains()) {
        // A category can't be its own parent, so it is left out of the list.
        if (main.id == m_category.id)
            continue;
        otherMain = true;
        parents << SelectField::Item{main.id, main.name(lang)};
        parentListed = parentListed || main.id == m_category.parentId;
    }
    // The current parent may be absent from the main categories, for example because it has been
    // deleted meanwhile. It is added so that the field has an entry for its value, with an empty
    // name when the tree doesn't find it.
    if (m_category.parentId && !parentListed) {
        const auto named = tree[m_category.parentId];
        parents << SelectField::Item{*m_category.parentId, named ? named->name(lang) : QString()};
    }
    // The items are set before the value, which refers to one of them by id.
    m_parent->setItems(parents);
    m_parent->setValue(m_category.parentId.value_or(QString()));
    // With no other main category and no parent, "None" would be the single entry, so the field is
    // hidden.
    m_parent->setVisible(otherMain || m_category.parentId);
    // A category with sub-categories has to stay a main one, since a parent would create a third
    // level. The field is locked and the hint tells why.
    const bool hasSubs = tree.hasSubs(m_category.id);
    m_parent->setFieldEnabled(!hasSubs);
    m_parent->setHint(hasSubs ? std::optional<QString>(hasSubsLine.text(l)) : std::nullopt);
    // The swatches are checkable and flip themselves on a click. Setting all of them here leaves
    // just the matching one checked, even if the user clicks the current colour again.
    for (ColourSwatch *s : m_swatches)
        s->setChecked(s->colour() == m_category.color);
    // Depends on the whole catalogue, not on the search, so a search without a match doesn't hide
    // its own field.
    m_productsSection->setVisible(!m_products.isEmpty());
    const QList<Product> list = shown();
    m_model->setRows(list, m_selection.value_or(QSet<QString>()), tree, m_category.id);
    m_selectAll->setVisible(!list.isEmpty());
    m_selectAll->setText(selectAllTitle() + u"  ·  "_s + selectedLine());
    const TickState state = tickState();
    m_selectAll->setIcon(themedIcon(state == TickState::all    ? IconSubject::checkBox
                                    : state == TickState::some ? IconSubject::checkBoxMixed
                                                               : IconSubject::checkBoxBlank,
                                    state == TickState::none ? tokens().inkMuted : tokens().primary));
    // Neither the modal nor the delete button exists during construction, and a new category has
    // no delete button at all.
    if (m_modal) {
        m_modal->titleLabel()->setText(title());
        if (m_modal->primaryButton())
            m_modal->primaryButton()->setEnabled(!m_saving);
    }
    if (m_delete)
        m_delete->setEnabled(!m_saving);
}

// Without a name it marks the field and stops before anything is stored. Otherwise it waits for
// the repository with the buttons disabled, and a failure leaves the editor open with the edits
// intact.
QCoro::Task<> CategoryEditor::save()
{
    // The editor may be destroyed during the wait, so from there on it is reached through self.
    QPointer<CategoryEditor> self(this);
    if (!named()) {
        m_showProblems = true;
        refresh();
        co_return;
    }
    m_saving = true;
    refresh();
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    // Copied so that the id can still be passed on after the wait without reading the member.
    const QString id = m_category.id;
    try {
        // The category and its ticks go in one call. The selection may still be unset, if the
        // products never loaded, and is then passed as no value instead of as an empty set.
        auto saving = catalog->saveCategory(m_category, m_selection);
        co_await saving;
        if (self) {
            self->m_saving = false;
            if (self->m_done)
                self->m_done(id);
        }
    } catch (...) {
        if (self) {
            self->m_saving = false;
            self->refresh();
            showFailureSnackBar(self, std::current_exception());
        }
    }
}

// Asks first, with a body that depends on whether sub-categories are affected, and deletes only
// after a yes. On success the modal is closed directly, without m_done, so no id is passed on.
QCoro::Task<> CategoryEditor::remove()
{
    QPointer<CategoryEditor> self(this);
    const AppLocalizations &l = activeL10n();
    const qsizetype subs = CategoryTree(m_categories).subsOf(m_category.id).size();
    const QString name = m_category.name(catalogueLanguage());
    auto asking = confirmDialog(this, subs == 0 ? deleteNoSubs.text(l) : l.deleteCategoryWithSubsBody(subs),
                                deleteText.text(l), deleteOpen.text(l) + name + deleteClose.text(l), true);
    const bool yes = co_await asking;
    // The editor can also vanish while the question is open, and m_category is read below, so self
    // is tested together with the answer.
    if (!yes || !self)
        co_return;
    auto catalog = m_services.container().read(m_services.receipts.catalogRepositoryProvider);
    try {
        auto deleting = catalog->deleteCategory(m_category.id);
        co_await deleting;
        if (self)
            closeFormModal(self->m_modal);
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    }
}

// Sets the fixed texts. Those that depend on state, such as the title, the parent list and the
// "select all" line, are set by the refresh() at the end.
void CategoryEditor::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_name->setLabel(nameText.text(l));
    m_arabic->setLabel(arabicNameText.text(l));
    m_parent->setLabel(subOfText.text(l));
    m_colourHeading->setText(colourHeading.text(l));
    m_productsHeading->setText(productsHeading.text(l));
    m_productsLine->setText(productsLine.text(l));
    m_search->lineEdit()->setPlaceholderText(findHint.text(l));
    if (m_delete)
        m_delete->setText(deleteText.text(l));
    if (m_modal && m_modal->primaryButton())
        m_modal->primaryButton()->setText((m_isNew ? primaryNew : primaryEdit).text(l));
    refresh();
}

// The label colours and the icon are resolved from the tokens when they are set, so a theme change
// has to set them again; refresh() does this for the "select all" icon.
void CategoryEditor::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_colourHeading, catalogueFont(this, 14, 600), t.ink);
    styleLabel(m_productsHeading, catalogueFont(this, 14, 600), t.ink);
    styleLabel(m_productsLine, catalogueFont(this, 12.5), t.inkMuted);
    if (m_delete)
        m_delete->setIcon(themedIcon(IconSubject::deleteOutline, t.dangerInk));
    refresh();
}

} // namespace ravlo
