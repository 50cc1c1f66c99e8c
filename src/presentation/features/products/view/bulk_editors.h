/*
 * Declares the two editors that apply one change to many products, and the strip of product names
 * that both of them show. Each editor keeps its own copy of the picked products along with the
 * pending choice, and its makeModal() must be called before there is a modal to title, enable or
 * close. Both listen to a provider, so the codes or categories on offer stay current while the
 * modal is open.
 */
#pragma once

#include "domain/entities/item_codes.h"
#include "domain/receipts/catalog.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <vector>

class QLabel;

namespace ravlo {

class AppServices;
class CategoryPicker;
class CodePickerField;
class StorageNote;

// Gives every picked product one item code, or moves them all into one category; each completes
// when its modal closes.
QCoro::Task<> showBulkCodeEditor(QWidget *context, AppServices &services, QList<Product> products);
QCoro::Task<> showBulkCategoryEditor(QWidget *context, AppServices &services, QList<Product> products);

// The names of the products concerned: the first 12 as chips, then how many more.
class ProductNames final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ProductNames(const QList<Product> &products, QWidget *parent = nullptr);
    QStringList chips() const;
    QString moreText() const;

private:
    // Stays null when the chips cover all the products.
    QLabel *m_more = nullptr;
};

// Starts from the code the products share, or from an empty field when they don't share one.
class BulkCodeEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    BulkCodeEditor(AppServices &services, QList<Product> products, QWidget *parent = nullptr);
    FormModal *makeModal();

    const QString &code() const { return m_code; }
    bool mixed() const { return m_mixed; }
    QCoro::Task<> save();
    CodePickerField *codeField() const { return m_field; }
    ProductNames *names() const { return m_names; }
    FormModal *modal() const { return m_modal; }

protected:
    void retranslate() override;

private:
    void refresh();

    AppServices &m_services;
    // Must stay above m_code and m_mixed, which are initialised from it.
    QList<Product> m_products;
    QString m_code;
    bool m_mixed;
    // Set by the first save with an empty code and not reset, so the error then follows the
    // typing.
    bool m_showProblems = false;
    bool m_saving = false;
    QList<EgsCodeRequest> m_codes;
    std::vector<Subscription> m_watches;
    // Null until makeModal().
    QPointer<FormModal> m_modal;
    QLabel *m_line;
    CodePickerField *m_field;
    ProductNames *m_names;
    StorageNote *m_note;
};

// Can be saved only after a choice, unless the products already share one.
class BulkCategoryEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    BulkCategoryEditor(AppServices &services, QList<Product> products, QWidget *parent = nullptr);
    FormModal *makeModal();

    bool chosen() const { return m_made; }
    const std::optional<QString> &target() const { return m_target; }
    void choose(std::optional<QString> id);
    QCoro::Task<> save();
    CategoryPicker *picker() const { return m_picker; }
    QLabel *differentLine() const { return m_line; }
    FormModal *modal() const { return m_modal; }

protected:
    void retranslate() override;

private:
    void refresh();

    AppServices &m_services;
    QList<Product> m_products;
    QList<ProductCategory> m_categories;
    // Empty means "Not categorized" once m_made is true, and means nothing before that.
    std::optional<QString> m_target;
    bool m_made = false;
    bool m_saving = false;
    std::vector<Subscription> m_watches;
    QPointer<FormModal> m_modal;
    QLabel *m_line;
    CategoryPicker *m_picker;
    ProductNames *m_names;
    StorageNote *m_note;
};

} // namespace ravlo
