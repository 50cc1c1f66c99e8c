/*
 * Declares the widget that edits one catalogue product and the coroutine that shows it until it
 * closes. The widget holds the product by value, so the caller's own copy is untouched by edits
 * made here. Saving, deleting and requesting a code are coroutines, which lets a caller await each
 * one. The editor keeps a reference to the services, not a copy, so they have to outlive it.
 */
#pragma once

#include "domain/entities/item_codes.h"
#include "domain/receipts/catalog.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace ravlo {

class AppServices;
class ButtonSpinner;
class CategoryPicker;
class CodePickerField;
class CodeTables;
class DecimalField;
class FormModal;
class StatusBadge;
class StorageNote;
class SyncedTextField;
class TaxesEditor;
class TillSwitch;
class VariantsEditor;
class ModalChip;

// Opens the editor of one catalogue product (a new one without a product, in the given category)
// and completes when it closes. The catalogue's watchers show what it saved.
QCoro::Task<> showProductEditor(QWidget *context, AppServices &services, std::optional<Product> product = std::nullopt,
                                std::optional<QString> categoryId = std::nullopt);

// The body of the product editor: a working copy of the product, written only by Save.
class ProductEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    ProductEditor(AppServices &services, std::optional<Product> product, std::optional<QString> categoryId,
                  QWidget *parent = nullptr);
    ~ProductEditor() override;

    // The modal around it, made for it and closed by Save and Delete.
    FormModal *makeModal();

    // Refers to the editor's own working copy: the reference dies with the editor, and what it
    // shows may change with the next edit.
    const Product &product() const { return m_product; }
    bool isNew() const { return m_isNew; }
    bool problemsShown() const { return m_showProblems; }
    bool saving() const { return m_saving; }
    QStringList problems() const;
    QString title() const;
    QString priceLine() const;
    // The status pill's text, empty without one.
    QString statusText() const;
    QString headerChip() const;

    QCoro::Task<> save();
    QCoro::Task<> remove();
    QCoro::Task<> requestNewCode();
    // Takes a function that receives a Product by value and returns the changed one, so a caller
    // can alter one field and pass the others through as they were.
    void edit(std::function<Product(Product)> change);

    SyncedTextField *nameField() const { return m_name; }
    SyncedTextField *arabicField() const { return m_arabic; }
    CodePickerField *itemCodeField() const { return m_itemCode; }
    SyncedTextField *internalField() const { return m_internal; }
    QPushButton *newCodeButton() const { return m_newCode; }
    CategoryPicker *categoryPicker() const { return m_picker; }
    DecimalField *priceField() const { return m_price; }
    CodePickerField *unitField() const { return m_unit; }
    TaxesEditor *taxesEditor() const { return m_taxes; }
    VariantsEditor *variantsEditor() const { return m_variants; }
    TillSwitch *tillSwitch() const { return m_onTill; }
    StorageNote *storageNote() const { return m_note; }
    QWidget *header() const { return m_header; }
    QPushButton *deleteButton() const { return m_delete; }
    // Null before there is a modal and again after it is destroyed, so test it before use.
    FormModal *modal() const { return m_modal; }

protected:
    void showEvent(QShowEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    void refresh();
    void updateHeader();
    std::optional<QString> problemAt(const QString &path) const;

    AppServices &m_services;
    Product m_product;
    bool m_isNew;
    bool m_focused = false;
    bool m_showProblems = false;
    bool m_saving = false;
    bool m_preparing = false;
    // No value and an empty string are different states here.
    std::optional<QString> m_lastRequested;
    // Shared and const: the tables stay alive while the editor holds them, and it can't change
    // them.
    std::shared_ptr<const CodeTables> m_tables;
    QList<ProductCategory> m_categories;
    QList<EgsCodeRequest> m_codes;
    bool m_connected = false;
    std::vector<Subscription> m_watches;
    // A QPointer clears itself when the modal is destroyed, so it can't be left dangling.
    QPointer<FormModal> m_modal;

    // Pointers without an initialiser here have to be set by the constructor. Those starting at
    // nullptr may still be null later, so check them before use.
    QWidget *m_header;
    QHBoxLayout *m_headerLayout;
    ModalChip *m_chip = nullptr;
    StatusBadge *m_status = nullptr;
    int m_statusKind = 0;
    QPushButton *m_delete = nullptr;
    SyncedTextField *m_name;
    SyncedTextField *m_arabic;
    CodePickerField *m_itemCode;
    SyncedTextField *m_internal;
    QPushButton *m_newCode;
    QLabel *m_categoryHeading;
    CategoryPicker *m_picker;
    DecimalField *m_price;
    CodePickerField *m_unit;
    TaxesEditor *m_taxes;
    VariantsEditor *m_variants;
    QWidget *m_tillBox;
    TillSwitch *m_onTill;
    QLabel *m_tillLabel;
    QLabel *m_tillLine;
    StorageNote *m_note;
    ButtonSpinner *m_newCodeSpinner;
};

} // namespace ravlo
