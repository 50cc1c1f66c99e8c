#pragma once

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace ravlo {

// A file-type filter of the save dialog: a label and the accepted extensions ("csv").
struct FileTypeGroup
{
    QString label;
    QStringList extensions;
};

// The one way to the platform's blocking dialogs (save dialog, message box). Each is opened
// modeless-modal and awaited, never exec()'d; a test preloads the next answer instead, so that
// nothing waits for a person.
class NativeDialogs
{
public:
    NativeDialogs() = delete;

    // The chosen path, none when cancelled.
    static QCoro::Task<std::optional<QString>> saveFileName(QWidget *parent, QString suggestedName, FileTypeGroup group);
    // An existing file to open; none when cancelled.
    static QCoro::Task<std::optional<QString>> openFileName(QWidget *parent, FileTypeGroup group);
    // The same offering several types in this order; a group without extensions takes any file.
    static QCoro::Task<std::optional<QString>> openFileName(QWidget *parent, QList<FileTypeGroup> groups);
    // An existing folder to write into; none when cancelled.
    static QCoro::Task<std::optional<QString>> folder(QWidget *parent);
    // The system print dialog for this printer: true when the user chose to print.
    static QCoro::Task<bool> printDialog(QWidget *parent, QPrinter &printer);
    static QCoro::Task<QMessageBox::StandardButton> messageBox(QWidget *parent, QMessageBox::Icon icon, QString title,
                                                                QString text, QMessageBox::StandardButtons buttons);

    // Test seams: the next dialog of that kind answers this at once.
    static void preloadSaveFileName(std::optional<QString> path);
    static void preloadOpenFileName(std::optional<QString> path);
    static void preloadFolder(std::optional<QString> path);
    // Given the printer the dialog would show (it can be pointed at a file); true prints.
    static void preloadPrintDialog(std::function<bool(QPrinter &)> answer);
    // The (first) type group of the last Open dialog asked for, and all of them.
    static FileTypeGroup lastOpenGroup();
    // The name the last Save dialog suggested.
    static QString lastSaveName();
    static QList<FileTypeGroup> lastOpenGroups();
    static void preloadAnswer(QMessageBox::StandardButton button);
    // How many dialogs were asked for since the last reset (answered from preloads or shown).
    static int asked();
    static void reset();
};

} // namespace ravlo
