/*
 * Gives preview tests short builders for problems and cards, and a fixture that finds the page,
 * dialog or message on show. The fixture puts a message bar on the window and clears the preloaded
 * dialog answers before and after a test. Its finders look at the current state without waiting,
 * so a test that expects something to appear has to poll them.
 */
#pragma once

#include "../field_fixture.h"
#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/features/csv_import/view/import_preview_page.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace ravlo::test {

// Without further arguments this is an error that names no line, column or value; those stay
// absent, which is not the same as empty.
inline CsvProblem problem(CsvProblemKind kind, std::optional<int> line = std::nullopt, bool warning = false,
                          std::optional<QString> column = std::nullopt, std::optional<QString> value = std::nullopt,
                          QStringList hints = {})
{
    CsvProblem p;
    p.kind = kind;
    p.line = line;
    p.warning = warning;
    p.column = std::move(column);
    p.value = std::move(value);
    p.hints = std::move(hints);
    return p;
}

inline PreviewEntry entry(QString title, int line, QList<CsvProblem> problems = {}, bool skipped = false,
                          QString subtitle = QStringLiteral("Invoice · Buyer · EGP 114.00"))
{
    // The item is filled by position, and its subtitle comes second although it is the last
    // parameter here. A field added to PreviewItem in between would shift the values.
    return PreviewEntry{PreviewItem{std::move(title), std::move(subtitle), line, std::move(problems), skipped}};
}

// A window standing in for the main one, with its message bar; dialogs answer from preloads.
class TransferWindowTest : public FieldTest
{
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        // The window is the parent and deletes the bar.
        messages = new MessageHost(&window);
        window.resize(1100, 760);
        NativeDialogs::reset();
    }
    void TearDown() override
    {
        NativeDialogs::reset();
        // A dialog left open by a failed test is rejected while the window still exists, so it
        // can't be found by the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->done(QDialog::Rejected);
        QApplication::processEvents();
        FieldTest::TearDown();
    }

    FullWindowPage *page() const { return FullWindowPage::top(&window); }
    ImportPreviewPage *preview() const
    {
        FullWindowPage *top = page();
        return top ? top->findChild<ImportPreviewPage *>() : nullptr;
    }
    // No message and an empty message both read as an empty string.
    QString message() const { return messages->currentText().value_or(QString()); }

    // The open dialog of that object name.
    template<typename T = QDialog>
    static T *dialogNamed(const QString &name)
    {
        // Hidden windows are passed over because a closed dialog can still be in the list. A
        // visible window of the right name but another type doesn't end the search.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == name)
                if (auto *typed = qobject_cast<T *>(w))
                    return typed;
        return nullptr;
    }
    static QStringList reportLines(QDialog *report)
    {
        QStringList lines;
        for (QLabel *label : report->findChildren<QLabel *>(QStringLiteral("reportLine")))
            lines.append(label->text());
        return lines;
    }

    MessageHost *messages = nullptr;
};

} // namespace ravlo::test
