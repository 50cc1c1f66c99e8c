/*
 * Draws interface icons as single characters of the icon font instead of image files. A subject is
 * mapped to a code point, and an icon engine keeps that glyph with one colour and paints it
 * whenever Qt asks, at whatever size is requested. Because the drawing happens on demand, the icon
 * font has to be registered before the first paint, and its family name is looked up again at each
 * one.
 */
#include "presentation/theme/icons.h"

#include "presentation/theme/fonts.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace ravlo {

namespace {

// Glyphs of the Material Icons font (the regular style is the one the package ships, so the
// outlined subjects use the closest outline glyphs).
char16_t codePoint(IconSubject subject)
{
    // There is no default branch, so a compiler that checks enum switches can report a subject
    // added without a glyph. Each code point fits in one 16-bit unit, which lets a single QChar
    // carry it.
    switch (subject) {
    case IconSubject::dashboard: return 0xe66b;         // space_dashboard
    case IconSubject::dashboardFilled: return 0xe871;   // dashboard
    case IconSubject::receiptLong: return 0xef6e;       // receipt_long
    // The filled and plain subjects share a glyph here, as they do for point of sale and settings,
    // so swapping one for the other shows no selected state; colour or background has to do that.
    case IconSubject::receiptLongFilled: return 0xef6e;
    case IconSubject::pointOfSale: return 0xf17e;       // point_of_sale
    case IconSubject::pointOfSaleFilled: return 0xf17e;
    case IconSubject::folderOpen: return 0xe2c8;        // folder_open
    case IconSubject::folder: return 0xe2c7;            // folder
    case IconSubject::notificationsNone: return 0xe7f5; // notifications_none
    case IconSubject::notifications: return 0xe7f4;     // notifications
    case IconSubject::settingsOutline: return 0xe8b8;   // settings
    case IconSubject::settings: return 0xe8b8;
    case IconSubject::add: return 0xe145;
    case IconSubject::copy: return 0xe14d;              // content_copy
    case IconSubject::cloudOff: return 0xe2c1;
    case IconSubject::cloud: return 0xe2bd;
    case IconSubject::errorOutline: return 0xe001;
    case IconSubject::checkCircleOutline: return 0xe92d;
    case IconSubject::backupRestore: return 0xe8ba;     // settings_backup_restore
    case IconSubject::lock: return 0xe897;
    case IconSubject::refresh: return 0xe5d5;
    case IconSubject::key: return 0xe73c;
    // The glyph is fixed to point right. Nothing in this drawing path mirrors it for right-to-left
    // layouts, so a caller that needs the other direction has to pick the other subject.
    case IconSubject::chevronEnd: return 0xe5cc;        // chevron_right
    case IconSubject::chevronStart: return 0xe5cb;      // chevron_left
    case IconSubject::info: return 0xe88e;
    case IconSubject::warning: return 0xf083;           // warning_amber
    case IconSubject::inbox: return 0xe156;
    case IconSubject::search: return 0xe8b6;
    case IconSubject::close: return 0xe5cd;
    case IconSubject::remove: return 0xe15b;
    case IconSubject::calendar: return 0xe935;      // calendar_today
    case IconSubject::clock: return 0xe8b5;         // schedule
    case IconSubject::expandMore: return 0xe5cf;
    case IconSubject::business: return 0xe0af;
    case IconSubject::person: return 0xe7fd;
    case IconSubject::globe: return 0xe80b;         // public
    case IconSubject::deleteOutline: return 0xe92e;
    case IconSubject::translate: return 0xe8e2;
    case IconSubject::save: return 0xe161;
    case IconSubject::arrowBack: return 0xe5c4;
    case IconSubject::check: return 0xe5ca;
    case IconSubject::arrowForward: return 0xe5c8;
    case IconSubject::visibility: return 0xe8f4;
    case IconSubject::visibilityOff: return 0xe8f5;
    case IconSubject::article: return 0xef42;
    case IconSubject::storefront: return 0xea12;
    case IconSubject::list: return 0xe896;
    case IconSubject::moreHoriz: return 0xe5d3;
    case IconSubject::edit: return 0xe3c9;             // edit
    case IconSubject::bookmarkAdd: return 0xe598;      // bookmark_add
    case IconSubject::expandLess: return 0xe5ce;       // expand_less
    case IconSubject::checklist: return 0xe6b1;
    case IconSubject::send: return 0xe163;
    case IconSubject::download: return 0xe2c4;         // file_download
    case IconSubject::upload: return 0xe2c6;           // file_upload
    case IconSubject::encryption: return 0xe63f;       // enhanced_encryption
    case IconSubject::brightnessAuto: return 0xe1ab;   // brightness_auto
    case IconSubject::lightMode: return 0xe430;        // wb_sunny
    case IconSubject::darkMode: return 0xe3a8;         // brightness_3
    case IconSubject::importExport: return 0xe0c3;     // import_export
    case IconSubject::bugReport: return 0xe868;        // bug_report
    case IconSubject::dragIndicator: return 0xe945;
    case IconSubject::qrCode: return 0xef6b;
    case IconSubject::computer: return 0xe30a;
    case IconSubject::cloudDone: return 0xe2bf;
    case IconSubject::gridView: return 0xe9b0;
    case IconSubject::searchOff: return 0xea76;
    case IconSubject::playlistAdd: return 0xe03b;
    case IconSubject::sync: return 0xe627;
    case IconSubject::checkBox: return 0xe834;
    case IconSubject::checkBoxBlank: return 0xe835;
    case IconSubject::checkBoxMixed: return 0xe909;     // indeterminate_check_box
    case IconSubject::gridOn: return 0xe3ec;
    case IconSubject::skipNext: return 0xe044;
    // Same glyph as upload, just as fileDownload matches download; the subjects stay separate so
    // that either can change alone.
    case IconSubject::fileUpload: return 0xe2c6;
    case IconSubject::fileDownload: return 0xe2c4;
    case IconSubject::openInNew: return 0xe89e;
    case IconSubject::assignmentReturn: return 0xe860;
    case IconSubject::print: return 0xe8ad;
    case IconSubject::link: return 0xe157;
    case IconSubject::devices: return 0xe1b1;
    case IconSubject::replay: return 0xe042;
    case IconSubject::moreVert: return 0xe5d4;
    case IconSubject::code: return 0xe86f;
    case IconSubject::hourglass: return 0xe88b;     // hourglass_empty
    case IconSubject::basket: return 0xe8cb;        // shopping_basket
    case IconSubject::calculate: return 0xe8b0;     // receipt
    case IconSubject::published: return 0xe863;     // autorenew
    case IconSubject::description: return 0xe873;
    // Dashboard and notifications.
    case IconSubject::block: return 0xe14b;
    case IconSubject::report: return 0xe160;
    case IconSubject::badge: return 0xe85e;        // assignment_ind
    case IconSubject::editNote: return 0xe89c;     // note_add
    case IconSubject::outbox: return 0xe169;       // unarchive
    case IconSubject::doneAll: return 0xe877;
    case IconSubject::incoming: return 0xe168;     // move_to_inbox
    // Documents.
    case IconSubject::selectAll: return 0xe162;
    case IconSubject::thumbDown: return 0xe8db;
    case IconSubject::tune: return 0xe429;
    case IconSubject::findInPage: return 0xe880;
    case IconSubject::callMade: return 0xe0b2;     // north-east arrow
    case IconSubject::callReceived: return 0xe0b5; // south-west arrow
    case IconSubject::dateRange: return 0xe916;
    case IconSubject::arrowDropDown: return 0xe5c5;
    // Document actions.
    case IconSubject::undo: return 0xe166;
    case IconSubject::redo: return 0xe15a;
    case IconSubject::fileCopy: return 0xe173;
    case IconSubject::doNotDisturb: return 0xe612;
    case IconSubject::pictureAsPdf: return 0xe415;
    case IconSubject::cancelCircle: return 0xe888; // highlight_off
    case IconSubject::helpOutline: return 0xe8fd;
    }
    // Reached only by a value outside the enum, which then shows the info glyph rather than an
    // empty space.
    return 0xe88e;
}

// Holds a glyph and a colour fixed at construction. It does not follow the theme, so after a theme
// change the owner has to build a new icon with the new colour.
class GlyphIconEngine final : public QIconEngine
{
public:
    GlyphIconEngine(QChar glyph, QColor color) : m_glyph(glyph), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = m_color;
        // Scales the existing alpha rather than setting it, so a colour that is already
        // translucent fades further: 1.0 becomes 0.6 and 0.5 becomes 0.3. The other modes, and
        // both on and off states, look the same.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.6);
        // The painter belongs to the caller, so its pen, font and render hints are put back
        // afterwards.
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(c);
        // The shorter side sets the glyph size, so a 24 by 16 rectangle gives a 16 pixel glyph,
        // centred and not stretched.
        painter->setFont(iconFont(qMin(rect.width(), rect.height())));
        painter->drawText(rect, Qt::AlignCenter, QString(m_glyph));
        painter->restore();
    }

    // Goes through paint() so that pixmaps and direct painting give the same result, including the
    // fading of disabled icons.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap has undefined content; without this fill, leftover pixels could show around
        // the glyph.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

    // QIcon asks for a copy when it detaches from shared data. The new engine belongs to the
    // caller and needs nothing beyond these two values.
    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph, m_color); }

private:
    QChar m_glyph;
    QColor m_color;
};

} // namespace

QChar iconGlyph(IconSubject subject) { return QChar(codePoint(subject)); }

// QIcon takes ownership of the engine, so it must be freshly allocated and not kept or deleted
// elsewhere.
QIcon themedIcon(IconSubject subject, const QColor &color) { return QIcon(new GlyphIconEngine(iconGlyph(subject), color)); }

QFont iconFont(qreal pixelSize)
{
    // No fallback family is listed, because the code points lie in the private use area, where
    // another font would show something unrelated or nothing.
    QFont font = AppFonts::make({AppFonts::icons()}, pixelSize);
    // Hinting would snap the outlines to the pixel grid and could distort small glyphs or shift
    // them off centre.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace ravlo
