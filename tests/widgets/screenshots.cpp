#include "screenshots.h"

#include "presentation/app/window/main_window.h"
#include "presentation/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTest>

namespace ravlo::test {

QString Look::suffix() const
{
    return (arabic ? QStringLiteral("ar") : QStringLiteral("en")) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
}

void applyLook(const Look &look, QWidget *window, bool touch)
{
    // Formats, direction and a language change to every widget, as the root view does.
    applyLanguage(look.arabic ? AppLanguage::ar : AppLanguage::en);
    AppTheme::apply(look.dark ? AppTheme::dark(look.arabic, touch) : AppTheme::light(look.arabic, touch), window);
}

void saveScreenshots(const QString &name, QSize size, const std::function<std::unique_ptr<QWidget>()> &make)
{
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (bool arabic : {true, false}) {
        for (bool dark : {false, true}) {
            const Look look{arabic, dark};
            applyLook(look, nullptr);
            // Built in the look as a screen is: nothing is applied to it again afterwards.
            auto widget = make();
            widget->resize(size);
            widget->show();
            // Some forms follow their width a turn after a resize: the picture is of the settled one.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            widget->grab().save(QDir(folder).filePath(name + QLatin1Char('-') + look.suffix() + QStringLiteral(".png")));
        }
    }
    applyLook(Look{}, nullptr);
}

void saveShot(const QString &name, QWidget *widget)
{
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace ravlo::test
