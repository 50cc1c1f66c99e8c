/*
 * Edits the variants of a product as a column of cards, working on a copy that setProduct()
 * replaces. A user's change does not touch that copy: it goes out through m_edit as a function
 * that takes a Product and returns the changed one. The result shows once setProduct() is called
 * with it, and refresh() then matches cards to variants by id, reusing, moving, adding or dropping
 * them. Edits find their variant by id too, so they do not depend on its position.
 */
#include "presentation/features/products/view/variants_editor.h"

#include "domain/services/draft_factory.h"
#include "l10n/formats.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/synced_text_field.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx headingText{u"Sizes and variants", u"الأحجام والأنواع"};
constexpr Tx addText{u"Add a variant", u"إضافة حجم أو نوع"};
constexpr Tx noVariantsLine{u"Sizes or kinds it is sold in, each with its own price if it differs: Small, Medium, Large. At "
                            u"the till the one chosen follows its name: Burger (Large).",
                            u"الأحجام أو الأنواع التي يُباع بها، ولكل منها سعره إن اختلف: صغير، وسط، كبير. عند البيع يُضاف "
                            u"المختار بعد اسمه: برجر (كبير)."};
constexpr Tx variantsLine{u"At the till, a tap on it asks which one; the one chosen follows its name, at its price.",
                          u"عند البيع يُسأل عن الحجم أو النوع، ويُضاف المختار بعد اسمه بسعره."};
constexpr Tx beforeTaxText{u"Before tax", u"قبل الضريبة"};
constexpr Tx emptyNoPrice{u"Empty: the product's price", u"فارغ: سعر المنتج"};
constexpr Tx emptyLead{u"Empty: ", u"فارغ: "};
constexpr Tx emptyTail{u", the product's", u" سعر المنتج"};
constexpr Tx removeText{u"Remove the variant", u"حذف الحجم أو النوع"};
constexpr Tx defaultText{u"Default at the till", u"الافتراضي عند البيع"};
constexpr Tx regularText{u"Regular: the product as it is", u"عادي: المنتج كما هو"};

constexpr int kWideCard = 520;

} // namespace

VariantCard::VariantCard(QString id, QWidget *parent)
    : ThemedWidget(parent), m_id(std::move(id)), m_grid(new QGridLayout(this)),
      m_name(new SyncedTextField(QString(), nameText.text(activeL10n()), this)),
      m_arabic(new SyncedTextField(QString(), arabicNameText.text(activeL10n()), this)),
      m_price(new DecimalField(std::nullopt, beforeTaxText.text(activeL10n()), this)), m_remove(new QToolButton(this))
{
    m_grid->setContentsMargins(12, 12, 12, 12);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
    // The id makes the names differ from card to card: id v1 gives v1-en, v1-ar and v1-price.
    m_name->setObjectName(m_id + QStringLiteral("-en"));
    m_arabic->setObjectName(m_id + QStringLiteral("-ar"));
    m_price->setObjectName(m_id + QStringLiteral("-price"));
    m_price->setSuffixText(QStringLiteral("EGP"));
    // The card decides its form by the width it is given, so the fields never ask for more.
    for (QWidget *field : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_arabic), static_cast<QWidget *>(m_price)})
        field->setSizePolicy(QSizePolicy::Ignored, field->sizePolicy().verticalPolicy());
    m_remove->setIconSize({20, 20});
    m_remove->setAutoRaise(true);
    connect(m_name, &SyncedTextField::changed, this, &VariantCard::nameChanged);
    connect(m_arabic, &SyncedTextField::changed, this, &VariantCard::arabicChanged);
    connect(m_price, &DecimalField::changed, this, &VariantCard::priceChanged);
    connect(m_remove, &QToolButton::clicked, this, &VariantCard::removeRequested);
    arrange(false);
    retranslate();
    refreshTheme();
}

void VariantCard::setVariant(const ProductVariant &variant, const std::optional<Decimal> &productPrice,
                             const std::optional<QString> &nameProblem)
{
    m_name->setValue(variant.nameEn);
    m_arabic->setValue(variant.nameAr);
    m_price->setValue(variant.unitPrice);
    m_name->setError(nameProblem);
    // Both values are stored before retranslate(), which chooses the price hint from them.
    m_hasPrice = variant.unitPrice.has_value();
    m_productPrice = productPrice;
    retranslate();
}

void VariantCard::arrange(bool wide)
{
    // Resizes come often, so an unchanged form returns early; m_arranged lets the first call
    // through whatever m_wide holds.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    for (QWidget *w : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_arabic), static_cast<QWidget *>(m_price),
                       static_cast<QWidget *>(m_remove)})
        m_grid->removeWidget(w);
    // Stretch factors outlast the widgets in a column: coming from the wide form, column 2 would
    // keep its 1 and widen the remove button's column.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, 0);
    if (wide) {
        m_grid->addWidget(m_name, 0, 0, Qt::AlignTop);
        m_grid->addWidget(m_arabic, 0, 1, Qt::AlignTop);
        m_grid->addWidget(m_price, 0, 2, Qt::AlignTop);
        m_grid->addWidget(m_remove, 0, 3, Qt::AlignTop);
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, 1);
    } else {
        // Name over columns 0 and 1 with the remove button in 2; below it Arabic in 0 and the
        // price over 1 and 2, so both rows end at the same edge.
        m_grid->addWidget(m_name, 0, 0, 1, 2);
        m_grid->addWidget(m_remove, 0, 2, Qt::AlignTop);
        m_grid->addWidget(m_arabic, 1, 0, Qt::AlignTop);
        m_grid->addWidget(m_price, 1, 1, 1, 2, Qt::AlignTop);
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 1);
    }
}

void VariantCard::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    arrange(width() >= kWideCard);
}

void VariantCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens().line, 1));
    p.setBrush(tokens().surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void VariantCard::refreshTheme() { m_remove->setIcon(themedIcon(IconSubject::close, tokens().inkSoft)); }

void VariantCard::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_name->setLabel(nameText.text(l));
    m_arabic->setLabel(arabicNameText.text(l));
    m_price->setLabel(beforeTaxText.text(l));
    m_remove->setToolTip(removeText.text(l));
    m_remove->setAccessibleName(removeText.text(l));
    // A variant with its own price needs no hint. Without one the hint says the product's price
    // applies, and names the amount if the product has one.
    if (m_hasPrice)
        m_price->setHint(std::nullopt);
    else if (!m_productPrice)
        m_price->setHint(emptyNoPrice.text(l));
    else
        m_price->setHint(emptyLead.text(l) + Formats::moneyAmount(*m_productPrice) + emptyTail.text(l));
}

VariantsEditor::VariantsEditor(ProductEdit edit, QWidget *parent)
    : ThemedWidget(parent), m_edit(std::move(edit)), m_heading(plainLabel(this)), m_add(textButton(this)),
      m_line(plainLabel(this)), m_default(new SelectField(defaultText.text(activeL10n()), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(m_heading, 1);
    head->addWidget(m_add);
    layout->addLayout(head);
    m_line->setWordWrap(true);
    layout->addWidget(m_line);
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(8);
    layout->addLayout(m_cardsLayout);
    layout->addSpacing(16);
    layout->addWidget(m_default);
    connect(m_add, &QPushButton::clicked, this, [this] {
        // The new variant has a fresh id, empty names and no price of its own; no card is made
        // here, since refresh() makes it when the changed product comes back.
        m_edit([](Product p) {
            p.variants.append(ProductVariant{DraftFactory::newId(), {}, {}, std::nullopt});
            return p;
        });
    });
    connect(m_default, &SelectField::changed, this, [this](const QString &value) {
        m_edit([value](Product p) {
            // The empty value stands for the regular item, which is stored as no default at all.
            p.defaultVariant = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
            return p;
        });
    });
    retranslate();
    refreshTheme();
}

QList<VariantCard *> VariantsEditor::cards() const
{
    QList<VariantCard *> list;
    for (const ProductVariant &v : m_product.variants) {
        if (VariantCard *c = m_cards.value(v.id))
            list << c;
    }
    return list;
}

void VariantsEditor::setProduct(const Product &product, ProblemFor problemFor)
{
    m_product = product;
    m_problemFor = std::move(problemFor);
    refresh();
}

// Drops the cards of vanished variants, then walks the variants in order to make, place and fill
// their cards, and last updates the texts that depend on the list.
void VariantsEditor::refresh()
{
    QSet<QString> ids;
    for (const ProductVariant &v : m_product.variants)
        ids.insert(v.id);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!ids.contains(it.key())) {
            if (VariantCard *c = it.value()) {
                // Deletion waits for the event loop, so the card is hidden and leaves the layout
                // now; otherwise it would still take up room.
                c->hide();
                m_cardsLayout->removeWidget(c);
                c->deleteLater(); // its remove button may be the one being clicked
            }
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < m_product.variants.size(); ++i) {
        const ProductVariant &v = m_product.variants[i];
        // Reusing a card by id keeps its fields alive, so the one being typed in is not replaced.
        VariantCard *card = m_cards.value(v.id);
        const bool made = !card;
        if (made) {
            card = new VariantCard(v.id, this);
            // v refers into m_product, which a later setProduct() replaces, so the handlers keep a
            // copy of the id.
            const QString id = v.id;
            // Wraps a change of one variant into an edit of the product. If no variant has the id
            // any more, the product is returned as it was.
            auto change = [this, id](std::function<void(ProductVariant &)> f) {
                m_edit([id, f](Product p) {
                    for (ProductVariant &x : p.variants) {
                        if (x.id == id)
                            f(x);
                    }
                    return p;
                });
            };
            connect(card, &VariantCard::nameChanged, this, [change](const QString &t) { change([t](ProductVariant &x) { x.nameEn = t; }); });
            connect(card, &VariantCard::arabicChanged, this,
                    [change](const QString &t) { change([t](ProductVariant &x) { x.nameAr = t; }); });
            connect(card, &VariantCard::priceChanged, this, [change](const std::optional<Decimal> &price) {
                change([price](ProductVariant &x) { x.unitPrice = price; });
            });
            connect(card, &VariantCard::removeRequested, this, [this, id] {
                m_edit([id](Product p) {
                    p.variants.removeIf([&](const ProductVariant &x) { return x.id == id; });
                    // A default must not point at a removed variant: with Small and Large and
                    // Large as the default, removing Large leaves no default.
                    if (p.defaultVariant == id)
                        p.defaultVariant.reset();
                    return p;
                });
            });
            m_cards.insert(v.id, card);
        }
        // Places before i are already right. If A, B becomes B, A, then B moves from 1 to 0, A
        // slides to 1 and needs no move. A new card has index -1 and is inserted.
        if (m_cardsLayout->indexOf(card) != i) {
            m_cardsLayout->removeWidget(card);
            m_cardsLayout->insertWidget(i, card);
        }
        // The product's price goes to each card again, since the hint of a card without a price
        // shows it; problems are looked up by position, not id.
        card->setVariant(v, m_product.unitPrice, m_problemFor ? m_problemFor(i) : std::nullopt);
        // A child made after its parent is shown stays hidden until shown explicitly.
        card->show();
        // Focus goes to a new card without names, so loading named variants does not pull it away.
        if (made && v.nameEn.trimmed().isEmpty() && v.nameAr.trimmed().isEmpty()) {
            // The card may be gone before the timer fires; QPointer turns null then. The zero
            // delay runs after the current event is handled.
            QPointer<SyncedTextField> field = card->nameField();
            QTimer::singleShot(0, this, [field] {
                if (field)
                    field->lineEdit()->setFocus(Qt::OtherFocusReason);
            });
        }
    }
    // Each card stands 8 px under what comes before it.
    m_cardsLayout->setContentsMargins(0, m_product.variants.isEmpty() ? 0 : 8, 0, 0);
    retranslate();
}

void VariantsEditor::retranslate()
{
    const AppLocalizations &l = activeL10n();
    const QString lang = catalogueLanguage();
    m_heading->setText(headingText.text(l));
    m_add->setText(addText.text(l));
    m_line->setText((m_product.variants.isEmpty() ? noVariantsLine : variantsLine).text(l));
    m_default->setLabel(defaultText.text(l));
    QList<SelectField::Item> items{{QString(), regularText.text(l)}};
    for (const ProductVariant &v : m_product.variants)
        items << SelectField::Item{v.id, v.name(lang)};
    m_default->setItems(items);
    // Set after the items, so the value has an entry to select. A default whose id matches no
    // variant shows as regular, while m_product keeps it.
    m_default->setValue(m_product.variant(m_product.defaultVariant) ? m_product.defaultVariant.value() : QString());
    m_default->setVisible(!m_product.variants.isEmpty());
}

void VariantsEditor::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_heading, catalogueFont(this, 14, 600), t.ink);
    styleLabel(m_line, catalogueFont(this, 12.5), t.inkMuted);
    m_add->setIcon(themedIcon(IconSubject::add, t.primary));
}

} // namespace ravlo
