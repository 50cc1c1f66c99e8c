#pragma once

#include "presentation/features/receipts/receipt_editor_fixture.h"

#include "presentation/features/receipts/view/receipt_card.h"
#include "presentation/widgets/field_shell.h"
#include "widgets/screenshots.h"

#include <QApplication>
#include <QVBoxLayout>

namespace ravlo::test {

// A receipt editor over a real SQLite file, with this device's general POS, and its cards in a
// small themed window handed the editor's state on every change, as the form will do.
class ReceiptCardsTest : public ReceiptEditorTest
{
protected:
    void SetUp() override
    {
        PosProfile p = receiptProfile();
        p.serial = QStringLiteral("POS-1");
        device = saveDevice(p);
        applyLook(Look{}, &window);
        window.resize(760, 600);
        window.show();
    }

    void TearDown() override
    {
        watch = {};
        for (QWidget *w : shownCards)
            delete w;
        applyLook(Look{}, nullptr);
    }

    std::shared_ptr<ReceiptEditorController> openEditor(const ReceiptEditorArgs &a = {})
    {
        args = a;
        editor = open(args);
        return editor;
    }

    // Places the card in the window and keeps it in step with the editor.
    template<typename C>
    C *host(C *card)
    {
        card->setParent(&window);
        card->move(0, 0);
        card->resize(window.width(), card->sizeHint().height());
        card->show();
        shownCards << card;
        watch = c().listen<AsyncValue<ReceiptEditorState>>(entry(args), [this](const AsyncValue<ReceiptEditorState> &v) {
            if (!v.value)
                return;
            for (QWidget *w : shownCards)
                static_cast<ReceiptCard *>(w)->setState(*v.value);
            settle();
        });
        card->setState(state(editor));
        settle();
        return card;
    }

    void settle()
    {
        for (QWidget *w : shownCards)
            w->resize(window.width(), w->sizeHint().height());
        QApplication::processEvents();
    }

    void change(const ReceiptEditorController::DraftUpdate &update) { editor->edit(update); }

    static QString labelOf(QWidget *field)
    {
        auto *shell = field->findChild<FieldShell *>();
        return shell ? shell->label() : QString();
    }

    static QString errorOf(QWidget *field)
    {
        auto *shell = field->findChild<FieldShell *>();
        return shell && shell->lineIsError() ? shell->lineText() : QString();
    }

    PosProfile device;
    ReceiptEditorArgs args;
    std::shared_ptr<ReceiptEditorController> editor;
    QWidget window;
    QList<QWidget *> shownCards;
    Subscription watch;
};

} // namespace ravlo::test
