/*
 * Offers a product's category as rows of pills: the mains with a "not categorized" pill, and below
 * them the chosen main's subcategories. setState() stores what the owner passes and rebuild()
 * makes the pills anew from it. A click only calls m_choose, so the highlight moves once the owner
 * hands the choice back through setState(). The two buttons for a new category open the category
 * editor and end in the same callback. m_main, worked out in rebuild(), decides whether the
 * subcategory box shows and which parent a new subcategory gets.
 */
#include "presentation/features/products/view/category_picker.h"

#include "presentation/app/host/startup.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/features/products/view/category_editor.h"
#include "presentation/theme/icons.h"

#include "core/logging/logger.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx newCategoryText{u"New category", u"فئة جديدة"};
// The main's name is appended in rebuild(), hence the space at the end of both texts.
constexpr Tx pickerSubOfText{u"Sub-category of ", u"فئة فرعية في "};
constexpr Tx noSubText{u"No sub-category", u"بدون فئة فرعية"};
constexpr Tx newSubText{u"New sub-category", u"فئة فرعية جديدة"};

} // namespace

CategoryOption::CategoryOption(std::optional<QString> id, QString name, QColor colour, bool highlighted, QWidget *parent)
    : QAbstractButton(parent), m_id(std::move(id)), m_colour(colour), m_highlighted(highlighted)
{
    setText(name);
    // Qt flips the checked state by itself on a click, but painting goes by m_highlighted, which
    // stays fixed for the life of the pill.
    setCheckable(true);
    setChecked(highlighted);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont CategoryOption::nameFont() const { return catalogueFont(this, 13, m_highlighted ? 600 : 500); }

QSize CategoryOption::sizeHint() const
{
    const QFontMetrics fm(nameFont());
    // Margin, swatch and gap take 30, the tick with its gap 22 and the far margin 14: a name 60
    // wide gives 104, or 126 when highlighted. The sum stops at 320, and paintEvent() elides a
    // name that no longer fits.
    const int width = 12 + 10 + 8 + fm.horizontalAdvance(text()) + (m_highlighted ? 6 + 16 : 0) + 14;
    return {std::min(width, 320), 34};
}

void CategoryOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    const qreal stroke = m_highlighted ? 1.5 : 1.0;
    // Pulled in by half the pen, 0.75 on each side when highlighted, so that the outline is not
    // cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setPen(QPen(m_highlighted ? categoryColour(kAccentColour) : t.line, stroke));
    p.setBrush(m_highlighted ? t.accentSoft : t.surface);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int h = height();
    // The three areas are laid out left to right and must agree with the sums in sizeHint(): a
    // plain pill 104 wide leaves the name 104 - 30 - 12 = 62.
    QRect swatch(12, (h - 10) / 2, 10, 10);
    QRect name(12 + 10 + 8, 0, width() - (12 + 10 + 8) - 12 - (m_highlighted ? 22 : 0), h);
    QRect check(width() - 12 - 16, (h - 16) / 2, 16, 16);
    if (rtl) {
        // Mirrors within the pill: at a width of 104 the swatch moves from x 12 to x 82.
        swatch = QStyle::visualRect(Qt::RightToLeft, rect(), swatch);
        name = QStyle::visualRect(Qt::RightToLeft, rect(), name);
        check = QStyle::visualRect(Qt::RightToLeft, rect(), check);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawRoundedRect(swatch, 3, 3);
    p.setFont(nameFont());
    p.setPen(t.ink);
    const QString shown = QFontMetrics(nameFont()).elidedText(text(), Qt::ElideRight, name.width());
    // The side is already chosen for the layout direction; AlignAbsolute stops Qt from swapping
    // left and right a second time.
    p.drawText(name, int(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft)), shown);
    if (m_highlighted)
        themedIcon(IconSubject::check, t.ink).paint(&p, check);
}

CategoryPicker::CategoryPicker(AppServices &services, Choose choose, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_choose(std::move(choose))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *mains = new QWidget(this);
    m_mainRow = new LineFlowLayout(mains, 8, 8);
    m_newMain = textButton(mains);
    // Goes in first; rebuild() inserts the options at indexes counted from 0, which keeps the
    // button behind them.
    m_mainRow->addWidget(m_newMain);
    layout->addWidget(mains);
    m_subBox = new QWidget(this);
    auto *subLayout = new QVBoxLayout(m_subBox);
    subLayout->setContentsMargins(0, 0, 0, 0);
    subLayout->setSpacing(8);
    m_subHeading = plainLabel(m_subBox);
    subLayout->addWidget(m_subHeading);
    auto *subs = new QWidget(m_subBox);
    m_subRow = new LineFlowLayout(subs, 8, 8);
    m_newSub = textButton(subs);
    m_subRow->addWidget(m_newSub);
    subLayout->addWidget(subs);
    layout->addWidget(m_subBox);
    connect(m_newMain, &QPushButton::clicked, this, [this] { createCategory(std::nullopt); });
    connect(m_newSub, &QPushButton::clicked, this, [this] {
        if (m_main)
            createCategory(m_main->id);
    });
    rebuild();
    retranslate();
    refreshTheme();
}

void CategoryPicker::setState(const QList<ProductCategory> &categories, const std::optional<QString> &chosen,
                              bool undecided)
{
    // The product editor calls this on every refresh, so on every keystroke; equal state must
    // leave the pills alone. The row of mains is empty only before the first rebuild(), which
    // always adds at least the "not categorized" pill.
    if (categories == m_categories && chosen == m_chosen && undecided == m_undecided && !m_mainOptions.isEmpty())
        return;
    m_categories = categories;
    m_chosen = chosen;
    m_undecided = undecided;
    rebuild();
}

void CategoryPicker::clearRow(QList<CategoryOption *> &options)
{
    // An option may be the one being clicked: it goes on the next turn.
    for (CategoryOption *o : options) {
        // Old and new options exist side by side until the deferred deletion runs, so the old ones
        // leave the screen and the row's widget now.
        o->hide();
        o->setParent(nullptr);
        o->deleteLater();
    }
    options.clear();
}

void CategoryPicker::rebuild()
{
    clearRow(m_mainOptions);
    clearRow(m_subOptions);
    const QString lang = catalogueLanguage();
    const CategoryTree tree(m_categories);
    const auto chosen = tree[m_chosen];
    // With sub B under main A, choosing B highlights A above and B below; choosing A highlights A
    // and "No sub-category". If the tree finds nothing for m_chosen, m_main is empty and the
    // subcategory box hides.
    m_main = chosen ? tree.topOf(chosen->id) : std::nullopt;
    QWidget *mains = m_newMain->parentWidget();
    int at = 0;
    auto add = [this](CategoryOption *o, QList<CategoryOption *> &row) {
        row << o;
        // The id is captured by value and passed on as a copy: the owner may call setState() at
        // once, which replaces the very option that was clicked.
        connect(o, &QAbstractButton::clicked, this, [this, id = o->id()] {
            if (m_choose)
                m_choose(id);
        });
    };
    for (const ProductCategory &main : tree.mains()) {
        auto *o = new CategoryOption(main.id, main.name(lang), categoryColour(main.color), m_main && m_main->id == main.id,
                                     mains);
        add(o, m_mainOptions);
        m_mainRow->insertWidget(at++, o);
    }
    auto *none = new CategoryOption(std::nullopt, notCategorizedText.text(activeL10n()),
                                    categoryColour(kUncategorisedColour), !chosen && !m_undecided, mains);
    add(none, m_mainOptions);
    m_mainRow->insertWidget(at, none);
    m_subBox->setVisible(m_main.has_value());
    if (m_main) {
        QWidget *subs = m_newSub->parentWidget();
        // Carries the main's own id, so picking it moves a product from a subcategory up to its
        // main instead of clearing the category.
        auto *noSub = new CategoryOption(m_main->id, noSubText.text(activeL10n()), categoryColour(m_main->color),
                                         chosen && chosen->id == m_main->id, subs);
        add(noSub, m_subOptions);
        int sat = 0;
        m_subRow->insertWidget(sat++, noSub);
        for (const ProductCategory &sub : tree.subsOf(m_main->id)) {
            auto *o = new CategoryOption(sub.id, sub.name(lang), categoryColour(sub.color), chosen && chosen->id == sub.id,
                                         subs);
            add(o, m_subOptions);
            m_subRow->insertWidget(sat++, o);
        }
        m_subHeading->setText(pickerSubOfText.text(activeL10n()) + m_main->name(lang));
    }
    // Qt keeps a child created under an already visible parent hidden until it is shown.
    for (CategoryOption *o : m_mainOptions + m_subOptions)
        o->show();
    updateGeometry();
}

void CategoryPicker::createCategory(std::optional<QString> parentId)
{
    QPointer<CategoryPicker> self(this);
    // The lambda captures nothing and takes everything as parameters, because these are copied
    // into the coroutine's frame, while captures would die with the lambda when this method
    // returns.
    auto run = [](QPointer<CategoryPicker> self, AppServices *services,
                  std::optional<QString> parentId) -> QCoro::Task<> {
        auto opening = showCategoryEditor(self, *services, std::nullopt, parentId);
        const std::optional<QString> id = co_await opening;
        // The picker may have been destroyed while the editor was open, and an empty id means that
        // no category came out of it.
        if (self && id && self->m_choose)
            self->m_choose(*id);
    };
    detach(run(self, &m_services, std::move(parentId)), Logger::get(u"Catalogue"), QStringLiteral("New category"));
}

void CategoryPicker::retranslate()
{
    m_newMain->setText(newCategoryText.text(activeL10n()));
    m_newSub->setText(newSubText.text(activeL10n()));
    // The names and fixed texts of the pills are read in the active language when they are made,
    // so a new language needs new pills.
    rebuild();
}

void CategoryPicker::refreshTheme()
{
    const J8Tokens &t = tokens();
    m_newMain->setIcon(themedIcon(IconSubject::add, t.primary));
    m_newSub->setIcon(themedIcon(IconSubject::add, t.primary));
    styleLabel(m_subHeading, catalogueFont(this, 12.5), t.inkMuted);
}

} // namespace ravlo
