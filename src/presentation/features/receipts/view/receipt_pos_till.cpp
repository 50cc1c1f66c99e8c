/*
 * Runs a point-of-sale till: a searchable product catalogue beside the current sale, or above a
 * cart bar when there is little width. Products, categories and recent items come from providers
 * and the sale comes through setState(); refresh() combines them with the chosen category and the
 * query to pick the chips, the tiles and the page shown. Taps, Enter in the search and the till's
 * keys lead to PosTill, which changes the draft through the receipt editor's controller or opens
 * an item editor. One line counts as selected, and the plus, minus and Delete keys act on it. The
 * search box, the chips, the empty page and the variant picker are separate widgets that report
 * back by signals or callbacks.
 */
#include "presentation/features/receipts/view/receipt_pos_till.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/features/receipts/view/receipt_till_grid.h"
#include "presentation/features/receipts/view/receipt_till_look.h"
#include "presentation/features/receipts/view/receipt_till_sale.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/value_text.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx productsAndCategories{u"Products & categories", u"المنتجات والفئات"};
constexpr Tx hintCompact{u"Search a product or code", u"ابحث عن منتج أو كود"};
constexpr Tx hintWide{u"Search products: name, item code, internal code or barcode",
                      u"ابحث عن منتج: الاسم أو كود الصنف أو الكود الداخلي أو الباركود"};
constexpr Tx clearSearchTip{u"Clear the search", u"مسح البحث"};
constexpr Tx noMatchOpen{u"No product matches “", u"لا يوجد منتج يطابق «"};
constexpr Tx noMatchClose{u"”", u"»"};
constexpr Tx noMatchText{u"Sell it anyway as a one-off item, or add it in Products & categories.",
                         u"بِعه كصنف لمرة واحدة، أو أضفه من المنتجات والفئات."};
constexpr Tx addOneOffText{u"Add a one-off item", u"إضافة صنف لمرة واحدة"};
constexpr Tx emptyTitle{u"Your products show here as tiles", u"تظهر منتجاتك هنا كمربعات"};
constexpr Tx emptyNoStarters{u"Add them in Products & categories: each is an item code with a name, a price and a "
                             u"category.",
                             u"أضفها من المنتجات والفئات: كل منتج كود صنف باسم وسعر وفئة."};
constexpr Tx emptyStarters{u"Start from your item codes and what you sold recently; set names, prices and categories "
                           u"in Products & categories.",
                           u"ابدأ بأكواد أصنافك وما بعته مؤخرًا، ثم حدّد الأسماء والأسعار والفئات من المنتجات "
                           u"والفئات."};
constexpr Tx pickerSubtitle{u"Choose a size or variant", u"اختر الحجم أو النوع"};
constexpr Tx addPrefix{u"Add ", u"إضافة "};
constexpr Tx regularChoice{u"Regular", u"عادي"};
constexpr Tx defaultMark{u"Default", u"افتراضي"};
constexpr Tx saleCleared{u"Sale cleared", u"تم مسح البيع"};
constexpr Tx undoText{u"Undo", u"تراجع"};

const QString productSettings = u"/settings?section=products"_s;
// Compared with the till's own width, whereas compact comes from the window's size class, so the
// two are tracked separately. At exactly 900 px the sale pane takes 400 and leaves 500 for the
// catalogue.
constexpr int wideFrom = 900;
constexpr int salePaneWidth = 400;


Logger &receiptPosTillLog() { return Logger::get(u"Till"); }

// A button reads "&" as a mnemonic mark.
QString buttonText(QString text) { return text.replace(u'&', u"&&"_s); }

// Tells whether a widget needs typed characters for itself. Spin boxes are listed because they
// hold the focus in place of their inner line edit. A null pointer gives false.
bool isTextInput(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

QPushButton *outlined(QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setProperty("variant", u"outlined"_s);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TillSearch::TillSearch(QWidget *parent) : ThemedWidget(parent)
{
    setFixedHeight(48);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 14, 0, 12, 0);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setObjectName(u"till search"_s);
    m_edit->setAccessibleName(u"till search"_s);
    m_edit->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setIconSize({18, 18});
    // Clicking the clear button leaves the focus in the search box, so typing can go on at once.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_cap = new KeyHint(u"F2"_s, false, this);
    row->addWidget(m_icon);
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear);
    row->addWidget(m_cap);
    // Needed to see the line edit's focus changes, which drive the glow painted by this widget
    // around it.
    m_edit->installEventFilter(this);
    m_focusAnimation = new QVariantAnimation(this);
    m_focusAnimation->setDuration(120);
    connect(m_focusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_focusAmount = v.toReal();
        update();
    });
    // textEdited comes from the user's typing and not from clear() or setText(). Code that empties
    // the box must therefore reset the query itself, as the clear button below and
    // PosTill::clearSearch() do.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        updateEnd();
        Q_EMIT queryChanged(text);
    });
    // Covers changes made by code as well, so the clear button disappears when the till empties
    // the box.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { updateEnd(); });
    // Enter keeps the focus and the text; the till decides what to clear.
    connect(m_edit, &QLineEdit::returnPressed, this, &TillSearch::submitted);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        Q_EMIT queryChanged(QString());
    });
    refreshTheme();
    retranslate();
    updateEnd();
}

// isHidden() reports the cap's own flag, so the answer is right even before the window is shown.
bool TillSearch::keyCapShown() const { return !m_cap->isHidden(); }

void TillSearch::setCompactWindow(bool compact)
{
    if (compact == m_compact)
        return;
    // The compact flag decides both the placeholder and whether the F2 cap may show, hence the two
    // calls after it.
    m_compact = compact;
    retranslate();
    updateEnd();
}

// Keeps at most one thing at the end of the box: the clear button when there is text, the F2 cap
// when it is empty and the window is not compact, and nothing when it is empty and compact.
void TillSearch::updateEnd()
{
    const bool text = !m_edit->text().isEmpty();
    m_clear->setVisible(text);
    m_cap->setVisible(!text && !m_compact);
}

bool TillSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focusAnimation->stop();
        // Starts from the amount on screen, so a quick change of focus does not jump. If the focus
        // leaves at 0.4, the glow fades from 0.4 to 0.
        m_focusAnimation->setStartValue(m_focusAmount);
        m_focusAnimation->setEndValue(event->type() == QEvent::FocusIn ? 1.0 : 0.0);
        m_focusAnimation->start();
    }
    return ThemedWidget::eventFilter(watched, event);
}

void TillSearch::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // The autofocus belongs to the first show alone. Coming back to the till later leaves the
    // focus where it is.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Autofocus, unless the window is compact or another text field already has the focus.
    const QWidget *focused = window()->focusWidget();
    if (WindowSize::of(this) != WindowSize::compact && !(focused && isTextInput(focused)))
        m_edit->setFocus(Qt::OtherFocusReason);
}

void TillSearch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    const qreal f = m_focusAmount;
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (f > 0) {
        QColor glow = t.focusRing;
        glow.setAlphaF(0.25 * f);
        p.setPen(QPen(glow, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), 13, 13);
    }
    // Painted after the glow so that the fill covers the part of it lying inside the box. As the
    // amount goes from 0 to 1, the outline goes from a 1 px line colour to a 1.5 px focus colour.
    p.setBrush(t.surface);
    p.setPen(QPen(lerpColor(t.line, t.focusRing, f), 1 + 0.5 * f));
    p.drawRoundedRect(box, 12, 12);
}

void TillSearch::refreshTheme()
{
    m_icon->setPixmap(themedIcon(IconSubject::search, tokens().inkMuted).pixmap(20, 20));
    m_clear->setIcon(themedIcon(IconSubject::close, tokens().inkSoft));
    keepStyle(m_edit, bodyFont(this, 15), tokens().ink);
}

void TillSearch::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_edit->setPlaceholderText((m_compact ? hintCompact : hintWide).text(l10n));
    m_clear->setToolTip(clearSearchTip.text(l10n));
    m_clear->setAccessibleName(clearSearchTip.text(l10n));
}

// ---------------------------------------------------------------------------------------------

CategoryChip::CategoryChip(till::Chip chip, bool compact, QWidget *parent)
    : QAbstractButton(parent), m_chip(std::move(chip)), m_compact(compact)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches a chip, but a click does not take the focus away from the search box.
    setFocusPolicy(Qt::TabFocus);
    setText(m_chip.label);
    setAccessibleName(m_chip.label + u", "_s + QString::number(m_chip.count));
    setFixedHeight(compact ? 36 : 38);
    setFixedWidth(sizeHint().width());
}

bool CategoryChip::event(QEvent *event)
{
    // The label's width is known once the chip sits under the themed window.
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Polish || type == themeChangedEvent()) {
        const int w = sizeHint().width();
        // The comparison avoids setting an unchanged width, which would ask for another layout
        // each time.
        if (width() != w || minimumWidth() != w)
            setFixedWidth(w);
    }
    return QAbstractButton::event(event);
}

QFont CategoryChip::labelFont() const { return bodyFont(this, 13.5, isChecked() ? 600 : 500); }

QSize CategoryChip::sizeHint() const
{
    // Measured in the selected weight of 600 even when the chip is unselected, so choosing a chip
    // does not change its width and shift its neighbours.
    const QFontMetrics lm(bodyFont(this, 13.5, 600));
    const QFontMetrics cm(bodyFont(this, 12));
    const bool lead = m_chip.icon != till::ChipIcon::none || m_chip.color;
    // Must add up the same pieces that paintEvent() places. A chip with a colour, a 50 px label
    // and a 10 px count takes 12 + (10 + 8) + 50 + 8 + 10 + 14 = 112 px.
    const int w = 12 + (lead ? (m_chip.icon != till::ChipIcon::none ? 15 : 10) + 8 : 0) +
                  lm.horizontalAdvance(m_chip.label) + 8 + cm.horizontalAdvance(QString::number(m_chip.count)) + 14;
    return {w, m_compact ? 36 : 38};
}

void CategoryChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    const bool selected = isChecked();
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = pill.height() / 2;
    if (selected) {
        p.setBrush(t.accentSoft);
        p.setPen(QPen(argb(till::accentArgb), 1.5));
        p.drawRoundedRect(pill, radius, radius);
    } else if (m_chip.id == till::noneChip) {
        // The "none" chip sits in its dashed outline, without a fill of its own.
        QPen dashed(t.lineStrong, 1, Qt::DashLine);
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill, radius, radius);
    } else {
        p.setBrush(t.surface);
        p.setPen(QPen(t.line, 1));
        p.drawRoundedRect(pill, radius, radius);
    }
    // Drawn over the pill's outline, so keyboard focus can be seen on selected and unselected
    // chips alike.
    if (hasFocus()) {
        p.setPen(QPen(t.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill, radius, radius);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // 12 px at the leading end and 14 px at the trailing end, swapped for right-to-left.
    const QRect inner = rect().adjusted(rtl ? 14 : 12, 0, rtl ? -12 : -14, 0);
    int x = 0;
    // Hands out the next piece from the leading end and moves x past it, mirrored for
    // right-to-left. The calls must follow the reading order of mark, label and count, with the 8
    // px gaps added between them.
    auto place = [&](int w) {
        const QRect r(inner.left() + x, inner.top(), w, inner.height());
        x += w;
        return QStyle::visualRect(layoutDirection(), inner, r);
    };
    if (m_chip.icon != till::ChipIcon::none) {
        const QRect r = place(15);
        themedIcon(m_chip.icon == till::ChipIcon::grid ? IconSubject::gridView : IconSubject::clock, t.inkSoft)
            .paint(&p, QRect(r.left(), r.center().y() - 7, 15, 15));
        x += 8;
    } else if (m_chip.color) {
        const QRect r = place(10);
        p.setPen(Qt::NoPen);
        p.setBrush(*m_chip.color);
        p.drawRoundedRect(QRectF(r.left(), r.center().y() - 5, 10, 10), 3, 3);
        x += 8;
    }
    const QFont lf = labelFont();
    const QFontMetrics lm(lf);
    const QString count = QString::number(m_chip.count);
    const QFont cf = bodyFont(this, 12);
    const QFontMetrics cm(cf);
    const int countW = cm.horizontalAdvance(count);
    const int labelW = lm.horizontalAdvance(m_chip.label);
    if (sizeHint().width() > width()) {
        // Sized before its font was known: take the room the label needs.
        setFixedWidth(sizeHint().width());
        // The new width brings another paint, so this one stops before the label and the count are
        // drawn in too little room.
        return;
    }
    const QRect lr = place(labelW);
    p.setFont(lf);
    p.setPen(t.ink);
    p.drawText(lr, Qt::AlignVCenter | Qt::AlignHCenter, m_chip.label);
    x += 8;
    const QRect cr = place(countW);
    p.setFont(cf);
    p.setPen(t.inkMuted);
    p.drawText(cr, Qt::AlignVCenter | Qt::AlignHCenter, count);
}

CategoryChips::CategoryChips(QWidget *parent) : ThemedWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 2, 0, 2);
    m_layout->setSpacing(8);
    // This stretch stays the last item of the row and keeps the chips at the leading end;
    // setChips() inserts in front of it.
    m_layout->addStretch();
    m_scroll->setWidget(m_row);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    setFixedHeight(42);
}

CategoryChip *CategoryChips::chip(const QString &id) const
{
    for (CategoryChip *c : m_buttons) {
        if (c->chip().id == id)
            return c;
    }
    return nullptr;
}

// The id of the checked chip, or nothing when the whole row is unchecked, which setChips() allows.
std::optional<QString> CategoryChips::selected() const
{
    for (CategoryChip *c : m_buttons) {
        if (c->isChecked())
            return c->chip().id;
    }
    return std::nullopt;
}

void CategoryChips::setChips(const QList<till::Chip> &chips, const std::optional<QString> &selected, bool compact)
{
    setFixedHeight(compact ? 40 : 42);
    // refresh() comes here on each typed letter and each change of the sale. Rebuilding only for a
    // different list or size keeps the existing buttons, and with them the keyboard focus.
    if (chips != m_chips || compact != m_compact) {
        m_chips = chips;
        m_compact = compact;
        for (CategoryChip *c : m_buttons) {
            m_group->removeButton(c);
            m_layout->removeWidget(c);
            c->hide();
            // Deletion has to wait: a click on one of these chips can lead through chosen() and
            // PosTill::refresh() back to here while that chip is still handling its click. hide()
            // takes it off the screen meanwhile.
            c->deleteLater();
        }
        m_buttons.clear();
        for (const till::Chip &chip : chips) {
            auto *button = new CategoryChip(chip, compact, m_row);
            // count() - 1 is the position of the trailing stretch, so each chip lands after the
            // previous one and before the stretch.
            m_layout->insertWidget(m_layout->count() - 1, button);
            m_group->addButton(button);
            m_buttons << button;
            const QString id = chip.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { Q_EMIT chosen(id); });
        }
    }
    // With no chip selected the group must let go of its checked one.
    m_group->setExclusive(false);
    // An empty `selected` unchecks the whole row. setChecked() does not emit clicked(), so setting
    // the marks here does not send chosen() again.
    for (CategoryChip *c : m_buttons)
        c->setChecked(selected && c->chip().id == *selected);
    m_group->setExclusive(true);
}

// ---------------------------------------------------------------------------------------------

CatalogEmpty::CatalogEmpty(AppServices &services, std::function<void()> onOneOff, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_onOneOff(std::move(onOneOff))
{
    auto *actions = new QWidget;
    // The buttons wrap onto centred runs rather than squeeze their labels.
    auto *row = new LineFlowLayout(actions, 8, 8);
    // Centres each run of buttons within the width.
    row->setCentred(true);
    m_starters = new QPushButton(actions);
    m_starters->setProperty("variant", u"filled"_s);
    m_products = outlined(actions);
    m_oneOff = new QPushButton(actions);
    m_oneOff->setProperty("variant", u"text"_s);
    row->addWidget(m_starters);
    row->addWidget(m_products);
    row->addWidget(m_oneOff);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new EmptyView(IconSubject::gridView, emptyTitle.text(activeL10n()), emptyNoStarters.text(activeL10n()),
                           actions, this);
    layout->addWidget(m_view);
    connect(m_starters, &QPushButton::clicked, this, [this] {
        // While one run is under way a second must not start, or the starter products could be
        // added twice.
        if (!m_adding)
            detach(addStarters(), receiptPosTillLog());
    });
    connect(m_products, &QPushButton::clicked, this,
            [this] { m_services.container().read(m_services.shell.routerProvider)->go(productSettings); });
    connect(m_oneOff, &QPushButton::clicked, this, [this] {
        if (m_onOneOff)
            m_onOneOff();
    });
    // The watch reports later changes of the count; the read after it supplies the value for the
    // first refresh().
    m_countWatch = services.container().listen<qsizetype>(services.receipts.starterProductCountProvider,
                                                          [this](const qsizetype &count) {
                                                              m_count = count;
                                                              refresh();
                                                          });
    m_count = services.container().read(services.receipts.starterProductCountProvider);
    refreshTheme();
    retranslate();
}

// With no starter products the button is hidden and the text explains how to add products by hand.
// While products are being added the button stays visible but disabled.
void CatalogEmpty::refresh()
{
    const AppLocalizations &l10n = activeL10n();
    m_view->setTexts(emptyTitle.text(l10n), (m_count > 0 ? emptyStarters : emptyNoStarters).text(l10n));
    m_starters->setVisible(m_count > 0);
    m_starters->setText(l10n.addStarterProducts(m_count));
    m_starters->setEnabled(!m_adding);
}

void CatalogEmpty::refreshTheme()
{
    m_starters->setIcon(themedIcon(IconSubject::playlistAdd, tokens().onPrimary));
    m_products->setIcon(themedIcon(IconSubject::tune, tokens().ink));
    m_products->setIconSize({18, 18});
}

void CatalogEmpty::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_products->setText(buttonText(productsAndCategories.text(l10n)));
    m_oneOff->setText(addOneOffText.text(l10n));
    refresh();
}

QCoro::Task<> CatalogEmpty::addStarters()
{
    // The widget may be destroyed while the products are being added. After the co_await, members
    // are reached only through this guarded pointer.
    QPointer<CatalogEmpty> self(this);
    m_adding = true;
    refresh();
    AppServices &services = m_services;
    try {
        auto adding = services.receipts.addStarterProducts(services.container());
        const qsizetype added = co_await adding;
        if (self)
            showMessage(self, activeL10n().productsAdded(added));
    } catch (...) {
        if (self)
            showFailureSnackBar(self, std::current_exception());
    }
    // Reached after success and after failure alike, so a failed attempt leaves the button usable
    // for another try.
    if (self) {
        self->m_adding = false;
        self->refresh();
    }
}

// ---------------------------------------------------------------------------------------------

ChoiceTile::ChoiceTile(QString label, std::optional<Decimal> price, std::optional<int> key, bool isDefault,
                       QWidget *parent)
    : QAbstractButton(parent), m_label(std::move(label)), m_price(std::move(price)), m_key(key), m_default(isDefault)
{
    setCursor(Qt::PointingHandCursor);
    // VariantPicker computes its rows with the same 76 px, so the two must change together.
    setFixedHeight(76);
    const AppLocalizations &l10n = activeL10n();
    // Speaks what the tile paints: the label, then the price or the words for a price set at the
    // till, then the default mark if there is one.
    setAccessibleName(m_label + u", "_s + (m_price ? Formats::moneyAmount(*m_price) : till::priceAtTill(l10n)) +
                      (m_default ? u", "_s + defaultMark.text(l10n) : QString()));
}

void ChoiceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(m_default ? t.accentSoft : t.surface);
    p.setPen(m_default ? QPen(argb(till::accentArgb), 1.5) : QPen(t.line, 1));
    p.drawRoundedRect(box, 12, 12);
    if (hasFocus()) {
        p.setPen(QPen(t.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 12, 12);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect inner = rect().adjusted(14, 10, -10, -10);
    const QFont lf = bodyFont(this, 15, 500);
    const QFontMetrics lm(lf);
    int keyW = 0;
    if (m_key) {
        const QString k = QString::number(*m_key);
        const QFont kf = AppTheme::mono(11);
        const QFontMetrics km(kf);
        // At least 20 px wide, so a single digit sits in a square cap. A 7 px digit gives max(20,
        // 17) = 20, and with the 6 px gap added below the label loses 26 px.
        keyW = std::max(20, km.horizontalAdvance(k) + 10);
        // The + 1 is there because QRect::right() is the last pixel inside the rectangle: the cap
        // then ends exactly at the inner edge.
        const QRect cap = QStyle::visualRect(layoutDirection(), inner,
                                             QRect(inner.right() - keyW + 1, inner.top(), keyW, 20));
        p.setPen(QPen(t.lineStrong, 1));
        p.setBrush(t.surfaceAlt);
        p.drawRoundedRect(QRectF(cap).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p.setFont(kf);
        p.setPen(t.inkSoft);
        p.drawText(cap, Qt::AlignCenter, k);
        keyW += 6;
    }
    const QRect labelRect = QStyle::visualRect(layoutDirection(), inner,
                                               QRect(inner.left(), inner.top(), inner.width() - keyW, lm.height()));
    p.setFont(lf);
    p.setPen(t.ink);
    drawValue(&p, labelRect, Qt::AlignVCenter | Qt::AlignLeading, lm.elidedText(m_label, Qt::ElideRight, labelRect.width()),
              layoutDirection());
    const AppLocalizations &l10n = activeL10n();
    const QString price = m_price ? Formats::moneyAmount(*m_price) : till::priceAtTill(l10n);
    const QFont pf = m_price ? till::priceFont(15) : bodyFont(this, 12.5);
    const QFontMetrics pm(pf);
    // One baseline for the price and the default mark, whose fonts differ in size; centring each
    // by itself would leave them at different heights.
    const int baseline = inner.bottom() - pm.descent();
    const int pw = pm.horizontalAdvance(price);
    const QRect pr = QStyle::visualRect(layoutDirection(), inner,
                                        QRect(inner.left(), baseline - pm.ascent(), pw, pm.height()));
    p.setFont(pf);
    p.setPen(m_price ? t.ink : t.inkMuted);
    p.drawText(pr, Qt::AlignVCenter | Qt::AlignHCenter, price);
    if (m_default) {
        const QFont df = bodyFont(this, 12, 700);
        const QFontMetrics dm(df);
        const QString mark = defaultMark.text(l10n);
        const int dw = dm.horizontalAdvance(mark);
        // Follows the price at a gap of 8 px, so it moves with the price's width.
        const QRect dr = QStyle::visualRect(
            layoutDirection(), inner, QRect(inner.left() + pw + 8, baseline - dm.ascent(), dw, dm.height()));
        p.setFont(df);
        p.setPen(t.accentInk);
        p.drawText(dr, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), mark);
    }
}

VariantPicker::VariantPicker(Product product, bool compact, std::function<void(std::optional<ProductVariant>)> choose,
                             QWidget *parent)
    : ThemedWidget(parent), m_product(std::move(product)), m_choose(std::move(choose))
{
    setFocusPolicy(Qt::StrongFocus);
    // An empty entry among the choices stands for the product itself without a variant and is
    // labelled "Regular".
    m_choices = m_product.choices();
    const std::optional<ProductVariant> def = till::defaultChoice(m_product);
    const QString language = till::languageCode();
    const AppLocalizations &l10n = activeL10n();
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        const std::optional<ProductVariant> &choice = m_choices[i];
        const QString label = choice ? choice->name(language) : regularChoice.text(l10n);
        // Compares ids, with "no variant" as a value of its own: if the default choice is empty,
        // the Regular tile is the one marked.
        const bool isDefault = (choice ? std::optional(choice->id) : std::nullopt) ==
                               (def ? std::optional(def->id) : std::nullopt);
        // Key caps are numbered from 1 for the first nine choices and left out in compact windows.
        // keyPressEvent() uses the same numbering.
        const std::optional<int> key = !compact && i < 9 ? std::optional(int(i) + 1) : std::nullopt;
        auto *tile = new ChoiceTile(label, till::priceOf(m_product, choice), key, isDefault, this);
        // Captures a copy of the choice, because the loop's reference is gone by the time the tile
        // is clicked.
        connect(tile, &QAbstractButton::clicked, this, [this, choice] { m_choose(choice); });
        m_tiles << tile;
    }
    setMinimumWidth(200);
}

int VariantPicker::heightForWidth(int width) const
{
    const int n = till::pickerColumns(width);
    // Rounds up to whole rows: 5 tiles in 2 columns give (5 + 1) / 2 = 3 rows, and a height of 3 *
    // 76 + 2 * 10 = 248 px.
    const int rows = int((m_tiles.size() + n - 1) / n);
    return rows * 76 + std::max(0, rows - 1) * 10;
}

QSize VariantPicker::sizeHint() const { return {512, heightForWidth(512)}; }

void VariantPicker::place()
{
    const int w = width();
    const int n = till::pickerColumns(w);
    const int tw = till::pickerTileWidth(w);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int col = i % n;
        const int row = i / n;
        const int x = col * (tw + 10);
        // 86 px is a tile and its 10 px gap, matching heightForWidth(): the third row starts at
        // 172 and ends at 248. In right-to-left the first column is at the right edge.
        m_tiles[i]->setGeometry(rtl ? w - x - tw : x, row * 86, tw, 76);
    }
    // The number of rows changes with the width, so the minimum height is set again after each
    // placement; otherwise the lower rows could be cut off.
    setMinimumHeight(heightForWidth(w));
}

void VariantPicker::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    place();
}

void VariantPicker::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // Takes the focus as soon as the picker shows, so a number key works without a click first.
    setFocus();
}

void VariantPicker::keyPressEvent(QKeyEvent *event)
{
    // Key repeats are skipped so that a key held down does not choose more than once.
    if (!event->isAutoRepeat()) {
        bool ok = false;
        const int k = event->text().toInt(&ok);
        // Accepts one digit from 1 up to the number of choices. With 3 choices, "3" picks the last
        // one, while "0" and "4" go on to the base class.
        if (ok && event->text().size() == 1 && k >= 1 && k <= m_choices.size()) {
            m_choose(m_choices[k - 1]);
            event->accept();
            return;
        }
    }
    ThemedWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

PosTill::PosTill(AppServices &services, ReceiptEditorArgs args, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_args(std::move(args))
{
    setFocusPolicy(Qt::NoFocus);
    m_compact = WindowSize::of(this) == WindowSize::compact;

    m_catalogPane = new QWidget(this);
    m_catalogLayout = new QVBoxLayout(m_catalogPane);
    m_catalogLayout->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    m_search = new TillSearch(m_catalogPane);
    m_productsButton = outlined(m_catalogPane);
    m_productsButton->setFixedHeight(48);
    m_productsButton->setIconSize({18, 18});
    m_productsButton->setStyleSheet(u"QPushButton { border-radius: 12px; padding: 0 16px; }"_s);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_productsButton);
    m_mainChips = new CategoryChips(m_catalogPane);
    m_subChips = new CategoryChips(m_catalogPane);
    m_area = new QStackedWidget(m_catalogPane);
    m_loading = new LoadingView(m_area);
    m_empty = new CatalogEmpty(services, [this] { addOneOff(); }, m_area);
    m_grid = new ProductGrid(m_area);
    auto *noMatchButton = outlined(nullptr);
    connect(noMatchButton, &QPushButton::clicked, this, [this] { addOneOff(); });
    noMatchButton->setText(addOneOffText.text(activeL10n()));
    m_noMatch = new EmptyView(IconSubject::searchOff, QString(), noMatchText.text(activeL10n()), noMatchButton, m_area);
    // The four pages of the catalogue area; refresh() picks which one is current.
    for (QWidget *w : std::initializer_list<QWidget *>{m_loading, m_empty, m_grid, m_noMatch})
        m_area->addWidget(w);
    m_keys = new TillKeys(m_catalogPane);
    // arrange() reaches into this layout by position, so the order matters: 0 is the search row,
    // 1, 3, 5 and 7 are gaps, 2 and 4 the chip rows, 6 the catalogue area and 8 the key hints. An
    // item added here shifts the indexes used there.
    m_catalogLayout->addLayout(searchRow);
    m_catalogLayout->addSpacing(14);
    m_catalogLayout->addWidget(m_mainChips);
    m_catalogLayout->addSpacing(8);
    m_catalogLayout->addWidget(m_subChips);
    m_catalogLayout->addSpacing(14);
    m_catalogLayout->addWidget(m_area, 1);
    m_catalogLayout->addSpacing(10);
    m_catalogLayout->addWidget(m_keys);

    m_salePanel = new SalePanel(services, m_args, this);
    m_salePanel->setFixedWidth(salePaneWidth);
    m_cartBar = new CartBar(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *panes = new QHBoxLayout;
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);
    panes->addWidget(m_catalogPane, 1);
    panes->addWidget(m_salePanel);
    outer->addLayout(panes, 1);
    outer->addWidget(m_cartBar);

    connect(m_search, &TillSearch::queryChanged, this, [this](const QString &text) {
        m_query = text;
        refresh();
    });
    connect(m_search, &TillSearch::submitted, this, &PosTill::submitSearch);
    connect(m_productsButton, &QPushButton::clicked, this,
            [this] { m_services.container().read(m_services.shell.routerProvider)->go(productSettings); });
    connect(m_mainChips, &CategoryChips::chosen, this, &PosTill::chooseChip);
    connect(m_subChips, &CategoryChips::chosen, this, &PosTill::chooseChip);
    connect(m_grid, &ProductGrid::productTapped, this, [this](const Product &product) {
        // Read before add(), which can run straight through to refresh() and replace m_catalogue.
        // A tap on a search result then ends the search, while a tap during browsing leaves the
        // category as it is.
        const bool searching = m_catalogue.searching;
        detach(add(product), receiptPosTillLog());
        if (searching)
            clearSearch();
    });
    connect(m_grid, &ProductGrid::oneOffTapped, this, &PosTill::addOneOff);
    connect(m_salePanel, &SalePanel::editRequested, this, &PosTill::edit);
    connect(m_salePanel, &SalePanel::stepRequested, this, &PosTill::step);
    connect(m_salePanel, &SalePanel::clearRequested, this, &PosTill::clearSale);
    connect(m_cartBar, &CartBar::opened, this, &PosTill::openCart);

    // A focused line edit takes "+" and Delete before any shortcut: the till reads the key
    // presses of whichever of its widgets has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // One widget is watched at a time: the filter leaves the old focus widget before it goes
        // onto the new one, so a key press is not handled twice.
        if (m_filtered)
            m_filtered->removeEventFilter(this);
        m_filtered = nullptr;
        // isAncestorOf() is false for widgets in another window, so typing in a separate dialog is
        // not taken as till keys.
        if (now && isAncestorOf(now)) {
            now->installEventFilter(this);
            m_filtered = now;
        }
    });

    Container &c = services.container();
    // Providers go through refreshSoon() and not refresh(), so several changes arriving together
    // lead to one pass.
    const auto again = [this](const auto &) { refreshSoon(); };
    m_subscriptions.push_back(c.listen<AsyncValue<QList<Product>>>(services.receipts.productsProvider, again));
    m_subscriptions.push_back(
        c.listen<AsyncValue<QList<ProductCategory>>>(services.receipts.productCategoriesProvider, again));
    m_subscriptions.push_back(c.listen<QList<ReceiptLineDraft>>(services.receipts.recentReceiptItemsProvider, again));
    refreshTheme();
    // This call and arrange() both end in refresh(), which uses the panes, the pages and the sale
    // widgets, so they come after all of those are built.
    retranslate();
    arrange();
}

// The focus moves while the children go (the search box holds it): the watch ends before the
// till's members do.
PosTill::~PosTill()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (m_filtered)
        m_filtered->removeEventFilter(this);
}

// Looks the controller up for each use instead of keeping it. Callers check both the pointer and
// its current() state before they change the sale.
std::shared_ptr<ReceiptEditorController> PosTill::controller() const
{
    return m_services.container().read(m_services.editors.receiptEditorProvider(m_args).holder());
}

QWidget *PosTill::catalogArea() const { return m_area->currentWidget(); }

void PosTill::setState(const ReceiptEditorState &state)
{
    // Before the first call there is no state: the catalogue already works, but the sale panel and
    // the cart bar are left alone.
    m_state = state;
    refresh();
}

// The line that the keys act on. With lines A, B and C and B selected it is B; once B is removed
// its id matches nothing and the last line, C, takes over. An empty sale gives nothing.
std::optional<ReceiptLineDraft> PosTill::selectedLine() const
{
    if (!m_state || m_state->draft.lines.isEmpty())
        return std::nullopt;
    if (m_selectedId) {
        for (const ReceiptLineDraft &line : m_state->draft.lines) {
            if (line.id == *m_selectedId)
                return line;
        }
    }
    return m_state->draft.lines.last();
}

void PosTill::refreshSoon()
{
    // A refresh is already queued, and it will read the newest values when it runs.
    if (m_refreshDue)
        return;
    m_refreshDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct refresh() in the meantime has cleared the flag, and then the queued one has
            // nothing left to do.
            if (m_refreshDue)
                refresh();
        },
        Qt::QueuedConnection);
}

// Rebuilds the view from the providers, the sale, the category and the query. Anything that
// changes one of these ends by calling it, directly or through refreshSoon().
void PosTill::refresh()
{
    m_refreshDue = false;
    Container &c = m_services.container();
    const AsyncValue<QList<Product>> products = c.read(m_services.receipts.productsProvider);
    const AsyncValue<QList<ProductCategory>> categories = c.read(m_services.receipts.productCategoriesProvider);
    const QList<ReceiptLineDraft> recent = c.read(m_services.receipts.recentReceiptItemsProvider);
    // Kept as an optional: no value means that no list has arrived yet, which is different from a
    // list with no products.
    m_products = products.value;
    const QList<Product> all = products.value.value_or(QList<Product>());
    m_tree = CategoryTree(categories.value.value_or(QList<ProductCategory>()));
    const AppLocalizations &l10n = activeL10n();
    // Gives the two chip rows, their selected ids and the products to show, and tells whether a
    // search is on. The rest of this method reads from the result.
    m_catalogue = till::derive(all, m_tree, recent, m_category, m_query, l10n);
    const bool compact = m_compact;

    m_mainChips->setChips(m_catalogue.mainRow, m_catalogue.mainSelected, compact);
    m_subChips->setVisible(!m_catalogue.subRow.isEmpty());
    if (!m_catalogue.subRow.isEmpty())
        m_subChips->setChips(m_catalogue.subRow, m_catalogue.subSelected, compact);

    const QHash<QString, Decimal> quantities =
        m_state ? till::quantitiesInSale(m_state->draft.lines) : QHash<QString, Decimal>();
    // The order of these tests matters. A failed load with no list counts as an empty catalogue
    // and does not stay on the loading page. A search over an empty catalogue skips the empty page
    // and reaches "no match", which offers a one-off item. A category without products still shows
    // the grid when there is no search.
    if (!m_products && !products.hasError()) {
        // Until the first list arrives nothing is known about the catalogue.
        m_area->setCurrentWidget(m_loading);
    } else if (all.isEmpty() && !m_catalogue.searching) {
        m_area->setCurrentWidget(m_empty);
    } else if (!m_catalogue.shown.isEmpty() || !m_catalogue.searching) {
        m_grid->setCompactWindow(compact);
        m_grid->setItems(m_catalogue.shown, m_tree, quantities, !m_catalogue.searching);
        m_area->setCurrentWidget(m_grid);
    } else {
        const QString q = m_query.trimmed();
        m_noMatch->setTexts(noMatchOpen.text(l10n) + q + noMatchClose.text(l10n), noMatchText.text(l10n));
        m_area->setCurrentWidget(m_noMatch);
    }

    if (m_state) {
        // Passes the line that selectedLine() settles on and not m_selectedId, so the panel marks
        // the same line the plus, minus and Delete keys would change.
        const std::optional<ReceiptLineDraft> selected = selectedLine();
        m_salePanel->setState(*m_state, selected ? std::optional(selected->id) : std::nullopt);
        m_cartBar->setState(*m_state);
    }
}

// Sets everything that depends on the width: margins, gaps, and which panes are visible. It ends
// in refresh() because the chips and the grid have compact forms too.
void PosTill::arrange()
{
    m_wide = width() >= wideFrom;
    m_compact = WindowSize::of(this) == WindowSize::compact;
    m_search->setCompactWindow(m_compact);
    // Narrow: the search and the chips 16 px from the sides, the tiles 13 px.
    const int headInset = m_wide ? 0 : 3;
    if (m_wide)
        setEdgeMargins(m_catalogLayout, 24, 18, 24, 14);
    else
        setEdgeMargins(m_catalogLayout, 13, 12, 13, 0);
    // The layout's 13 px side margin and this 3 px inset make the 16 px for the search and the
    // chips, while the tiles keep 13.
    if (QLayout *searchRow = m_catalogLayout->itemAt(0)->layout())
        searchRow->setContentsMargins(headInset, 0, headInset, 0);
    for (CategoryChips *chips : {m_mainChips, m_subChips})
        chips->setContentsMargins(headInset, 0, headInset, 0);
    // Gaps: wide 14 / 8 / 14 / 10, narrow 10 / 8 / 10 / 0.
    auto gap = [this](int index, int size) {
        // Acts only if the item at this position is a spacer, so it does nothing to a widget or a
        // nested layout.
        if (QLayoutItem *item = m_catalogLayout->itemAt(index); item && item->spacerItem())
            item->spacerItem()->changeSize(0, size, QSizePolicy::Minimum, QSizePolicy::Fixed);
    };
    gap(1, m_wide ? 14 : 10);
    gap(5, m_wide ? 14 : 10);
    // The key hints are hidden in the narrow layout, so the gap above them closes as well.
    gap(7, m_wide ? 10 : 0);
    // A spacer's new size has no effect until its layout is invalidated.
    m_catalogLayout->invalidate();
    m_productsButton->setVisible(m_wide);
    m_keys->setVisible(m_wide);
    // The sale panel and the cart bar are opposites: one of the two stands for the sale at any
    // width.
    m_salePanel->setVisible(m_wide);
    m_cartBar->setVisible(!m_wide);
    refresh();
}

void PosTill::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const bool wide = width() >= wideFrom;
    const bool compact = WindowSize::of(this) == WindowSize::compact;
    // Rearranges only when a limit is crossed. Going from 899 to 900 px does it; going from 900 to
    // 1200 px does not, unless the window's size class enters or leaves compact.
    if (wide != m_wide || compact != m_compact)
        arrange();
}

void PosTill::refreshTheme()
{
    m_productsButton->setIcon(themedIcon(IconSubject::tune, tokens().ink));
}

void PosTill::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_productsButton->setText(buttonText(productsAndCategories.text(l10n)));
    // The button has no member of its own and is found by type, which relies on it being the first
    // push button inside the view.
    if (auto *button = m_noMatch->findChild<QPushButton *>())
        button->setText(addOneOffText.text(l10n));
    refresh();
}

void PosTill::clearSearch()
{
    m_search->lineEdit()->clear();
    // Clearing the line edit from code does not send queryChanged, so the query is emptied here by
    // hand.
    m_query.clear();
    refresh();
}

void PosTill::chooseChip(const QString &id)
{
    // Choosing a chip ends a running search first, so the query does not go on filtering the
    // category just chosen.
    clearSearch();
    m_category = id;
    refresh();
}

// Enter adds the first match, so a typed code needs no tap. Blank text does nothing. Without a
// match, including before the products have loaded, a one-off item is offered.
void PosTill::submitSearch()
{
    const QString text = m_search->lineEdit()->text();
    if (text.trimmed().isEmpty())
        return;
    // addOneOff() builds its line from m_query, so the query has to hold the submitted text before
    // it is called.
    m_query = text;
    const QList<Product> hits = till::found(m_products.value_or(QList<Product>()), text.trimmed());
    if (!hits.isEmpty()) {
        detach(add(hits.first()), receiptPosTillLog());
        clearSearch();
    } else {
        addOneOff();
    }
    // Puts the focus back in the search, ready for the next product.
    m_search->lineEdit()->setFocus();
}

// The result has two levels. An empty outer value means the modal was closed without a choice; a
// present outer value with an empty inner one means the product itself, without a variant.
QCoro::Task<std::optional<std::optional<ProductVariant>>> PosTill::chooseVariant(Product product)
{
    using Choice = std::optional<ProductVariant>;
    const bool compact = m_compact;
    const QString language = till::languageCode();
    auto showing = showFormModal<Choice>(this, [product, compact, language](std::function<void(Choice)> close) {
        auto *body = new VariantPicker(product, compact, close);
        auto *subtitle = new QLabel(pickerSubtitle.text(activeL10n()));
        subtitle->setTextFormat(Qt::PlainText);
        styleLabel(subtitle, bodyFont(subtitle, 13), J8Tokens::of(subtitle).inkMuted);
        const std::optional<ProductVariant> def = till::defaultChoice(product);
        // The modal's own button closes with the default choice and names it in its label, so the
        // usual variant takes one press; a tile closes with its own choice.
        auto *modal = new FormModal(product.name(language), body,
                                    addPrefix.text(activeL10n()) + product.nameWith(def, language),
                                    [close, def] { close(def); }, subtitle);
        return modal;
    });
    co_return co_await showing;
}

// Takes the product by value because the coroutine may wait for the picker, and by then the
// caller's object may have been replaced. A product without variants is added before the call
// returns.
QCoro::Task<> PosTill::add(Product product)
{
    if (product.variants.isEmpty()) {
        addAs(product, std::nullopt);
        co_return;
    }
    QPointer<PosTill> self(this);
    auto choosing = chooseVariant(product);
    const std::optional<std::optional<ProductVariant>> choice = co_await choosing;
    // The till may have been destroyed while the picker was open, so the guarded pointer is tested
    // before anything else.
    if (!self || !choice)
        co_return;
    self->addAs(product, *choice);
}

void PosTill::addAs(const Product &product, const std::optional<ProductVariant> &variant)
{
    const std::shared_ptr<ReceiptEditorController> c = controller();
    if (!c || !c->current())
        return;
    const QString language = till::languageCode();
    const std::optional<ReceiptLineDraft> existing = c->lineOf(product, variant);
    // A line can be added directly when the product has a price and an item code that is not
    // blank. If either is missing, the item editor opens with a new line made from the product.
    const bool ready = till::priceOf(product, variant).has_value() && !product.itemCode.trimmed().isEmpty();
    // A line of this product and variant already in the sale is enough too, so the editor does not
    // open again for it.
    if (ready || existing) {
        // The line just added to becomes the selected one, so plus and minus change it next.
        m_selectedId = c->addProduct(product, language, variant);
        refresh();
        return;
    }
    detach(editReceiptItem(this, m_services, m_args, product.toLine(DraftFactory::newId(), language, variant), true),
           receiptPosTillLog());
}

void PosTill::addOneOff()
{
    const std::shared_ptr<ReceiptEditorController> c = controller();
    if (!c || !c->current())
        return;
    // Must come before clearSearch(), which empties the query that the new line is made from.
    const ReceiptLineDraft line = till::oneOffLine(m_query, c->blankLine());
    clearSearch();
    detach(editReceiptItem(this, m_services, m_args, line, true), receiptPosTillLog());
}

// Selects the line first, so it stays marked in the panel while its editor is open. An id that is
// no longer in the sale opens nothing.
void PosTill::edit(const QString &lineId)
{
    m_selectedId = lineId;
    refresh();
    if (!m_state)
        return;
    for (const ReceiptLineDraft &line : m_state->draft.lines) {
        if (line.id == lineId) {
            // The last argument is false for a line already in the sale and true where a new line
            // is being added.
            detach(editReceiptItem(this, m_services, m_args, line, false), receiptPosTillLog());
            return;
        }
    }
}

void PosTill::step(const QString &lineId, int delta)
{
    // Stepping a line also selects it, so the keys carry on with the line last touched.
    m_selectedId = lineId;
    refresh();
    if (const std::shared_ptr<ReceiptEditorController> c = controller())
        c->stepQuantity(lineId, delta);
}

void PosTill::openCart()
{
    // Another tap on the bar does nothing while a sheet is held here.
    if (m_sheet)
        return;
    QWidget *host = window();
    QPointer<PosTill> self(this);
    // The sheet is hosted by the window and not by the till, so its callback reaches the till
    // through a guarded pointer. Selecting a line in the sheet then selects it in the till as
    // well.
    auto *sheet = new CartSheet(m_services, m_args, m_selectedId, [self](const QString &id) {
        if (self) {
            self->m_selectedId = id;
            self->refresh();
        }
    });
    connect(sheet, &CartSheet::clearRequested, this, &PosTill::clearSale);
    auto *bottom = new BottomSheet(host, sheet, true);
    sheet->setSheet(bottom);
    m_sheet = sheet;
    bottom->open();
}

void PosTill::clearSale()
{
    const std::shared_ptr<ReceiptEditorController> c = controller();
    const ReceiptEditorState *s = c ? c->current() : nullptr;
    if (!s || s->draft.lines.isEmpty())
        return;
    // Copied before the edit, because the undo needs the lines after the draft has lost them.
    const QList<ReceiptLineDraft> kept = s->draft.lines;
    c->edit([](ReceiptDraft d) {
        d.lines.clear();
        return d;
    });
    MessageHost *host = MessageHost::of(this);
    // Without a message host the sale is still cleared, but there is no undo to offer.
    if (!host)
        return;
    host->dismiss();
    // The message can outlast the editor, so it holds a weak pointer and undo does nothing once
    // the controller is gone.
    QPointer<ReceiptEditorController> weak(c.get());
    const AppLocalizations &l10n = activeL10n();
    host->show(toast(saleCleared.text(l10n), Toast::Action{undoText.text(l10n), [weak, kept] {
                                                               if (weak)
                                                                   weak->edit([kept](ReceiptDraft d) {
                                                                       // Undo puts back the saved list as a whole and
                                                                       // leaves the draft's other fields as they are by
                                                                       // then.
                                                                       d.lines = kept;
                                                                       return d;
                                                                   });
                                                           }}));
}

// Tells whether the till wants this key and, with `run`, carries it out as well. The filter asks
// first and acts afterwards, so both passes must take the same branches.
bool PosTill::onKey(QObject *target, QKeyEvent *event, bool run)
{
    Q_UNUSED(target);
    QLineEdit *search = m_search->lineEdit();
    QWidget *focus = QApplication::focusWidget();
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Shift is dropped because many keyboards need it to type "+", and the keypad flag because its
    // keys count the same. Ctrl, Alt and the like remain, so Ctrl with "+" is not taken.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // Tested before the text-field check, so F2 also works from another field of the till.
    // Selecting the old text lets the next search replace it.
    if (key == Qt::Key_F2 && mods == Qt::NoModifier) {
        if (run) {
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        }
        return true;
    }
    // Escape is claimed only while a search is on in the focused box; otherwise it is left for the
    // screen to handle.
    if (key == Qt::Key_Escape && focus == search && !m_query.isEmpty()) {
        if (run)
            clearSearch();
        return true;
    }
    // A text field keeps its own characters. The exception is the search box while it is empty:
    // there "+" steps the selected line, but after the first letter it is typed as text.
    if (focus && isTextInput(focus) && (focus != search || !search->text().isEmpty()))
        return false;
    if (mods != Qt::NoModifier)
        return false;
    const QString text = event->text();
    const bool plus = key == Qt::Key_Plus || text == u"+"_s || (keypad && key == Qt::Key_Plus);
    // Also accepts the typographic minus sign, U+2212, which some layouts produce.
    const bool minus = key == Qt::Key_Minus || text == u"-"_s || text == u"\u2212"_s;
    const bool del = key == Qt::Key_Delete;
    if (!plus && !minus && !del)
        return false;
    const std::optional<ReceiptLineDraft> line = selectedLine();
    // With no line to act on the key is not claimed, so it reaches the focused widget as usual.
    if (!line)
        return false;
    if (run) {
        if (plus)
            step(line->id, 1);
        else if (minus)
            step(line->id, -1);
        else if (const std::shared_ptr<ReceiptEditorController> c = controller())
            c->removeLine(line->id);
    }
    return true;
}

bool PosTill::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the
    // key arrive as a normal key press, and that second event does the work.
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool run = type == QEvent::KeyPress;
        if (onKey(watched, key, false)) {
            if (run)
                onKey(watched, key, true);
            // Claimed before the screen's shortcuts, then run on the key press itself.
            event->accept();
            return true;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

} // namespace ravlo
