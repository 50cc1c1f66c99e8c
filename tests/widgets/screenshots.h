#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace ravlo::test {

// One of the four looks a screen is checked in.
struct Look
{
    bool arabic = true;
    bool dark = false;
    QString suffix() const;
};

// Sets the language (layout direction and formats) and the theme of the application, attaching
// the theme to the window.
void applyLook(const Look &look, QWidget *window, bool touch = false);

// When RAVLO_SCREENSHOTS names a folder: builds the widget in Arabic and English, light and dark
// (the look set first, nothing applied to the widget afterwards), at the given size, and saves each as "<name>-<ar|en>-<light|dark>.png" there. Puts the Arabic
// light look back afterwards.
void saveScreenshots(const QString &name, QSize size, const std::function<std::unique_ptr<QWidget>()> &make);

// When RAVLO_SCREENSHOTS names a folder: saves the widget as it is drawn now as "<name>.png" there.
void saveShot(const QString &name, QWidget *widget);

} // namespace ravlo::test
