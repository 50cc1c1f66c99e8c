#pragma once

#include <QChar>
#include <QColor>
#include <QIcon>

namespace ravlo {

// The subjects the screens name; each maps to one glyph of the shipped icon font.
enum class IconSubject {
    dashboard, dashboardFilled, receiptLong, receiptLongFilled, pointOfSale, pointOfSaleFilled,
    folderOpen, folder, notificationsNone, notifications, settingsOutline, settings,
    add, copy, cloudOff, cloud, errorOutline, checkCircleOutline, backupRestore, lock, refresh,
    key, chevronEnd, chevronStart, info, warning, inbox, search, close,
    remove, calendar, clock, expandMore, business, person, globe, deleteOutline, translate, save, arrowBack,
    // Staged form, modal frame and PIN dialog.
    check, arrowForward, visibility, visibilityOff,
};

// The glyph of a subject in the icon font.
QChar iconGlyph(IconSubject subject);
// An icon of the glyph drawn in one colour at any size; disabled, at 60 % of that colour.
QIcon themedIcon(IconSubject subject, const QColor &color);
// The icon font at a pixel size, for painting a glyph directly.
QFont iconFont(qreal pixelSize);

} // namespace ravlo
