#pragma once

#include "domain/entities/settings.h"
#include "presentation/features/invoice_editor/editor_state.h"
#include "presentation/theme/j8_tokens.h"

#include <QWidget>

#include <optional>

class QMenu;
class QPushButton;
class QToolButton;

namespace ravlo {

class AppLocalizations;
class EditorModeSwitch;

// The save status under the editor's title: the full text with its dot colour; in a compact
// window only the part after the last " · ", without colour, and nothing while clean.
struct SaveStatus
{
    std::optional<QString> text;
    std::optional<QColor> color;
};
SaveStatus saveStatus(SaveState state, const AppLocalizations &l10n, const J8Tokens &tokens, bool compact);

// The actions at the end of the editor's header. Compact: a save icon and a "More actions" menu
// (mode, validate, copy). Otherwise: the Simple/Professional switch, the copy icon and the save
// button with its key hint. Built for one size and language; the screen builds it again when
// either changes.
class EditorHeaderActions final : public QWidget
{
    Q_OBJECT
public:
    EditorHeaderActions(bool compact, bool simple, QWidget *parent = nullptr);

    void setState(const EditorState &state, bool simple, bool offersCopy);

    bool compact() const { return m_compact; }
    QPushButton *saveButton() const { return m_saveButton; }
    QToolButton *saveIconButton() const { return m_saveIcon; }
    QToolButton *copyButton() const { return m_copyButton; }
    QToolButton *moreButton() const { return m_moreButton; }
    QMenu *moreMenu() const { return m_more; }
    EditorModeSwitch *modeSwitch() const { return m_modeSwitch; }

Q_SIGNALS:
    void saveRequested();
    void copyRequested();
    void validateRequested();
    void modeRequested(EditorMode mode);

private:
    bool m_compact;
    bool m_simple;
    QPushButton *m_saveButton = nullptr;
    QToolButton *m_saveIcon = nullptr;
    QToolButton *m_copyButton = nullptr;
    QToolButton *m_moreButton = nullptr;
    QMenu *m_more = nullptr;
    QAction *m_modeAction = nullptr;
    QAction *m_copyAction = nullptr;
    EditorModeSwitch *m_modeSwitch = nullptr;
};

} // namespace ravlo
