/*
 * Builds the save, copy, validate and mode controls of the editor's header, and works out the save
 * status text and colour. The constructor takes one of two paths, flat icons with a popup menu or
 * a mode switch with a labelled save button, and the pointers of the path not taken stay null.
 * Clicks leave as signals for the owner to act on. The owner's answer comes back through setState,
 * which must also run once after construction, because the compact menu's mode entry has no text
 * until then. saveStatus needs no widget and works from its arguments.
 */
#include "presentation/features/invoice_editor/view/editor_header_actions.h"

#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/themed_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kSaveDraft{u"Save draft", u"حفظ كمسودة"};
constexpr Tx kMoreActions{u"More actions", u"إجراءات أخرى"};
constexpr Tx kProfessionalMode{u"Professional mode", u"الوضع الاحترافي"};
constexpr Tx kSimpleMode{u"Simple mode", u"الوضع البسيط"};
constexpr Tx kValidate{u"Validate", u"تحقق"};
constexpr Tx kMakeCopy{u"Make a copy", u"إنشاء نسخة"};
constexpr Tx kDraft{u"Draft", u"مسودة"};
constexpr Tx kUnsaved{u"Unsaved changes", u"تغييرات غير محفوظة"};
constexpr Tx kSaving{u"Saving…", u"جارٍ الحفظ…"};
constexpr Tx kSavedNotice{u"Saved", u"تم الحفظ"};
constexpr Tx kFailed{u"Something went wrong.", u"حدث خطأ غير متوقع."};

const QColor kMint(0x2B, 0xD4, 0xA4);

// Joins the draft label and the news with " · ", as in "Draft · Saving…". saveStatus cuts the text
// at that same separator, so the two must change together, and no translation used here may
// contain it.
QString statusText(SaveState state, const AppLocalizations &l10n)
{
    const QString draft = kDraft.text(l10n);
    switch (state) {
    case SaveState::clean: return draft;
    case SaveState::dirty: return draft + u" · "_s + kUnsaved.text(l10n);
    case SaveState::saving: return draft + u" · "_s + kSaving.text(l10n);
    case SaveState::saved: return draft + u" · "_s + kSavedNotice.text(l10n);
    case SaveState::failed: return draft + u" · "_s + kFailed.text(l10n);
    }
    // Reached only by a value that no case lists; it then reads like a clean draft.
    return draft;
}

// Unsaved and saving share the warning ink, so the dot keeps its colour when a save starts. Clean
// and saved leave the switch and take the mint, which is fixed and does not follow the theme
// tokens.
QColor statusColor(SaveState state, const J8Tokens &t)
{
    switch (state) {
    case SaveState::dirty:
    case SaveState::saving: return t.warningInk;
    case SaveState::failed: return t.dangerInk;
    case SaveState::clean:
    case SaveState::saved: break;
    }
    return kMint;
}

QToolButton *iconButton(IconSubject icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(themedIcon(icon, J8Tokens::of(parent).inkSoft));
    button->setIconSize({22, 22});
    button->setAutoRaise(true);
    return button;
}

} // namespace

SaveStatus saveStatus(SaveState state, const AppLocalizations &l10n, const J8Tokens &tokens, bool compact)
{
    const QString full = statusText(state, l10n);
    if (!compact)
        return {full, statusColor(state, tokens)};
    // Both optionals stay empty, so the caller can tell "show nothing" from an empty text.
    if (state == SaveState::clean)
        return {};
    // Section -1 is the part after the last separator: "Draft · Unsaved changes" becomes "Unsaved
    // changes". Clean has no separator and would give "Draft" here, which is why it returns
    // earlier.
    return {full.section(u" · "_s, -1), std::nullopt};
}

EditorHeaderActions::EditorHeaderActions(bool compact, bool simple, QWidget *parent)
    : QWidget(parent), m_compact(compact), m_simple(simple)
{
    const AppLocalizations &l10n = activeL10n();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 0 : 12);
    const QString saveTip = kSaveDraft.text(l10n) + u" (Ctrl+S)"_s;
    if (compact) {
        m_saveIcon = iconButton(IconSubject::save, this);
        m_saveIcon->setObjectName(u"save"_s);
        m_saveIcon->setToolTip(saveTip);
        connect(m_saveIcon, &QToolButton::clicked, this, &EditorHeaderActions::saveRequested);
        m_moreButton = iconButton(IconSubject::moreHoriz, this);
        m_moreButton->setToolTip(kMoreActions.text(l10n));
        // The menu opens from the click, not as the button's own menu: a tool button with a menu
        // is drawn raised (a grey square beside the flat save icon) and with an arrow.
        m_more = new QMenu(m_moreButton);
        // Lines the menu up with the button's end edge. popup takes the menu's top left corner, so
        // left to right the menu's width is subtracted: with the button's right edge at x = 400
        // and a menu 180 wide, it opens at x = 220. Right to left the button's left corner already
        // is that point.
        connect(m_moreButton, &QToolButton::clicked, this, [this] {
            const bool rtl = m_moreButton->layoutDirection() == Qt::RightToLeft;
            const QPoint corner = rtl ? m_moreButton->rect().bottomLeft() : m_moreButton->rect().bottomRight();
            QPoint at = m_moreButton->mapToGlobal(corner);
            if (!rtl)
                at.rx() -= m_more->sizeHint().width();
            m_more->popup(at);
        });
        // Starts without text; setState fills it in. The handler reads m_simple at the click, not
        // at construction, so it asks for the opposite of the mode last passed to setState.
        m_modeAction = m_more->addAction(QString(), this, [this] {
            Q_EMIT modeRequested(m_simple ? EditorMode::professional : EditorMode::simple);
        });
        // Validation is offered in this menu alone; the wide layout below has no control that
        // emits validateRequested.
        m_more->addAction(kValidate.text(l10n), this, &EditorHeaderActions::validateRequested);
        m_copyAction = m_more->addAction(kMakeCopy.text(l10n), this, &EditorHeaderActions::copyRequested);
        row->addWidget(m_saveIcon);
        row->addWidget(m_moreButton);
        return;
    }
    // From here on the wide layout. Widgets created without a parent get this one when the row
    // takes them in.
    m_modeSwitch = new EditorModeSwitch(simple ? EditorMode::simple : EditorMode::professional);
    connect(m_modeSwitch, &EditorModeSwitch::modeChanged, this, &EditorHeaderActions::modeRequested);
    row->addWidget(m_modeSwitch);
    row->addWidget(new HeaderDivider);
    m_copyButton = iconButton(IconSubject::copy, this);
    m_copyButton->setObjectName(u"copy"_s);
    m_copyButton->setToolTip(kMakeCopy.text(l10n));
    connect(m_copyButton, &QToolButton::clicked, this, &EditorHeaderActions::copyRequested);
    row->addWidget(m_copyButton);
    m_saveButton = new QPushButton(kSaveDraft.text(l10n));
    m_saveButton->setObjectName(u"save"_s);
    m_saveButton->setToolTip(saveTip);
    // The key hint sits inside the button, after its label.
    auto *hint = new KeyHint(u"Ctrl S"_s, false, m_saveButton);
    // Without this the hint would swallow clicks that land on it, and that part of the button
    // would not save.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *inside = new QHBoxLayout(m_saveButton);
    setEdgeMargins(inside, 0, 0, 10, 0);
    inside->addStretch(1);
    inside->addWidget(hint, 0, Qt::AlignVCenter);
    // Room for the hint on the end side: style sheet paddings follow the button's direction, so
    // "right" is the end in either language.
    m_saveButton->setStyleSheet(u"QPushButton { padding-left: 14px; padding-right: %1px; }"_s.arg(hint->sizeHint().width() + 18));
    connect(m_saveButton, &QPushButton::clicked, this, &EditorHeaderActions::saveRequested);
    row->addWidget(m_saveButton);
}

// Brings the controls in line with the editor's state without rebuilding them. A read-only
// document disables saving, while copying is hidden when it is not offered.
void EditorHeaderActions::setState(const EditorState &state, bool simple, bool offersCopy)
{
    m_simple = simple;
    // The branch must match the one taken in the constructor: the other layout's pointers are
    // null.
    if (m_compact) {
        m_saveIcon->setEnabled(!state.readOnly);
        // The entry names the mode it leads to, not the current one: in simple mode it reads
        // "Professional mode".
        m_modeAction->setText((simple ? kProfessionalMode : kSimpleMode).text(activeL10n()));
        m_copyAction->setVisible(offersCopy);
    } else {
        m_saveButton->setEnabled(!state.readOnly);
        m_copyButton->setVisible(offersCopy);
        m_modeSwitch->setMode(simple ? EditorMode::simple : EditorMode::professional);
    }
}

} // namespace ravlo
