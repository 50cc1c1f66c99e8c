/*
 * Shows how large a selection is and offers actions on it, passing clicks on to callbacks given at
 * construction; it holds two counts and no products. setCounts() is the way in for data and sets
 * the texts and the enabled state together. Width decides between labels and bare icons, and the
 * pinned flag between a framed card and a flat strip. A language change ends in setCounts() with
 * the stored counts, so the count texts are built in one place.
 */
#include "presentation/features/products/view/selection_bar.h"

#include "presentation/features/products/catalogue_rules.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx clearText{u"Clear selection", u"إلغاء التحديد"};
// The leading space belongs to the text, which is appended straight to a number.
constexpr Tx notInList{u" not in this list", u" خارج هذه القائمة"};
constexpr Tx codeText{u"Item code", u"كود الصنف"};
constexpr Tx tillText{u"On till", u"في البيع"};
constexpr Tx showText{u"Show on the till", u"عرض في شاشة البيع"};
constexpr Tx hideText{u"Hide from the till", u"إخفاء من شاشة البيع"};
constexpr int kLabelledBar = 640;

} // namespace

SelectionBar::SelectionBar(Actions actions, QWidget *parent)
    : ThemedWidget(parent), m_actions(std::move(actions)), m_clear(new QToolButton(this)), m_countLabel(plainLabel(this)),
      m_hidden(plainLabel(this)), m_code(new QToolButton(this)), m_category(new QToolButton(this)),
      m_till(new QToolButton(this)), m_delete(new QToolButton(this)), m_menu(new QMenu(this))
{
    auto *layout = new QHBoxLayout(this);
    setEdgeMargins(layout, 6, 6, 10, 6);
    layout->setSpacing(4);
    m_clear->setAutoRaise(true);
    layout->addWidget(m_clear);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    // An ignored width keeps long texts from widening the bar; the labels get what the buttons
    // leave over.
    m_countLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hidden->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_countLabel);
    texts->addWidget(m_hidden);
    layout->addLayout(texts, 1);
    for (QToolButton *b : {m_code, m_category, m_till, m_delete}) {
        b->setAutoRaise(true);
        b->setIconSize({18, 18});
        layout->addWidget(b);
    }
    m_show = m_menu->addAction(QString());
    m_hide = m_menu->addAction(QString());
    m_till->setMenu(m_menu);
    // The menu opens on press, so the button needs no clicked handler of its own; the two menu
    // actions do the work.
    m_till->setPopupMode(QToolButton::InstantPopup);
    // Calling an empty std::function throws, so a callback left out makes its button do nothing.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_actions.clear)
            m_actions.clear();
    });
    connect(m_code, &QToolButton::clicked, this, [this] {
        if (m_actions.setCode)
            m_actions.setCode();
    });
    connect(m_category, &QToolButton::clicked, this, [this] {
        if (m_actions.setCategory)
            m_actions.setCategory();
    });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_actions.remove)
            m_actions.remove();
    });
    connect(m_show, &QAction::triggered, this, [this] {
        if (m_actions.setOnTill)
            m_actions.setOnTill(true);
    });
    connect(m_hide, &QAction::triggered, this, [this] {
        if (m_actions.setOnTill)
            m_actions.setOnTill(false);
    });
    // Starts with the four action buttons disabled; the menu actions must exist by now, as the
    // next two calls set their texts and icons.
    setCounts(0, 0);
    retranslate();
    refreshTheme();
}

QString SelectionBar::countText() const { return activeL10n().productsSelected(m_count); }

QString SelectionBar::hiddenText() const
{
    return m_hiddenCount > 0 ? QString::number(m_hiddenCount) + notInList.text(activeL10n()) : QString();
}

void SelectionBar::setCounts(int count, int hiddenCount)
{
    m_count = count;
    m_hiddenCount = hiddenCount;
    // The clear button is left out, so it still works with nothing selected.
    for (QToolButton *b : {m_code, m_category, m_till, m_delete})
        b->setEnabled(count > 0);
    m_countLabel->setText(countText());
    m_hidden->setText(hiddenText());
    m_hidden->setVisible(hiddenCount > 0);
}

void SelectionBar::setPinned(bool pinned)
{
    m_pinned = pinned;
    update();
}

void SelectionBar::arrange()
{
    // The limit is inclusive: 640 px gives labels, 639 px icons.
    m_labelled = width() >= kLabelledBar;
    for (QToolButton *b : {m_code, m_category, m_till, m_delete})
        b->setToolButtonStyle(m_labelled ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

void SelectionBar::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    arrange();
}

void SelectionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    if (m_pinned) {
        // The pen is 1.5 px wide and centred on its path, so an inset of 0.75 px keeps the whole
        // stroke inside the widget.
        p.setPen(QPen(categoryColour(kAccentColour), 1.5));
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
    } else {
        p.fillRect(rect(), t.accentSoft);
        p.setPen(QPen(t.line, 1));
        // Half a pixel up from the bottom edge, the 1 px line covers just the last pixel row.
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void SelectionBar::retranslate()
{
    const AppLocalizations &l = activeL10n();
    m_clear->setToolTip(clearText.text(l));
    m_clear->setAccessibleName(clearText.text(l));
    const QList<std::pair<QToolButton *, QString>> labels{
        {m_code, codeText.text(l)}, {m_category, categoryText.text(l)}, {m_till, tillText.text(l)}, {m_delete, deleteText.text(l)}};
    for (const auto &[b, text] : labels) {
        // The text is set even when icons alone are shown, and the tool tip and accessible name
        // keep the action readable then.
        b->setText(text);
        b->setToolTip(text);
        b->setAccessibleName(text);
    }
    m_show->setText(showText.text(l));
    m_hide->setText(hideText.text(l));
    setCounts(m_count, m_hiddenCount);
}

// Icons are drawn in a theme colour, so a change of theme needs new ones.
void SelectionBar::refreshTheme()
{
    const J8Tokens &t = tokens();
    m_clear->setIcon(themedIcon(IconSubject::close, t.inkSoft));
    m_code->setIcon(themedIcon(IconSubject::qrCode, t.ink));
    m_category->setIcon(themedIcon(IconSubject::folder, t.ink));
    m_till->setIcon(themedIcon(IconSubject::visibility, t.ink));
    m_delete->setIcon(themedIcon(IconSubject::deleteOutline, t.dangerInk));
    m_show->setIcon(themedIcon(IconSubject::visibility, t.ink));
    m_hide->setIcon(themedIcon(IconSubject::visibilityOff, t.ink));
    styleLabel(m_countLabel, catalogueFont(this, 14, 700), t.accentInk);
    styleLabel(m_hidden, catalogueFont(this, 12.5), t.inkSoft);
}

} // namespace ravlo
