#pragma once

#include "support/time_scale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo::test {

// Qt's own dialogs (no native one on a desktop-less X server or offscreen), answered through their
// widgets as a person does.
namespace qt_dialogs {

// The dialog of that kind once it is the modal window on top, or null.
template<typename D>
D *shown(int ms = 10000)
{
    D *found = nullptr;
    (void)test::waitUntil([&] {
        found = qobject_cast<D *>(QApplication::activeModalWidget());
        return found && found->isVisible();
    }, ms);
    // Laid out and on the screen: a click goes where its button is drawn.
    if (found && QTest::qWaitForWindowExposed(found, test::scaled(ms)))
        QApplication::processEvents();
    return found;
}

// The button of that role in the dialog's button box.
inline QPushButton *button(QDialog *dialog, QDialogButtonBox::ButtonRole role)
{
    auto *box = dialog->findChild<QDialogButtonBox *>();
    if (!box)
        return nullptr;
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == role)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

// Types the text into the field, replacing what it held. Key by key as a keyboard sends it, also
// for letters QTest::keyClicks cannot name (it stops at anything beyond Latin-1).
inline void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

// Hides the completion list over the dialog's fields: it would take the next click or key.
inline void hideCompletions(QFileDialog *dialog)
{
    for (QCompleter *completer : dialog->findChildren<QCompleter *>())
        if (completer->popup() && completer->popup()->isVisible())
            completer->popup()->hide();
}

// Answers the file dialog with the path as a person does: the dialog is moved to the file's folder
// first (a whole path typed at once is trimmed to its name as the dialog completes it), then the
// name is typed and the accept button (Save, Open or Choose) pressed. False when the dialog has no
// such field or button, or does not reach the folder.
inline bool answer(QFileDialog *dialog, const QString &path)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return false;
    const QFileInfo target(path);
    QString typed = path;
    if (dialog->fileMode() != QFileDialog::Directory) {
        const QString folder = target.absolutePath();
        if (QFileInfo(dialog->directory().absolutePath()) != QFileInfo(folder)) {
            dialog->setDirectory(folder);
            if (!test::waitUntil([&] { return QFileInfo(dialog->directory().absolutePath()) == QFileInfo(folder); }, 5000))
                return false;
        }
        typed = target.fileName();
    }
    retype(edit, typed);
    hideCompletions(dialog);
    QPushButton *accept = button(dialog, QDialogButtonBox::AcceptRole);
    if (!accept || !accept->isEnabled())
        return false;
    QTest::mouseClick(accept, Qt::LeftButton);
    return true;
}

// Chooses printing to a PDF file (the last printer offered), types the file's path and prints.
inline bool printToFile(QPrintDialog *dialog, const QString &path)
{
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!printers || !file)
        return false;
    printers->setCurrentIndex(printers->count() - 1);
    if (!test::waitUntil([&] { return file->isEnabled(); }, 5000))
        return false;
    retype(file, path);
    QPushButton *print = button(dialog, QDialogButtonBox::AcceptRole);
    if (!print)
        return false;
    QTest::mouseClick(print, Qt::LeftButton);
    return true;
}

// Answers the dialogs a flow opens later, in order, as each shows: armed before the click that
// opens it, so that a road reads as before. What was armed and never shown is reported by
// unanswered().
class Answerer
{
public:
    Answerer()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    // The next file dialog gets this path typed in; none: it is cancelled.
    void file(std::optional<QString> path)
    {
        push([path](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog)
                return false;
            if (!path)
                dialog->reject();
            else if (!answer(dialog, *path))
                ADD_FAILURE() << "the file dialog did not take " << path->toStdString();
            return true;
        });
    }
    // The next print dialog prints to this PDF file.
    void print(QString path)
    {
        push([path](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            if (!dialog)
                return false;
            if (!printToFile(dialog, path))
                ADD_FAILURE() << "the print dialog did not print to " << path.toStdString();
            return true;
        });
    }
    int unanswered() const { return int(m_pending.size()); }

private:
    void push(std::function<bool(QWidget *)> answer)
    {
        m_pending.push_back(std::move(answer));
        m_timer.start();
    }
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (m_busy || m_pending.empty() || !modal || !modal->isVisible())
            return;
        // An answer that waits (the print dialog's file field) runs the event loop: no second one meanwhile.
        m_busy = true;
        if (m_pending.front()(modal))
            m_pending.pop_front();
        m_busy = false;
        if (m_pending.empty())
            m_timer.stop();
    }

    QTimer m_timer;
    bool m_busy = false;
    std::deque<std::function<bool(QWidget *)>> m_pending;
};

} // namespace qt_dialogs
} // namespace ravlo::test
