#pragma once

#include "presentation/widgets/field_shell.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

#include <functional>
#include <optional>

namespace ravlo {

// An input filter applied to every edit, typed or pasted: keeps only the characters of a class
// ("[0-9.,]"), optionally upper-casing what it keeps; nothing is ever refused outright.
class CharacterFilter final : public QValidator
{
    Q_OBJECT
public:
    explicit CharacterFilter(QString characterClass, QObject *parent = nullptr);
    void setCharacterClass(const QString &characterClass);
    State validate(QString &input, int &pos) const override;

private:
    QRegularExpression m_keep;
};

// The line edit of the field family: it lets a caller see Enter without the enclosing dialog
// taking it, and exposes its focus to the shell.
class FieldLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
Q_SIGNALS:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// A text field kept in step with a value held by its caller, without disturbing the typing: an
// outside value reaches a focused field only when the value itself changed.
class SyncedTextField final : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Keyboard { text, number, phone, email, url };

    SyncedTextField(QString value, QString label, QWidget *parent = nullptr);

    // The caller's value after each change of its state (rules a to c).
    void setValue(const QString &value);
    void setLabel(const QString &label);
    void setHint(const std::optional<QString> &hint);
    void setError(const std::optional<QString> &error);
    void setKeyboard(Keyboard keyboard);
    void setInputFilter(const QString &characterClass);
    void setCapitalizeAll(bool on);
    void setObscureText(bool on);
    void setMono(bool on);
    void setFieldEnabled(bool enabled);
    void setPrefixIcon(IconSubject icon);
    void setSuffixWidget(QWidget *widget);

    QString text() const { return m_edit->text(); }
    FieldLineEdit *lineEdit() const { return m_edit; }
    FieldShell *shell() const { return m_shell; }
    Keyboard keyboard() const { return m_keyboard; }
    // The direction the text asks for; none follows the screen.
    std::optional<Qt::LayoutDirection> direction() const { return m_direction; }

Q_SIGNALS:
    // Every edit by the user, with the whole text as typed.
    void changed(const QString &text);
    void blurred();
    void submitted(const QString &text);

protected:
    void refreshTheme() override;

private:
    void textBufferChanged(const QString &text);
    void redecorate();

    QString m_value;
    QString m_label;
    std::optional<QString> m_error;
    bool m_mono = false;
    Keyboard m_keyboard = Keyboard::text;
    std::optional<Qt::LayoutDirection> m_direction;
    FieldLineEdit *m_edit = nullptr;
    FieldShell *m_shell = nullptr;
    CharacterFilter *m_filter = nullptr;
    bool m_capitalizeAll = false;
};

} // namespace ravlo
