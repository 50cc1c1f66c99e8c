#pragma once

#include "domain/entities/code_tables.h"
#include "domain/entities/saved_receiver.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/segmented_choice.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCompleter;
class QLabel;

namespace ravlo {

class FormGridLayout;

// The error text of a field path, or none.
using IssueLookup = std::function<std::optional<QString>(const QString &path)>;

// "Business · 123 · Giza": the party type, the trimmed ID or "No ID", and the city when there is one.
QString receiverDetails(const AppLocalizations &l10n, const SavedReceiver &receiver);

// Saved receivers sorted by last use (never used last), with their search texts computed once.
class SavedReceiverIndex
{
public:
    explicit SavedReceiverIndex(QList<SavedReceiver> receivers);
    const SavedReceiver &at(int i) const { return m_sorted.at(i); }
    int size() const { return int(m_sorted.size()); }
    // The receivers a text finds (SavedReceiver::matches), most recently used first, at most `limit`.
    std::vector<int> options(const QString &text, int limit = 20) const;

private:
    QList<SavedReceiver> m_sorted;
    std::vector<std::array<QString, 5>> m_search;
};

class SavedReceiverModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::shared_ptr<const SavedReceiverIndex> index, std::vector<int> rows);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const SavedReceiver &receiver(int row) const { return m_index->at(m_rows.at(size_t(row))); }

private:
    std::shared_ptr<const SavedReceiverIndex> m_index;
    std::vector<int> m_rows;
};

// The ID or name of a receiver with the saved receivers offered as suggestions while typing.
class SavedReceiverField final : public ThemedWidget
{
    Q_OBJECT
public:
    SavedReceiverField(QString value, QString label, bool isId, QWidget *parent = nullptr);

    void setValue(const QString &value);
    void setLabel(const QString &label);
    void setError(const std::optional<QString> &error);
    void setSavedReceivers(const QList<SavedReceiver> &receivers);
    void setSavedIndex(std::shared_ptr<const SavedReceiverIndex> index);
    void setNumberKeyboard(bool number);

    QString text() const { return m_edit->text(); }
    FieldLineEdit *lineEdit() const { return m_edit; }
    FieldShell *shell() const { return m_shell; }
    SavedReceiverModel *suggestions() const { return m_model; }
    bool numberKeyboard() const { return m_edit->inputMethodHints() & Qt::ImhDigitsOnly; }
    void choose(int row);

Q_SIGNALS:
    void changed(const QString &text);
    void picked(const SavedReceiver &receiver);
    void blurred();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refill();

    QString m_value;
    QString m_label;
    bool m_isId;
    std::shared_ptr<const SavedReceiverIndex> m_index;
    FieldLineEdit *m_edit = nullptr;
    FieldShell *m_shell = nullptr;
    SavedReceiverModel *m_model = nullptr;
    QCompleter *m_completer = nullptr;
};

// A search box over the saved receivers; a pick is reported, then the box empties and lets go of
// the focus.
class SavedReceiverSearch final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SavedReceiverSearch(QWidget *parent = nullptr);
    void setSavedIndex(std::shared_ptr<const SavedReceiverIndex> index);

    FieldLineEdit *lineEdit() const { return m_edit; }
    SavedReceiverModel *suggestions() const { return m_model; }
    QString countText() const;
    void choose(int row);

Q_SIGNALS:
    void picked(const SavedReceiver &receiver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void refill();

    std::shared_ptr<const SavedReceiverIndex> m_index;
    FieldLineEdit *m_edit = nullptr;
    QLabel *m_count = nullptr;
    SavedReceiverModel *m_model = nullptr;
    QCompleter *m_completer = nullptr;
};

// The fields of an address, each reporting the whole new address with its path.
class AddressFields final : public QObject
{
    Q_OBJECT
public:
    AddressFields(const CodeTables &tables, QString prefix, bool showCountry, QWidget *parent);

    void setAddress(const AddressDraft &address);
    void setIssueFor(const IssueLookup &issueFor);
    void setShowOptional(bool show);
    // In order: country (when shown), governorate, city, street, building, then the four optional ones.
    QList<QWidget *> widgets() const { return m_widgets; }
    QWidget *field(const QString &name) const;
    void retranslate();

Q_SIGNALS:
    void changed(const AddressDraft &address, const QString &path);
    void touched(const QString &path);

private:
    QString m_prefix;
    bool m_showCountry;
    bool m_showOptional = true;
    AddressDraft m_address;
    CodePickerField *m_country = nullptr;
    QList<SyncedTextField *> m_texts;
    QList<QWidget *> m_widgets;
};

// The receiver block: the party type, the ID and name (with saved receivers offered), the
// address and the caller's own fields, reporting each edit as a whole new party with its path.
class ReceiverFields final : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiverFields(const CodeTables &tables, QList<QWidget *> extraFields = {}, QWidget *note = nullptr,
                   QWidget *parent = nullptr);

    void setParty(const PartyDraft &party);
    void setIssueFor(IssueLookup issueFor);
    void setForeignOnly(bool foreignOnly);
    // Offered only while `pickable` (the caller handles picks) and there are some.
    void setSavedReceivers(const QList<SavedReceiver> &receivers, bool pickable);
    void setAddressOptional(bool optional);
    // Whether the enclosing form shows its optional details (always outside a staged form).
    void setOptionalShown(bool shown);

    SegmentedChoice *typeChoice() const { return m_type; }
    SavedReceiverSearch *search() const { return m_search; }
    QWidget *idField() const;
    QWidget *nameField() const;
    AddressFields *address() const { return m_address; }
    // The address fields on screen, in order.
    QList<QWidget *> shownAddressFields() const;
    QString idLabel() const;

Q_SIGNALS:
    void changed(const PartyDraft &party, const QString &path);
    void touched(const QString &path);
    void pickedSaved(const SavedReceiver &receiver);

protected:
    void retranslate() override;

private:
    void rebuildIdAndName();
    void refresh();

    PartyDraft m_party;
    IssueLookup m_issueFor;
    bool m_foreignOnly = false;
    bool m_addressOptional = false;
    bool m_optionalShown = true;
    bool m_saved = false;
    std::shared_ptr<const SavedReceiverIndex> m_savedIndex;
    SavedReceiverSearch *m_search = nullptr;
    FieldShell *m_typeShell = nullptr;
    SegmentedChoice *m_type = nullptr;
    QLabel *m_typeError = nullptr;
    FormGridLayout *m_grid = nullptr;
    QWidget *m_gridHost = nullptr;
    SyncedTextField *m_idText = nullptr, *m_nameText = nullptr;
    SavedReceiverField *m_idSaved = nullptr, *m_nameSaved = nullptr;
    AddressFields *m_address = nullptr;
    QList<QWidget *> m_extra;
};

} // namespace ravlo
