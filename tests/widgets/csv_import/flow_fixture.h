/*
 * Drives a whole UI flow from a test and lets the test watch it from outside. SetUp shows a window
 * with a message bar; a test then offers a file to the Open dialog, starts the flow as a
 * coroutine, and polls for the preview page, a dialog or the end of the flow. The state shared
 * between these steps is `window`, `messages` and the pair `done` and `running`, which start fills
 * and finish reads. Teardown closes dialogs before it drops the coroutine.
 */
#pragma once

#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/features/csv_import/view/import_preview_page.h"
#include "presentation/features/invoice_editor/editor_fixture.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "widgets/pending_task.h"
#include "widgets/screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo::test {

// A flow started from a page of a themed window with its message bar, over the editor fixture's real
// database, container and fake authority. Files are written to the fixture's folder and handed to
// the Open dialog's seam.
class FlowTest : public EditorTest
{
protected:
    void SetUp() override
    {
        applyLook(Look{false, false}, &window);
        window.setLayout(new QVBoxLayout);
        window.resize(1100, 760);
        messages = new MessageHost(&window);
        window.show();
        NativeDialogs::reset();
    }

    ~FlowTest() override
    {
        // The preloaded file name is static state that outlives the fixture, so it is cleared here
        // as well as in SetUp.
        NativeDialogs::reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        // Dropped only after the open dialogs were rejected, and while `window` still exists,
        // since the flow may refer to it.
        running.reset();
        QApplication::processEvents();
        applyLook(Look{}, nullptr);
    }

    // Writes the text as a file of the folder and offers it to the next Open dialog.
    QString offer(const QString &name, const QString &text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // Truncate lets a test offer the same name twice with different text; the file is closed
        // before its path is handed over, so the flow reads complete content.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        NativeDialogs::preloadOpenFileName(path);
        return path;
    }

    QByteArray read(const QString &name)
    {
        // A missing file and an empty one both give an empty array.
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts a flow; `done` tells when it ended.
    void start(QCoro::Task<> flow)
    {
        done = std::make_shared<Pending<bool>>();
        running.emplace(collect(wrap(std::move(flow)), done));
    }
    static QCoro::Task<bool> wrap(QCoro::Task<> flow)
    {
        // A Task<> yields no value, so the wrapper supplies true for Pending<bool> to hold. It
        // takes the flow by value, which keeps it alive in the wrapper's own frame across the
        // await.
        co_await std::move(flow);
        co_return true;
    }
    // Before start there is no `done`, so this waits out the full time and gives false.
    bool finish(int ms = 15000) { return test::waitUntil([this] { return done && done->done; }, ms); }

    ImportPreviewPage *waitForPreview(int ms = 10000)
    {
        ImportPreviewPage *found = nullptr;
        (void)test::waitUntil([&] {
            FullWindowPage *page = FullWindowPage::top(&window);
            // Assigned anew on each poll, so a top page without a preview leaves null, which is
            // also the result on timeout.
            found = page ? page->findChild<ImportPreviewPage *>() : nullptr;
            return found != nullptr;
        }, ms);
        return found;
    }

    static QDialog *waitForDialog(const QString &name, int ms = 10000)
    {
        QDialog *found = nullptr;
        (void)test::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == name)
                    if ((found = qobject_cast<QDialog *>(w)))
                        return true;
            return false;
        }, ms);
        return found;
    }

    static QStringList texts(QWidget *dialog, const QString &name = {})
    {
        QStringList lines;
        for (QLabel *label : dialog->findChildren<QLabel *>(name))
            if (!label->text().isEmpty())
                lines.append(label->text());
        return lines;
    }

    // No message reads as an empty string.
    QString message() const { return messages->currentText().value_or(QString()); }
    void clearMessages()
    {
        while (messages->currentText())
            messages->dismiss();
    }

    QWidget window;
    MessageHost *messages = nullptr;
    std::shared_ptr<Pending<bool>> done;
    std::optional<QCoro::Task<>> running;
};

} // namespace ravlo::test
