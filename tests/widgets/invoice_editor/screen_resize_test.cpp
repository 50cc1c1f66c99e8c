#include "screen_fixture.h"

#include "presentation/features/invoice_editor/view/line_editor.h"
#include "presentation/widgets/staged_form_controller.h"
#include "presentation/widgets/synced_text_field.h"

#include <QHash>
#include <QPointer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Counts the resizes each widget gets while one window size settles. A layout that feeds its own
// size back (a scroll bar that comes and goes, a form switched with it) resizes the same widgets
// over and over, each resize inside the last one, until the stack runs out; past the limit the
// fuse swallows the resize, which breaks the loop, and the step is reported.
class ResizeFuse final : public QObject
{
public:
    static constexpr int limit = 24;

    ResizeFuse() { qApp->installEventFilter(this); }
    ~ResizeFuse() override { qApp->removeEventFilter(this); }

    void startStep()
    {
        m_counts.clear();
        m_blown.clear();
    }
    // The widgets resized past the limit in this step.
    QStringList blown() const { return m_blown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Resize || !watched->isWidgetType())
            return false;
        const int count = ++m_counts[watched];
        if (count <= limit)
            return false;
        if (count == limit + 1)
            m_blown << QString::fromLatin1(watched->metaObject()->className()) + u' ' + watched->objectName();
        return true;
    }

private:
    QHash<QObject *, int> m_counts;
    QStringList m_blown;
};

class ScreenResizeTest : public ScreenTest
{
protected:
    // A draft of four lines; the second has no description and the third no price, so that with
    // every problem shown two rows are held open by their errors.
    QString storeLines()
    {
        const QString id = storeDraft();
        InvoiceDraft d = stored(id)->draft;
        const LineDraft first = d.lines.first();
        for (int i = 0; i < 3; ++i) {
            LineDraft line = first;
            line.id = u"line-%1"_s.arg(i);
            line.description = u"Line %1 with a description long enough to wrap in a narrow card"_s.arg(i);
            d.lines.append(line);
        }
        d.lines[1].description.clear();
        d.lines[2].unitPrice.reset();
        store(d);
        return id;
    }

    // Drags the window across 500–1400 px in 10 px steps, out and back, letting the event loop run
    // after each step; the widths at which the layout fed itself are returned with what looped.
    QStringList drag(const char *where)
    {
        QStringList faults;
        QList<int> widths;
        for (int w = 500; w <= 1400; w += 10)
            widths << w;
        for (int w = 1390; w >= 500; w -= 10)
            widths << w;
        for (int width : widths) {
            fuse.startStep();
            window.resize(width, 800);
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            if (!fuse.blown().isEmpty())
                faults << u"%1 at %2 px: %3"_s.arg(QString::fromLatin1(where)).arg(width).arg(fuse.blown().join(u", "));
            // Every row of an open line's fields gets its height.
            for (const LineEditor *editor : screen->findChildren<LineEditor *>()) {
                const QWidget *grid = editor->description()->parentWidget();
                if (!grid->isVisible())
                    continue;
                const int needed = grid->layout()->heightForWidth(grid->width());
                if (grid->height() < needed)
                    faults << u"%1 at %2 px: the line's fields cut off (%3 of %4 px)"_s.arg(QString::fromLatin1(where))
                                  .arg(width)
                                  .arg(grid->height())
                                  .arg(needed);
            }
            if (faults.size() > 5)
                break;
        }
        return faults;
    }

    ResizeFuse fuse;
};

TEST_F(ScreenResizeTest, DraggingTheWindowAcrossItsWidthsSettlesOnEveryStage)
{
    const QString oneLine = storeDraft(DraftStatus::draft, u"INV-20240131-002"_s);
    const QString fourLines = storeLines();
    struct Case
    {
        const char *name;
        QString draftId;
        bool problemsShown;
    };
    // A single line is open from the start; shown problems hold the rows of bad lines open.
    const Case cases[] = {{"one open line", oneLine, false},
                          {"four lines", fourLines, false},
                          {"four lines, problems shown", fourLines, true}};
    const QStringList stages{u"document"_s, u"issuer"_s, u"receiver"_s, u"lines"_s, u"extras"_s, u"review"_s};
    for (const Case &c : cases) {
        for (const EditorMode mode : {EditorMode::simple, EditorMode::professional}) {
            openScreen(AppRoutes::draft(c.draftId), mode);
            if (c.problemsShown) {
                screen->validate();
                settle();
                ASSERT_TRUE(current().showAll) << c.name;
            }
            const bool simple = mode == EditorMode::simple;
            for (const QString &stage : simple ? stages : QStringList{u"professional"_s}) {
                if (simple) {
                    screen->formController()->goTo(stage);
                    settle();
                }
                const QByteArray where = (QString::fromLatin1(c.name) + u", "_s + stage).toUtf8();
                const QStringList faults = drag(where.constData());
                EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
            }
        }
    }
}

} // namespace
} // namespace ravlo::test
