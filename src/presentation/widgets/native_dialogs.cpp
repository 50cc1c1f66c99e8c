#include "presentation/widgets/native_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <deque>

namespace ravlo {

namespace {

struct Preloads
{
    std::deque<std::optional<QString>> fileNames;
    std::deque<std::optional<QString>> openNames;
    QString saveName;
    QList<FileTypeGroup> openGroups;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::optional<QString>> folders;
    std::deque<std::function<bool(QPrinter &)>> printAnswers;
    int asked = 0;
};

Preloads &preloads()
{
    static Preloads p;
    return p;
}

QString filterOf(const FileTypeGroup &group)
{
    QStringList patterns;
    for (const QString &e : group.extensions)
        patterns << QStringLiteral("*.") + e;
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return group.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

} // namespace

QCoro::Task<std::optional<QString>> NativeDialogs::saveFileName(QWidget *parent, QString suggestedName, FileTypeGroup group)
{
    Preloads &p = preloads();
    ++p.asked;
    p.saveName = suggestedName;
    if (!p.fileNames.empty()) {
        std::optional<QString> answer = p.fileNames.front();
        p.fileNames.pop_front();
        co_return answer;
    }
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), suggestedName, filterOf(group));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!group.extensions.isEmpty())
        dialog->setDefaultSuffix(group.extensions.first());
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().first();
}

QCoro::Task<std::optional<QString>> NativeDialogs::openFileName(QWidget *parent, FileTypeGroup group)
{
    auto asking = openFileName(parent, QList<FileTypeGroup>{std::move(group)});
    co_return co_await asking;
}

QCoro::Task<std::optional<QString>> NativeDialogs::openFileName(QWidget *parent, QList<FileTypeGroup> groups)
{
    Preloads &p = preloads();
    ++p.asked;
    p.openGroups = groups;
    if (!p.openNames.empty()) {
        std::optional<QString> answer = p.openNames.front();
        p.openNames.pop_front();
        co_return answer;
    }
    QStringList filters;
    for (const FileTypeGroup &group : groups)
        filters << filterOf(group);
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), QString(), filters.join(QStringLiteral(";;")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().first();
}

QCoro::Task<std::optional<QString>> NativeDialogs::folder(QWidget *parent)
{
    Preloads &p = preloads();
    ++p.asked;
    if (!p.folders.empty()) {
        std::optional<QString> answer = p.folders.front();
        p.folders.pop_front();
        co_return answer;
    }
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().first();
}

QCoro::Task<bool> NativeDialogs::printDialog(QWidget *parent, QPrinter &printer)
{
    Preloads &p = preloads();
    ++p.asked;
    if (!p.printAnswers.empty()) {
        auto answer = std::move(p.printAnswers.front());
        p.printAnswers.pop_front();
        co_return answer(printer);
    }
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    co_return result == QDialog::Accepted;
}

QCoro::Task<QMessageBox::StandardButton> NativeDialogs::messageBox(QWidget *parent, QMessageBox::Icon icon, QString title,
                                                                    QString text, QMessageBox::StandardButtons buttons)
{
    Preloads &p = preloads();
    ++p.asked;
    if (!p.answers.empty()) {
        const QMessageBox::StandardButton answer = p.answers.front();
        p.answers.pop_front();
        co_return answer;
    }
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    if (!box || !box->clickedButton())
        co_return QMessageBox::NoButton;
    co_return box->standardButton(box->clickedButton());
}

void NativeDialogs::preloadSaveFileName(std::optional<QString> path) { preloads().fileNames.push_back(std::move(path)); }
void NativeDialogs::preloadOpenFileName(std::optional<QString> path) { preloads().openNames.push_back(std::move(path)); }
void NativeDialogs::preloadFolder(std::optional<QString> path) { preloads().folders.push_back(std::move(path)); }
void NativeDialogs::preloadPrintDialog(std::function<bool(QPrinter &)> answer)
{
    preloads().printAnswers.push_back(std::move(answer));
}
QString NativeDialogs::lastSaveName() { return preloads().saveName; }
FileTypeGroup NativeDialogs::lastOpenGroup() { return preloads().openGroups.value(0); }

QList<FileTypeGroup> NativeDialogs::lastOpenGroups() { return preloads().openGroups; }
void NativeDialogs::preloadAnswer(QMessageBox::StandardButton button) { preloads().answers.push_back(button); }
int NativeDialogs::asked() { return preloads().asked; }
void NativeDialogs::reset() { preloads() = Preloads{}; }

} // namespace ravlo
