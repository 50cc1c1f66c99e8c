#pragma once

#include "presentation/features/invoice_editor/editor_fixture.h"

#include "presentation/features/invoice_editor/view/line_editor.h"
#include "presentation/features/invoice_editor/view/line_table.h"
#include "presentation/features/invoice_editor/view/lines_section.h"
#include "presentation/widgets/themed_widget.h"
#include "widgets/screenshots.h"

#include <QApplication>
#include <QWidget>

namespace ravlo::test {

// An invoice editor over a real SQLite file with its lines section in a themed window, handed
// the scope on every change of the editor's state as the screen does.
class LinesTest : public EditorTest
{
protected:
    void SetUp() override
    {
        saveProfile();
        applyLook(Look{}, &window);
        window.resize(900, 700);
        window.show();
    }

    void TearDown() override
    {
        watch = {};
        delete section;
        applyLook(Look{}, nullptr);
    }

    static LineDraft line(const QString &id, const QString &description = {})
    {
        LineDraft l;
        l.id = id;
        l.description = description;
        l.quantity = Decimal(1);
        l.unitPrice = Decimal(100);
        return l;
    }

    // Opens the editor, gives its draft these lines, then shows the section with a body this wide.
    void showLines(const QList<LineDraft> &lines, int bodyWidth = 700, const EditorArgs &a = EditorArgs::create())
    {
        args = a;
        editor = open(args);
        if (!lines.isEmpty())
            editor->edit([lines](InvoiceDraft d) {
                d.lines = lines;
                return d;
            });
        showSection(bodyWidth);
    }

    void showSection(int bodyWidth)
    {
        section = new LinesSection(&window);
        section->move(0, 0);
        section->resize(bodyWidth + 36, 600);
        section->show();
        watch = c().listen<AsyncValue<EditorState>>(entry(args), [this](const AsyncValue<EditorState> &v) {
            if (v.value)
                section->setScope(scopeOf(*v.value));
        });
        section->setScope(scopeOf(state(editor)));
        setBodyWidth(bodyWidth);
    }

    EditorScope scopeOf(const EditorState &s) { return EditorScope{activeL10n(), *services, args, s, false}; }

    void setBodyWidth(int width)
    {
        QApplication::processEvents();
        section->resize(section->width() + width - section->bodyWidth(), section->height());
        // The form follows the width a turn later, and what it shows a turn after that.
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_EQ(section->bodyWidth(), width);
    }

    const LineDraft &draftLine(int index) { return state(editor).draft.lines.at(index); }

    QWidget window;
    EditorArgs args = EditorArgs::create();
    std::shared_ptr<InvoiceEditorController> editor;
    LinesSection *section = nullptr;
    Subscription watch;
};

} // namespace ravlo::test
