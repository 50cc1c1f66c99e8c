#pragma once

#include "presentation/features/invoice_editor/editor_fixture.h"
#include "presentation/features/invoice_editor/view/editor_section.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/themed_widget.h"
#include "widgets/field_fixture.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace ravlo::test {

// An editor over a real SQLite file (EditorTest) and one section of it in a shown window, given
// a new scope on every change of the editor's state as the screen does.
class SectionTest : public EditorTest
{
protected:
    void SetUp() override
    {
        applyLook(Look{}, &window);
        window.resize(1100, 900);
        window.setLayout(new QVBoxLayout);
        messages = new MessageHost(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::scaled(5000)));
    }
    void TearDown() override
    {
        silenceChildren(window);
        delete section;
        applyLook(Look{}, nullptr);
    }

    void look(bool arabic, bool dark = false) { applyLook(Look{arabic, dark}, &window); }

    // Opens the editor of the arguments and puts the section into the window.
    template<typename S>
    S *host(S *made, const EditorArgs &openArgs = EditorArgs::create())
    {
        args = openArgs;
        editor = open(args);
        section = made;
        if (!made->parentWidget()) // else the test placed it (under a FormDetail, say)
            window.layout()->addWidget(made);
        QObject::connect(editor.get(), &StateHolderSignals::changed, made, [this] { rescope(); });
        rescope();
        made->show();
        QApplication::processEvents();
        return made;
    }

    EditorScope scope() { return EditorScope{activeL10n(), *services, args, state(editor), compact}; }
    void rescope()
    {
        if (section && editor->current())
            section->setScope(scope());
    }
    const InvoiceDraft &draft() { return state(editor).draft; }
    void edit(const InvoiceEditorController::DraftUpdate &update) { editor->edit(update); }

    // Types into a line edit as a user does: focus, then the keys.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(edit, text);
        QApplication::processEvents();
    }
    static void clear(QLineEdit *edit)
    {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QApplication::processEvents();
    }
    void blur() { focusAway(window); }
    std::optional<QString> message() const { return messages->currentText(); }

    // Saves the section, made afresh over the open editor, in the four looks.
    template<typename Make>
    void screenshots(const QString &name, QSize size, Make make)
    {
        saveScreenshots(name, size, [this, &make]() -> std::unique_ptr<QWidget> {
            auto frame = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(frame.get());
            EditorSection *made = make();
            layout->addWidget(made);
            layout->addStretch();
            made->setScope(scope());
            return frame;
        });
    }

    QWidget window;
    MessageHost *messages = nullptr;
    EditorArgs args = EditorArgs::create();
    std::shared_ptr<InvoiceEditorController> editor;
    EditorSection *section = nullptr;
    bool compact = false;
};

} // namespace ravlo::test
