/*
 * Asks the user for files, folders, printing and button choices through coroutines that finish
 * when the dialog closes. Each request is counted and then looks for a preloaded answer; only when
 * there is none does it build a dialog and hand it to awaitDialog with a function that reads the
 * result. The preloads, the record of what was asked and the last folder used live in one
 * process-wide object without locking, so calls belong on the GUI thread. File and folder dialogs
 * share that last folder: chosenPath() stores it and startFolder() reads it for the next one.
 */
#include "presentation/widgets/native_dialogs.h"

#include "presentation/widgets/awaited_dialog.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>

#include <deque>

namespace ravlo {

namespace {

// Each kind of dialog has its own queue, used from the front, one answer per request. In the
// queues of paths an empty optional stands for a cancelled dialog, while an empty queue means that
// a real dialog opens.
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
    QString lastFolder; // where the last file dialog was answered
};

Preloads &preloads()
{
    static Preloads p;
    return p;
}

// A label "Table" with the extensions csv and txt gives "Table (*.csv *.txt)"; without extensions
// it gives "Table (*)", which takes any file.
QString filterOf(const FileTypeGroup &group)
{
    QStringList patterns;
    for (const QString &e : group.extensions)
        patterns << QStringLiteral("*.") + e;
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return group.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

// Where a file dialog opens: the folder of the last answer, else the user's documents (never the
// folder the program happened to start in).
QString startFolder()
{
    const QString last = preloads().lastFolder;
    // The folder may have been removed or unmounted since the last answer, so it is checked each
    // time.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// The file or folder chosen, remembering its folder for the next dialog.
std::optional<QString> chosenPath(QFileDialog &dialog, int result)
{
    // A cancelled dialog leaves the remembered folder as it was.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    const QFileInfo info(chosen);
    // In directory mode the chosen folder itself is remembered, otherwise the one holding the
    // file: choosing /a/b.csv remembers /a, choosing the folder /a/b remembers /a/b.
    preloads().lastFolder = dialog.fileMode() == QFileDialog::Directory ? chosen : info.absolutePath();
    return chosen;
}

// Notes whether the user picks a paper in Qt's own print dialog: in its properties dialog,
// made when first opened, with the page sizes, a size of one's own and the orientations.
class PaperPicks final : public QObject
{
public:
    // Owned by the dialog it watches and deleted with it. Children that exist already are filtered
    // here, later ones as their ChildAdded events arrive.
    explicit PaperPicks(QWidget *holder) : QObject(holder)
    {
        holder->installEventFilter(this);
        for (QWidget *child : holder->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    bool picked() const { return m_picked; }

protected:
    // Only observes: returning false lets every event go on to its receiver. A child just added
    // may still be under construction, when a cast to QDialog would fail, so it is filtered at
    // once but examined only at its Show event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // Seen once it shows, when its controls exist.
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            // The print dialog itself is left out. The mark keeps a properties dialog that is
            // opened several times from being connected again at each Show.
            if (dialog && dialog != parent() && !dialog->property(kWatched).toBool()) {
                dialog->setProperty(kWatched, true);
                watch(dialog);
            }
        }
        return false;
    }

private:
    static constexpr char kWatched[] = "ravloPaperWatched";

    // The controls are found by the object names Qt gives them, and one that is not found is
    // skipped. If none were found, no pick would be noted and printDialog() would put the
    // printer's own paper back.
    void watch(QDialog *properties)
    {
        const auto pick = [this] { m_picked = true; };
        // activated, like clicked on the buttons below, comes from the user's action and not from
        // values the dialog sets itself. Choosing the entry already selected counts as a pick too.
        if (auto *sizes = properties->findChild<QComboBox *>(QStringLiteral("pageSizeCombo")))
            connect(sizes, &QComboBox::activated, this, pick);
        for (const char *name : {"pageWidth", "pageHeight"}) {
            if (auto *length = properties->findChild<QDoubleSpinBox *>(QString::fromLatin1(name))) {
                // Typed or stepped by the user, who holds its focus then; not set by the dialog.
                connect(length, &QDoubleSpinBox::valueChanged, this, [this, length] {
                    if (length->hasFocus())
                        m_picked = true;
                });
            }
        }
        for (const char *name : {"portrait", "landscape", "reverseLandscape", "reversePortrait"})
            if (auto *turn = properties->findChild<QAbstractButton *>(QString::fromLatin1(name)))
                connect(turn, &QAbstractButton::clicked, this, pick);
    }

    // Never goes back to false: one pick counts for as long as the print dialog lives.
    bool m_picked = false;
};

} // namespace

QCoro::Task<std::optional<QString>> NativeDialogs::saveFileName(QWidget *parent, QString suggestedName, FileTypeGroup group)
{
    Preloads &p = preloads();
    ++p.asked;
    // Recorded before the preloads are looked at, so lastSaveName() also works for a request
    // answered by one.
    p.saveName = suggestedName;
    if (!p.fileNames.empty()) {
        std::optional<QString> answer = p.fileNames.front();
        p.fileNames.pop_front();
        co_return answer;
    }
    // The folder and the suggested name are passed as one path, which opens the folder with the
    // name already filled in.
    auto *dialog = new QFileDialog(parent, QString(), QDir(startFolder()).filePath(suggestedName), filterOf(group));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Appended when the user types a name without a suffix: "report" becomes "report.csv" if csv
    // comes first.
    if (!group.extensions.isEmpty())
        dialog->setDefaultSuffix(group.extensions.first());
    auto answering = awaitDialog(dialog, chosenPath);
    co_return co_await answering;
}

// Goes through the list overload, which does the counting and recording, so one request is counted
// once.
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
    // Qt separates filters by two semicolons, as in "Table (*.csv);;Other (*)", and offers them in
    // this order.
    auto *dialog = new QFileDialog(parent, QString(), startFolder(), filters.join(QStringLiteral(";;")));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    auto answering = awaitDialog(dialog, chosenPath);
    co_return co_await answering;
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
    auto *dialog = new QFileDialog(parent, QString(), startFolder());
    // This mode also makes chosenPath() remember the chosen folder rather than its parent.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    auto answering = awaitDialog(dialog, chosenPath);
    co_return co_await answering;
}

// The printer is held by reference across the wait, so the caller must keep it alive until the
// task has finished.
QCoro::Task<bool> NativeDialogs::printDialog(QWidget *parent, QPrinter &printer)
{
    Preloads &p = preloads();
    ++p.asked;
    if (!p.printAnswers.empty()) {
        // Taken out of the queue before it is called, so an answer that preloads another one does
        // not disturb it.
        auto answer = std::move(p.printAnswers.front());
        p.printAnswers.pop_front();
        co_return answer(printer);
    }
    auto *dialog = new QPrintDialog(&printer, parent);
    // Qt's own dialog (no native one here) has no name for a paper of the printer's own size (the
    // 80 mm roll), shows US Letter in its properties and hands that on. The printer keeps its
    // paper unless the user picked another there.
    auto *picks = dialog->findChild<QPushButton *>(QStringLiteral("properties")) ? new PaperPicks(dialog) : nullptr;
    // A copy made before the dialog opens, because the dialog can change the printer's layout.
    const QPageLayout paper = printer.pageLayout();
    // The dialog is gone before this resumes, so the printer it refers to may go right after.
    auto answering = awaitDialog(dialog, [picks, paper, &printer](QPrintDialog &, int result) {
        if (result != QDialog::Accepted)
            return false;
        // picks is a child of the dialog and may be read only here, while the dialog still exists.
        // It is null when the dialog has no properties button, and then the layout stays as the
        // dialog left it. Otherwise size and orientation are restored together unless the user
        // picked something.
        if (picks && !picks->picked()) {
            printer.setPageSize(paper.pageSize());
            printer.setPageOrientation(paper.orientation());
        }
        return true;
    });
    co_return co_await answering;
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
    auto *box = new QMessageBox(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    auto answering = awaitDialog(box, [](QMessageBox &shown, int) {
        // Without a clicked button the answer is NoButton, so callers must expect a value outside
        // the buttons they asked for.
        return shown.clickedButton() ? shown.standardButton(shown.clickedButton()) : QMessageBox::NoButton;
    });
    co_return co_await answering;
}

void NativeDialogs::preloadSaveFileName(std::optional<QString> path) { preloads().fileNames.push_back(std::move(path)); }
void NativeDialogs::preloadOpenFileName(std::optional<QString> path) { preloads().openNames.push_back(std::move(path)); }
void NativeDialogs::preloadFolder(std::optional<QString> path) { preloads().folders.push_back(std::move(path)); }
void NativeDialogs::preloadPrintDialog(std::function<bool(QPrinter &)> answer)
{
    preloads().printAnswers.push_back(std::move(answer));
}
QString NativeDialogs::lastSaveName() { return preloads().saveName; }
// Gives an empty group when no Open dialog was asked for since the last reset.
FileTypeGroup NativeDialogs::lastOpenGroup() { return preloads().openGroups.value(0); }

QList<FileTypeGroup> NativeDialogs::lastOpenGroups() { return preloads().openGroups; }
void NativeDialogs::preloadAnswer(QMessageBox::StandardButton button) { preloads().answers.push_back(button); }
int NativeDialogs::asked() { return preloads().asked; }
// Drops unused answers, the count and the recorded requests, and also the remembered folder, so
// the next file dialog starts in the documents folder again.
void NativeDialogs::reset() { preloads() = Preloads{}; }

} // namespace ravlo
