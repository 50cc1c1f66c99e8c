#pragma once

#include "presentation/widgets/themed_widget.h"

#include <optional>

class QAction;
class QLineEdit;

namespace ravlo {

class FieldShell;

// A one-line secret in its field frame: left to right, shown as "•" unless revealed, with an
// optional eye button that asks to reveal or hide it.
class PasswordField final : public ThemedWidget
{
    Q_OBJECT
public:
    PasswordField(QString label, bool withToggle, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    FieldShell *shell() const { return m_shell; }
    QAction *toggle() const { return m_toggle; }
    QString text() const;
    void setRevealed(bool revealed);
    void setError(const std::optional<QString> &error);
    void setLabel(const QString &label);

Q_SIGNALS:
    // The eye button was pressed.
    void toggleRequested();

protected:
    void retranslate() override;

private:
    QLineEdit *m_edit;
    FieldShell *m_shell;
    QAction *m_toggle = nullptr;
    bool m_revealed = false;
};

} // namespace ravlo
