/*
 * Registers the shipped fonts with Qt and turns family names into ready QFont objects. A static
 * table holds four families with default names, and registering the files overwrites those
 * defaults with the names the files report. Registration therefore has to run before the name
 * getters are read, or a caller may hold a default that differs from the real family.
 */
#include "presentation/theme/fonts.h"

#include "core/logging/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace ravlo {

namespace {

// The file name prefix of each family and the name used until the file is registered.
struct Family
{
    const char *filePrefix;
    QString name;
};

Family &family(int index)
{
    static Family families[] = {
        {"IBMPlexSansArabic", QStringLiteral("IBM Plex Sans Arabic")},
        {"Poppins", QStringLiteral("Poppins")},
        {"IBMPlexMono", QStringLiteral("IBM Plex Mono")},
        {"MaterialIcons", QStringLiteral("Material Icons")},
    };
    return families[index];
}

} // namespace

QString AppFonts::assetsFolder()
{
    const QDir beside(QCoreApplication::applicationDirPath() + QStringLiteral("/assets"));
    // The folder counts only if it holds "fonts"; otherwise the path compiled in at build time is
    // used.
    if (beside.exists(QStringLiteral("fonts")))
        return beside.absolutePath();
    return QStringLiteral(RAVLO_ASSETS_SOURCE_DIR);
}

bool AppFonts::registerShipped()
{
    static bool registered = false;
    static bool allRegistered = true;
    if (registered)
        return allRegistered;
    // Set before the scan, so a failed first run is not retried and later calls repeat its result.
    registered = true;
    const QDir folder(assetsFolder() + QStringLiteral("/fonts"));
    const auto files = folder.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        Logger::get(u"main").severe(QStringLiteral("No font files in ") + folder.absolutePath());
        allRegistered = false;
    }
    for (const QFileInfo &file : files) {
        const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
        if (id < 0) {
            Logger::get(u"main").warning(QStringLiteral("Font not registered: ") + file.fileName());
            allRegistered = false;
            continue;
        }
        const auto names = QFontDatabase::applicationFontFamilies(id);
        for (int i = 0; i < 4 && !names.isEmpty(); ++i) {
            // The hyphen ends the prefix, so "Poppins-Bold.ttf" matches only "Poppins". With
            // several files per family, the last in name order sets the name.
            if (file.fileName().startsWith(QLatin1String(family(i).filePrefix) + QLatin1Char('-')))
                family(i).name = names.first();
        }
    }
    return allRegistered;
}

QString AppFonts::sansArabic() { return family(0).name; }
QString AppFonts::poppins() { return family(1).name; }
QString AppFonts::mono() { return family(2).name; }
QString AppFonts::icons() { return family(3).name; }

QFont AppFonts::make(const QStringList &families, qreal pixelSize, int weight, qreal letterSpacing)
{
    QFont font;
    font.setFamilies(families);
    // Point sizes are fractional; convert at the screen's logical resolution.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi, 14 pixels become 10.5 points.
    font.setPointSizeF(pixelSize * 72.0 / dpi);
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace ravlo
