/*
 * Lays out a message page once, in the constructor, and afterwards only recolours it when the
 * theme changes. Its title, text, ring and buttons are fixed from then on, so a caller with
 * something else to show makes a new page, as RestoreScreen does.
 */
#include "presentation/app/window/gate_message.h"

#include "presentation/widgets/state_views.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravlo {

GateMessage::GateMessage(IconSubject icon, QString title, std::optional<QString> message, bool isError, bool busy,
                         QList<Action> actions, QWidget *parent)
    : ThemedWidget(parent), m_icon(icon), m_isError(isError)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    // This stretch and the one after the column share the spare height equally, which centres the
    // column. The scroll area stretches the page to its viewport, so there is spare height until
    // the content is taller than the window.
    pageLayout->addStretch();
    const MessageColumn parts = makeMessageColumn(page, 480, title, message);
    QWidget *column = parts.column;
    QVBoxLayout *layout = parts.layout;
    m_iconLabel = parts.icon;
    m_title = parts.title;
    m_message = parts.message;
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Made even when not busy and then hidden, so that m_busy is never null and busy() can answer
    // from its hidden state.
    m_busy = new LoadingView(column);
    if (busy) {
        layout->addSpacing(24);
        layout->addWidget(m_busy, 0, Qt::AlignHCenter);
    } else {
        m_busy->hide();
    }
    if (!actions.isEmpty()) {
        layout->addSpacing(24);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch();
        for (const Action &action : actions) {
            auto *button = new QPushButton(action.label, column);
            button->setProperty("variant", QStringLiteral("filled"));
            button->setEnabled(action.enabled);
            // The lambda keeps its own copy of `run`, as the list of actions is gone after the
            // constructor. An empty function is skipped, since calling one would throw.
            connect(button, &QPushButton::clicked, this, [run = action.run] {
                if (run)
                    run();
            });
            row->addWidget(button);
            // Both lists grow together, with an empty entry for a button without an icon, because
            // refreshTheme pairs them by index.
            m_buttons.append(button);
            m_buttonIcons.append(action.icon);
        }
        row->addStretch();
        layout->addLayout(row);
    }
    addCentredColumn(pageLayout, column);
    pageLayout->addStretch();
    scroll->setWidget(page);
    // Comes last, as it touches the labels and all the buttons made above.
    refreshTheme();
}

QString GateMessage::title() const { return m_title->text(); }
// isHidden() tells of an explicit hide, not of what is on screen, so the answer also holds before
// the window is shown.
QString GateMessage::message() const { return m_message->isHidden() ? QString() : m_message->text(); }
bool GateMessage::busy() const { return !m_busy->isHidden(); }

void GateMessage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    // The colour is drawn into the pixmap, so a new theme needs a new pixmap; a style change alone
    // would leave the old ink.
    m_iconLabel->setPixmap(themedIcon(m_icon, m_isError ? theme.tokens.dangerInk : theme.tokens.primary).pixmap(44, 44));
    styleLabel(m_title, theme.font(TextRole::titleLarge), theme.tokens.ink);
    styleLabel(m_message, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttonIcons[i])
            m_buttons[i]->setIcon(themedIcon(*m_buttonIcons[i], theme.tokens.onPrimary));
    }
}

} // namespace ravlo
