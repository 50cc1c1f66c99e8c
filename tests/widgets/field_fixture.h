#pragma once

#include "data/local/asset_code_table_repository.h"
#include "domain/entities/code_tables.h"
#include "presentation/theme/fonts.h"
#include "screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::test {

// The code tables shipped beside the program, read once.
inline const CodeTables &shippedCodeTables()
{
    static const CodeTables tables = [] {
        const CodeTableFiles f = AssetCodeTableRepository::readFiles(AppFonts::assetsFolder() + QStringLiteral("/eta_codes"));
        return CodeTables::fromJson(f.taxTypes, f.unitTypes, f.activityCodes, f.countryCodes, f.currencyCodes,
                                    f.weightUnitTypes, f.arabicNames);
    }();
    return tables;
}

// Stops every object under the window from reporting: a test's locals are gone by the time the
// window goes.
inline void silenceChildren(QWidget &window)
{
    for (QObject *o : window.findChildren<QObject *>())
        o->blockSignals(true);
}

// As a click elsewhere does: an open list closes first, then the focus moves to the window.
inline void focusAway(QWidget &window)
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    window.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

// A themed, shown and active window in the Arabic light look (or the look asked for), which the
// fields under test are put into.
class FieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        applyLook(Look{}, &window);
        window.resize(640, 480);
        window.setLayout(new QVBoxLayout);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::scaled(5000)));
    }
    // The test's locals are gone by now: no field may report to them while the window goes.
    void TearDown() override
    {
        silenceChildren(window);
        applyLook(Look{}, nullptr);
    }

    void look(bool arabic, bool dark = false) { applyLook(Look{arabic, dark}, &window); }

    template<typename W>
    W *put(W *widget, int width = 400)
    {
        window.layout()->addWidget(widget);
        widget->setFixedWidth(width);
        widget->show();
        QApplication::processEvents();
        return widget;
    }

    // A focus change that the offscreen platform delivers at once.
    static void focus(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    // As a click elsewhere does: an open list closes first, then the focus moves.
    void blur() { focusAway(window); }

    QWidget window;
};

} // namespace ravlo::test
