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
    pageLayout->addStretch();
    auto *column = new QWidget(page);
    column->setMaximumWidth(480);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_iconLabel = new QLabel(column);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_iconLabel);
    layout->addSpacing(16);
    m_title = new QLabel(title, column);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_message = new QLabel(message.value_or(QString()), column);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (message) {
        layout->addSpacing(8);
        layout->addWidget(m_message);
    } else {
        m_message->hide();
    }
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
            connect(button, &QPushButton::clicked, this, [run = action.run] {
                if (run)
                    run();
            });
            row->addWidget(button);
            m_buttons.append(button);
            m_buttonIcons.append(action.icon);
        }
        row->addStretch();
        layout->addLayout(row);
    }
    pageLayout->addWidget(column, 0, Qt::AlignHCenter);
    pageLayout->addStretch();
    scroll->setWidget(page);
    refreshTheme();
}

QString GateMessage::title() const { return m_title->text(); }
QString GateMessage::message() const { return m_message->isHidden() ? QString() : m_message->text(); }
bool GateMessage::busy() const { return !m_busy->isHidden(); }

void GateMessage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_iconLabel->setPixmap(themedIcon(m_icon, m_isError ? theme.tokens.dangerInk : theme.tokens.primary).pixmap(44, 44));
    styleLabel(m_title, theme.font(TextRole::titleLarge), theme.tokens.ink);
    styleLabel(m_message, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttonIcons[i])
            m_buttons[i]->setIcon(themedIcon(*m_buttonIcons[i], theme.tokens.onPrimary));
    }
}

} // namespace ravlo
