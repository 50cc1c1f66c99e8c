#pragma once

#include "domain/entities/code_tables.h"
#include "presentation/widgets/synced_text_field.h"

#include <QAbstractListModel>
#include <QComboBox>

#include <memory>
#include <optional>
#include <vector>

class QCompleter;
class QKeyEvent;
class QListView;

namespace ravlo {

// The option list of a box with suggestions (code picker, saved receivers): a completer bound to
// the box without QLineEdit::setCompleter (so moving the highlight never rewrites the text), its
// list as wide as the box within [minWidth, maxWidth] at the start edge, the first row highlighted.
QCompleter *makeSuggestionList(QAbstractItemModel *model, QLineEdit *box, int rowHeight, int maxHeight, QObject *parent);
void showSuggestions(QCompleter *completer, QLineEdit *box, Qt::LayoutDirection direction, int minWidth, int maxWidth);
// Enter chooses the highlighted row (and is always taken, so that no dialog submits on it); the
// arrows move the highlight; Esc closes the list. True when the key was taken.
bool handleSuggestionKeys(QCompleter *completer, QKeyEvent *key, const std::function<void(int)> &choose);

// The search texts of a code table, computed once per table: each code and English description
// lower-cased, each Arabic description normalised.
class CodePickerIndex
{
public:
    explicit CodePickerIndex(QList<CodeEntry> entries);
    // The index of a table, shared by every field showing the same list.
    static std::shared_ptr<const CodePickerIndex> of(const QList<CodeEntry> &entries);

    const QList<CodeEntry> &entries() const { return m_entries; }
    // Positions of the options for a text: codes starting with it first, then descriptions
    // containing it, in table order, at most `limit`.
    std::vector<int> filter(const QString &text, int limit = 50) const;
    // The first entry whose code equals the trimmed value in any letter case.
    const CodeEntry *resolve(const QString &value) const;

private:
    QList<CodeEntry> m_entries;
    std::vector<QString> m_codes, m_english, m_arabic;
};

// The options of a picker: rows of entries, refilled on every keystroke.
class CodeOptionsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { codeRole = Qt::UserRole + 1, descriptionRole };
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::shared_ptr<const CodePickerIndex> index, std::vector<int> rows);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const CodeEntry &entry(int row) const { return m_index->entries().at(m_rows.at(size_t(row))); }

private:
    std::shared_ptr<const CodePickerIndex> m_index;
    std::vector<int> m_rows;
};

// Where every drop-down box draws its chevron: at the end of the box.
QRect dropDownChevron(const QRect &box, Qt::LayoutDirection direction);

// Chooses a code from a table or takes a typed one: a filtered option list under the box while it
// has focus, and, when the value is a known code and the box is not focused, a cover with the
// code as a chip and its description.
class CodePickerField final : public ThemedWidget
{
    Q_OBJECT
public:
    CodePickerField(QString value, QList<CodeEntry> entries, QString label, QWidget *parent = nullptr);

    void setValue(const QString &value);
    void setEntries(const QList<CodeEntry> &entries);
    void setLabel(const QString &label);
    void setError(const std::optional<QString> &error);
    void setHint(const std::optional<QString> &hint);

    QString text() const { return m_edit->text(); }
    // The description of the value in the active language, none when it is not a known code.
    std::optional<QString> description() const;
    bool coverShown() const;
    FieldLineEdit *lineEdit() const { return m_edit; }
    FieldShell *shell() const { return m_shell; }
    QListView *optionsList() const;
    CodeOptionsModel *options() const { return m_model; }
    bool optionsShown() const;
    // Whether Enter belongs to a code picker, so that a modal form must not submit on it.
    static bool holdsFocus(const QWidget *focusWidget);

Q_SIGNALS:
    void changed(const QString &code);
    void blurred();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void refreshTheme() override;
    void placeChevron();
    void retranslate() override;

private:
    void refill();
    void choose(int row);
    void updateCover();
    void updateShell();

    QString m_value;
    QString m_label;
    std::optional<QString> m_error, m_hint;
    std::shared_ptr<const CodePickerIndex> m_index;
    FieldLineEdit *m_edit = nullptr;
    FieldShell *m_shell = nullptr;
    QWidget *m_cover = nullptr;
    QAction *m_chevron = nullptr;
    CodeOptionsModel *m_model = nullptr;
    QCompleter *m_completer = nullptr;
};

// A drop-down over a short list of values, each a key with a shown text; a value missing from the
// list shows no choice.
class SelectField final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Item
    {
        QString value;
        QString label;
    };

    explicit SelectField(QString label, QWidget *parent = nullptr);

    void setItems(const QList<Item> &items);
    void setValue(const std::optional<QString> &value);
    void setLabel(const QString &label);
    void setError(const std::optional<QString> &error);
    void setHint(const std::optional<QString> &hint);
    void setFieldEnabled(bool enabled);

    QComboBox *comboBox() const { return m_combo; }
    FieldShell *shell() const { return m_shell; }
    // The shown choice; none when nothing is chosen.
    std::optional<QString> shownValue() const;
    void choose(int index);

Q_SIGNALS:
    void changed(const QString &value);

private:
    void sync();

    QList<Item> m_items;
    std::optional<QString> m_value;
    QString m_label;
    std::optional<QString> m_error;
    QComboBox *m_combo = nullptr;
    FieldShell *m_shell = nullptr;
};

} // namespace ravlo
