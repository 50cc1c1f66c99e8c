#pragma once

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
    // Invoice editor stages.
    article, storefront, list, moreHoriz, checklist,
    // Invoice editor sections and screen.
    edit, bookmarkAdd, expandLess, send,
    // Backup page and settings.
    download, upload, encryption, brightnessAuto, lightMode, darkMode, importExport, bugReport,
    // Product catalogue.
    dragIndicator, qrCode, computer, cloudDone, gridView, searchOff, playlistAdd, sync,
    checkBox, checkBoxBlank, checkBoxMixed,
    // CSV import and export.
    gridOn, skipNext, fileUpload, fileDownload, openInNew,
    // Receipt details and printing.
    assignmentReturn, print, link, devices, replay, moreVert, code, hourglass, basket, calculate,
    published, description,
    // Dashboard and notifications.
    block, report, badge, editNote, outbox, doneAll, incoming,
    // Documents.
    selectAll, thumbDown, tune, findInPage, callMade, callReceived, dateRange, arrowDropDown,
    // Document actions.
    undo,
    redo,
    fileCopy,
    doNotDisturb,
    pictureAsPdf,
    cancelCircle,
    helpOutline,
};

} // namespace ravlo
