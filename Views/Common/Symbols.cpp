/*
 * Turns a symbol name into a picture in one given colour. `symbolPixmap` is the centre: it looks
 * in the pixmap cache, then tries the icon theme, then a bundled SVG, and at last has `paintGlyph`
 * draw the symbol by hand or as a letter. The hand-drawn glyphs live in a unit square and are
 * painted on a transparent image of their own, which lets them cut holes. The icon theme has to be
 * set up before the first lookup, so the entry points that ask it go through `ensureIconTheme`.
 * `drawSymbol`, `symbolIcon` and `SymbolLabel` are built on that pixmap, while
 * `drawFallbackSymbol` goes straight to the drawn form.
 */
#include "Views/Common/Symbols.h"

#include "Core/Format.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStandardPaths>

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

namespace Theme {

// ---------------------------------------------------------------------------------------------------------------
// System symbols

namespace {

// One row of the lookup table. Names are matched whole, so "trash" and "trash.fill" each need a
// row even where both lead to the same icon.
struct SymbolEntry {
    const char* symbol;
    const char* icons; // freedesktop names, tried in order, separated by spaces
};

// Only close matches are listed; the rest are drawn by hand.
constexpr SymbolEntry symbolTable[] = {
    {"sparkles", "starred-symbolic"},
    {"bubbles.and.sparkles", "edit-clear-all-symbolic"},
    {"bubbles.and.sparkles.fill", "edit-clear-all-symbolic"},
    {"square.stack.3d.up", "view-app-grid-symbolic"},
    {"square.stack.3d.up.fill", "view-app-grid-symbolic"},
    {"square.stack.3d.up.slash.fill", "view-app-grid-symbolic"},
    {"square.grid.2x2.fill", "view-grid-symbolic"},
    {"square.grid.3x3.square", "view-app-grid-symbolic"},
    {"internaldrive", "drive-harddisk-symbolic drive-harddisk"},
    {"internaldrive.fill", "drive-harddisk-symbolic drive-harddisk"},
    {"exclamationmark.lock.fill", "changes-prevent-symbolic"},
    {"lock", "changes-prevent-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"lock.shield.fill", "security-high-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"checkmark.seal.fill", "emblem-default-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic dialog-warning"},
    {"exclamationmark.octagon", "dialog-error-symbolic dialog-error"},
    {"info.circle", "dialog-information-symbolic dialog-information"},
    {"hand.raised.fill", "preferences-system-privacy-symbolic"},
    {"hand.raised.slash", "preferences-system-privacy-symbolic"},
    {"wind", "weather-windy-symbolic"},
    {"minus", "list-remove-symbolic list-remove"},
    {"minus.circle", "list-remove-symbolic list-remove"},
    {"rectangle.stack.badge.minus", "list-remove-all-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle", "window-close-symbolic"},
    {"xmark.circle.fill", "window-close-symbolic"},
    {"trash", "user-trash-symbolic user-trash"},
    {"trash.fill", "user-trash-symbolic user-trash"},
    {"folder", "folder-symbolic folder"},
    {"folder.fill", "folder-symbolic folder"},
    {"doc", "text-x-generic-symbolic text-x-generic"},
    {"doc.fill", "text-x-generic-symbolic text-x-generic"},
    {"doc.text.fill", "x-office-document-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic edit-copy"},
    {"doc.zipper", "package-x-generic-symbolic"},
    {"doc.text.magnifyingglass", "edit-find-symbolic"},
    {"doc.badge.clock.fill", "document-open-recent-symbolic"},
    {"photo.fill", "image-x-generic-symbolic"},
    {"film.fill", "video-x-generic-symbolic"},
    {"archivebox.fill", "package-x-generic-symbolic"},
    {"shippingbox.fill", "package-x-generic-symbolic"},
    {"shippingbox.and.arrow.backward.fill", "package-x-generic-symbolic"},
    {"cube.box.fill", "package-x-generic-symbolic"},
    {"app", "application-x-executable-symbolic"},
    {"app.fill", "application-x-executable-symbolic"},
    {"app.dashed", "application-x-executable-symbolic"},
    {"arrow.up.forward.app", "go-jump-symbolic"},
    {"arrow.up.forward.app.fill", "go-jump-symbolic"},
    {"arrow.down.app.fill", "go-down-symbolic"},
    {"arrow.down.forward.square", "go-down-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"gearshape.fill", "emblem-system-symbolic"},
    {"gearshape.2.fill", "preferences-system-symbolic"},
    {"hammer.fill", "applications-engineering-symbolic"},
    {"terminal", "utilities-terminal-symbolic utilities-terminal"},
    {"magnifyingglass", "edit-find-symbolic edit-find"},
    {"magnifyingglass.circle.fill", "edit-find-symbolic edit-find"},
    {"arrow.clockwise", "view-refresh-symbolic view-refresh"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"clock.arrow.2.circlepath", "emblem-synchronizing-symbolic"},
    {"clock.arrow.trianglehead.counterclockwise.rotate.90", "document-revert-symbolic"},
    {"chevron.right", "go-next-symbolic go-next"},
    {"chevron.left", "go-previous-symbolic go-previous"},
    {"chevron.compact.right", "pan-end-symbolic"},
    {"arrow.up.arrow.down", "view-sort-ascending-symbolic"},
    {"ellipsis.circle", "view-more-symbolic"},
    {"eye.slash", "view-conceal-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"macwindow", "focus-windows-symbolic window-new-symbolic"},
    {"stop.fill", "media-playback-stop-symbolic"},
    {"cpu.fill", "computer-symbolic"},
    {"memorychip.fill", "media-flash-symbolic"},
    {"puzzlepiece.extension.fill", "application-x-addon-symbolic"},
    {"iphone.gen3", "phone-symbolic"},
    {"iphone.and.arrow.forward", "phone-symbolic"},
    {"ipad.and.iphone", "computer-apple-ipad-symbolic"},
    {"tray.and.arrow.down.fill", "folder-download-symbolic"},
    {"sidebar.trailing", "sidebar-show-right-symbolic"},
    {"dock.rectangle", "video-display-symbolic"},
    {"apple.logo", "computer-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"network", "network-workgroup-symbolic"},
    {"key", "dialog-password-symbolic"},
    {"scope", "find-location-symbolic"},
    {"speedometer", "power-profile-performance-symbolic"},
    {"house", "user-home-symbolic go-home-symbolic"},
    {"paperclip", "mail-attachment-symbolic"},
    {"waveform", "audio-x-generic-symbolic"},
    {"finder", "system-file-manager-symbolic"},
    {"bolt.fill", "thunderbolt-symbolic"},
};

// Theme lookups give wrong answers until the search paths are set, so this runs ahead of them; the
// once flag makes later calls cheap and keeps the setup from being repeated.
void ensureIconTheme() {
    static std::once_flag once;
    std::call_once(once, [] { setUpIconTheme(); });
}

// Hand-drawn symbols, in a unit square, for themes that lack one.
void paintGlyph(QPainter& p, const QString& name, bool filled, const QColor& c);
// Whether the hand-drawn glyphs know `name` (without ".fill"); the rest get their first letter.
bool hasGlyph(const QString& name);

// Widths are fractions of the unit square: 0.1 comes out as 2 pixels in a 20 pixel image. The
// brush is cleared as well, since one left from an earlier fill would flood the next outline.
void strokeStyle(QPainter& p, const QColor& c, double width = 0.1) {
    QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// Leaves its pen and brush set on the painter, so callers that go on drawing choose their own
// style again. A filled path gets no pen and is therefore half a stroke slimmer on each side than
// its outlined form.
void fillOrStroke(QPainter& p, const QPainterPath& path, bool filled, const QColor& c) {
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    } else {
        strokeStyle(p, c);
    }
    p.drawPath(path);
}

// Eight corners alternate between the outer and the inner radius, which gives four points. The
// first lies at -90 degrees, and as y grows downwards that is the top: centre (0.42, 0.56) with
// outer radius 0.38 starts at (0.42, 0.18).
QPainterPath star(QPointF centre, double outer, double inner) {
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4 - std::numbers::pi / 2;
        const double r = (i % 2 == 0) ? outer : inner;
        const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// `length` is the bar alone; the dot hangs below it. From (0.5, 0.18) with length 0.42 the bar
// ends at 0.6 and the dot is centred at 0.73. Half the stroke and the dot's radius take 0.105 of
// those 0.13, so a narrow gap stays open.
void exclamation(QPainter& p, const QColor& c, QPointF top, double length) {
    strokeStyle(p, c, 0.1);
    p.drawLine(top, top + QPointF(0, length));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(top + QPointF(0, length + 0.13), 0.055, 0.055);
}

// `body` is the box without the shackle, so the caller must leave room above it: the shackle's arc
// rises 0.8 of its own width over the body's top. With a body 0.64 wide from y 0.44, the shackle
// is about 0.4 wide and starts near 0.12.
void padlock(QPainter& p, const QColor& c, bool filled, QRectF body) {
    strokeStyle(p, c, 0.09);
    const double w = body.width() * 0.62;
    QRectF shackle(body.center().x() - w / 2, body.top() - w * 0.8, w, w * 1.4);
    // Angles are in sixteenths of a degree, so this is the upper half of the oval. It ends at the
    // oval's middle, slightly above the body, and the two lines that follow close that gap.
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
    QPainterPath b;
    b.addRoundedRect(body, 0.06, 0.06);
    fillOrStroke(p, b, filled, c);
}

// Expects a painter scaled so that the glyph fills 0 to 1 both ways, and a name without ".fill",
// which arrives as `filled` instead. The image beneath must have an alpha channel and hold nothing
// else, because the cut-outs use Clear, which wipes whatever was there. Branches test exact names
// and prefixes in order, so a longer name has to stand before a prefix that would also take it.
void paintGlyph(QPainter& p, const QString& name, bool filled, const QColor& c) {
    const bool cutOut = filled; // a filled container shows its inner glyph as a hole
    // Shrinks a glyph to 58 % about the centre: the minus, normally from 0.2 to 0.8, then runs
    // from 0.326 to 0.674. save and restore keep both the scale and the Clear mode from reaching
    // later drawing. The glyph is always asked for unfilled, and under Clear its colour doesn't
    // matter, only where it paints.
    auto inner = [&](const QString& glyph) {
        p.save();
        p.translate(0.5, 0.5);
        p.scale(0.58, 0.58);
        p.translate(-0.5, -0.5);
        if (cutOut) p.setCompositionMode(QPainter::CompositionMode_Clear);
        paintGlyph(p, glyph, false, cutOut ? Qt::black : c);
        p.restore();
    };
    // The shape has to be painted before the glyph, since a filled shape is what the glyph is cut
    // out of.
    auto container = [&](const QPainterPath& shape, const QString& glyph) {
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
        } else {
            strokeStyle(p, c, 0.08);
        }
        p.drawPath(shape);
        inner(glyph);
    };

    // "x.circle", "x.seal", "x.square": the glyph x inside a shape.
    for (const char* shapeName : {".circle", ".seal", ".square"}) {
        const QString suffix = QString::fromLatin1(shapeName);
        // The length test keeps a bare ".circle" from leaving an empty glyph name.
        // "checkmark.circle" draws a circle and calls paintGlyph again for "checkmark"; each round
        // shortens the name, so the recursion ends.
        if (name.endsWith(suffix) && name.size() > suffix.size()) {
            QPainterPath shape;
            if (suffix == QLatin1String(".square"))
                shape.addRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.18, 0.18);
            else
                shape.addEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
            container(shape, name.left(name.size() - suffix.size()));
            return;
        }
    }

    if (name == QLatin1String("checkmark")) {
        strokeStyle(p, c, 0.14);
        QPainterPath path(QPointF(0.18, 0.53));
        path.lineTo(0.41, 0.76);
        path.lineTo(0.83, 0.26);
        p.drawPath(path);
    } else if (name == QLatin1String("minus")) {
        strokeStyle(p, c, 0.14);
        p.drawLine(QPointF(0.2, 0.5), QPointF(0.8, 0.5));
    } else if (name == QLatin1String("plus")) {
        strokeStyle(p, c, 0.12);
        p.drawLine(QPointF(0.2, 0.5), QPointF(0.8, 0.5));
        p.drawLine(QPointF(0.5, 0.2), QPointF(0.5, 0.8));
    } else if (name == QLatin1String("xmark")) {
        strokeStyle(p, c, 0.12);
        p.drawLine(QPointF(0.24, 0.24), QPointF(0.76, 0.76));
        p.drawLine(QPointF(0.76, 0.24), QPointF(0.24, 0.76));
    } else if (name == QLatin1String("info")) {
        strokeStyle(p, c, 0.12);
        p.drawLine(QPointF(0.5, 0.45), QPointF(0.5, 0.8));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(0.5, 0.24), 0.07, 0.07);
    } else if (name == QLatin1String("ellipsis")) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (double x : {0.22, 0.5, 0.78})
            p.drawEllipse(QPointF(x, 0.5), 0.075, 0.075);
    } else if (name == QLatin1String("exclamationmark")) {
        exclamation(p, c, QPointF(0.5, 0.18), 0.42);
    } else if (name.startsWith(QLatin1String("exclamationmark.triangle"))) {
        QPainterPath tri(QPointF(0.5, 0.08));
        tri.lineTo(0.95, 0.88);
        tri.lineTo(0.05, 0.88);
        tri.closeSubpath();
        if (filled) {
            // The pen in the same colour rounds the corners of the filled triangle and makes it as
            // large as the outlined one, whose stroke also reaches 0.04 beyond the path.
            p.setPen(QPen(c, 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(c);
            p.drawPath(tri);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            exclamation(p, Qt::black, QPointF(0.5, 0.36), 0.22);
            // Back to normal painting, or whatever is drawn next with this painter would erase
            // too.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            strokeStyle(p, c, 0.08);
            p.drawPath(tri);
            exclamation(p, c, QPointF(0.5, 0.36), 0.22);
        }
    } else if (name.startsWith(QLatin1String("exclamationmark.octagon"))) {
        QPainterPath oct;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees puts flat sides at the top, bottom, left and right; from 0
            // degrees the octagon would stand on a corner. The first corner lies at about (0.916,
            // 0.672).
            const double a = std::numbers::pi / 8 + i * std::numbers::pi / 4;
            const QPointF pt(0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a));
            i == 0 ? oct.moveTo(pt) : oct.lineTo(pt);
        }
        oct.closeSubpath();
        container(oct, QStringLiteral("exclamationmark"));
    } else if (name == QLatin1String("exclamationmark.lock")) {
        // The body is filled whatever `filled` says, because the exclamation mark is cut out of it
        // and would have nothing to show against in an outline.
        padlock(p, c, true, QRectF(0.18, 0.44, 0.64, 0.48));
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        exclamation(p, Qt::black, QPointF(0.5, 0.52), 0.14);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (name == QLatin1String("lock")) {
        padlock(p, c, filled, QRectF(0.18, 0.44, 0.64, 0.48));
    } else if (name == QLatin1String("lock.shield")) {
        QPainterPath shield(QPointF(0.5, 0.04));
        shield.cubicTo(0.68, 0.14, 0.8, 0.16, 0.9, 0.16);
        shield.cubicTo(0.92, 0.6, 0.74, 0.84, 0.5, 0.96);
        shield.cubicTo(0.26, 0.84, 0.08, 0.6, 0.1, 0.16);
        shield.cubicTo(0.2, 0.16, 0.32, 0.14, 0.5, 0.04);
        // Always solid, for the padlock is a hole in it; the outlined and the filled name
        // therefore look the same.
        fillOrStroke(p, shield, true, c);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        padlock(p, Qt::black, true, QRectF(0.36, 0.48, 0.28, 0.22));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (name == QLatin1String("internaldrive")) {
        QPainterPath drive;
        drive.addRoundedRect(QRectF(0.06, 0.28, 0.88, 0.44), 0.1, 0.1);
        fillOrStroke(p, drive, filled, c);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The small light is a hole in a filled drive and a dot in an outlined one; painted in the
        // same colour on a filled body it would vanish.
        if (filled) p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawEllipse(QPointF(0.76, 0.5), 0.06, 0.06);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (name.startsWith(QLatin1String("folder"))) {
        QPainterPath folder(QPointF(0.06, 0.22));
        folder.lineTo(0.38, 0.22);
        folder.lineTo(0.46, 0.32);
        folder.lineTo(0.94, 0.32);
        folder.lineTo(0.94, 0.84);
        folder.lineTo(0.06, 0.84);
        folder.closeSubpath();
        fillOrStroke(p, folder, filled, c);
    } else if (name == QLatin1String("doc.on.doc")) {
        // This branch must come before the general "doc" prefix below, which would otherwise draw
        // a single page. The rear page goes first so that a filled front page covers it; unfilled,
        // both outlines show where they overlap.
        strokeStyle(p, c, 0.08);
        p.drawRoundedRect(QRectF(0.3, 0.08, 0.5, 0.62), 0.06, 0.06);
        QPainterPath front;
        front.addRoundedRect(QRectF(0.16, 0.28, 0.5, 0.64), 0.06, 0.06);
        fillOrStroke(p, front, filled, c);
    } else if (name.startsWith(QLatin1String("doc"))) {
        QPainterPath page(QPointF(0.2, 0.06));
        page.lineTo(0.6, 0.06);
        page.lineTo(0.82, 0.28);
        page.lineTo(0.82, 0.94);
        page.lineTo(0.2, 0.94);
        page.closeSubpath();
        fillOrStroke(p, page, filled, c);
        // The text lines are cut out of a filled page and drawn on an outlined one. The mode is
        // set before the stroke style, whose black has no effect under Clear.
        if (filled) p.setCompositionMode(QPainter::CompositionMode_Clear);
        strokeStyle(p, filled ? Qt::black : c, 0.06);
        for (double y : {0.46, 0.6, 0.74})
            p.drawLine(QPointF(0.32, y), QPointF(0.7, y));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (name.startsWith(QLatin1String("trash"))) {
        // Lid and handle are strokes in both forms; only the bin below them follows `filled`.
        strokeStyle(p, c, 0.08);
        p.drawLine(QPointF(0.12, 0.22), QPointF(0.88, 0.22));
        p.drawLine(QPointF(0.38, 0.1), QPointF(0.62, 0.1));
        QPainterPath bin(QPointF(0.2, 0.3));
        bin.lineTo(0.8, 0.3);
        bin.lineTo(0.74, 0.92);
        bin.lineTo(0.26, 0.92);
        bin.closeSubpath();
        fillOrStroke(p, bin, filled, c);
    } else if (name.startsWith(QLatin1String("gearshape"))) {
        QPainterPath gear;
        for (int i = 0; i < 16; ++i) {
            const double a = i * std::numbers::pi / 8;
            // Sixteen corners alternating between two radii make eight pointed teeth.
            const double r = (i % 2 == 0) ? 0.46 : 0.36;
            const QPointF pt(0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
            i == 0 ? gear.moveTo(pt) : gear.lineTo(pt);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(0.5, 0.5), 0.15, 0.15);
        // The hole is taken out of the path itself, so no Clear mode is needed and the gear can be
        // painted in one go. It is solid for outlined names too.
        fillOrStroke(p, gear.subtracted(hole), true, c);
    } else if (name.startsWith(QLatin1String("chevron.right")) ||
               name == QLatin1String("chevron.compact.right")) {
        strokeStyle(p, c, 0.12);
        QPainterPath path(QPointF(0.36, 0.16));
        path.lineTo(0.68, 0.5);
        path.lineTo(0.36, 0.84);
        p.drawPath(path);
    } else if (name.startsWith(QLatin1String("chevron.left"))) {
        strokeStyle(p, c, 0.12);
        QPainterPath path(QPointF(0.64, 0.16));
        path.lineTo(0.32, 0.5);
        path.lineTo(0.64, 0.84);
        p.drawPath(path);
    } else if (name == QLatin1String("arrow.clockwise") || name.startsWith(QLatin1String("clock.arrow"))) {
        strokeStyle(p, c, 0.09);
        // Starts at 100 degrees, just left of the top, and runs 300 degrees clockwise, as the
        // negative span asks. That leaves a gap of 60 degrees at the upper left, and the arrow
        // head sits at the arc's start near (0.44, 0.15).
        p.drawArc(QRectF(0.14, 0.14, 0.72, 0.72), 100 * 16, -300 * 16);
        QPainterPath head(QPointF(0.44, 0.02));
        head.lineTo(0.62, 0.15);
        head.lineTo(0.44, 0.28);
        p.drawPath(head);
    } else if (name == QLatin1String("magnifyingglass")) {
        strokeStyle(p, c, 0.1);
        // The lens is centred on (0.38, 0.38) with radius 0.26, so its lower right edge is near
        // (0.564, 0.564), where the handle's round end meets it.
        p.drawEllipse(QRectF(0.12, 0.12, 0.52, 0.52));
        p.drawLine(QPointF(0.58, 0.58), QPointF(0.88, 0.88));
    } else if (name == QLatin1String("sparkles")) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(star(QPointF(0.42, 0.56), 0.38, 0.1));
        p.drawPath(star(QPointF(0.8, 0.2), 0.17, 0.05));
    } else if (name == QLatin1String("wind")) {
        strokeStyle(p, c, 0.08);
        QPainterPath a(QPointF(0.06, 0.32));
        a.lineTo(0.66, 0.32);
        // The oval's lowest point is (0.7, 0.32), level with the line, and arcTo joins the two
        // with a short straight piece. Half a turn counterclockwise then curls the gust upwards.
        // The second gust mirrors this: it starts at the top of its oval and turns clockwise, so
        // it curls down.
        a.arcTo(QRectF(0.6, 0.12, 0.2, 0.2), -90, 180);
        QPainterPath b(QPointF(0.06, 0.52));
        b.lineTo(0.8, 0.52);
        b.arcTo(QRectF(0.74, 0.52, 0.2, 0.2), 90, -180);
        QPainterPath d(QPointF(0.06, 0.72));
        d.lineTo(0.44, 0.72);
        p.drawPath(a);
        p.drawPath(b);
        p.drawPath(d);
    } else if (name == QLatin1String("speedometer") || name.startsWith(QLatin1String("gauge"))) {
        strokeStyle(p, c, 0.09);
        // The dial spans 220 degrees from -20, open at the bottom. Its box reaches below the unit
        // square, to 1.02, but the part of the oval down there isn't drawn. The needle starts at
        // the oval's centre, (0.5, 0.58), so moving one means moving the other.
        p.drawArc(QRectF(0.06, 0.14, 0.88, 0.88), -20 * 16, 220 * 16);
        p.drawLine(QPointF(0.5, 0.58), QPointF(0.74, 0.34));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(0.5, 0.58), 0.08, 0.08);
    } else if (name == QLatin1String("circle.hexagongrid")) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(0.5, 0.5), 0.13, 0.13);
        for (int i = 0; i < 6; ++i) {
            const double a = i * std::numbers::pi / 3;
            // Neighbouring dots are 0.32 apart, the same as their distance from the middle one,
            // and 0.26 across, so an even gap of 0.06 stays between them.
            p.drawEllipse(QPointF(0.5 + 0.32 * std::cos(a), 0.5 + 0.32 * std::sin(a)), 0.13, 0.13);
        }
    } else if (name == QLatin1String("bubbles.and.sparkles")) {
        // Only the large bubble follows `filled`; the small one is always an outline and the star
        // always solid.
        fillOrStroke(
            p,
            [] {
                QPainterPath b;
                b.addEllipse(QPointF(0.36, 0.62), 0.28, 0.28);
                return b;
            }(),
            filled, c);
        strokeStyle(p, c, 0.07);
        p.drawEllipse(QPointF(0.72, 0.72), 0.14, 0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(star(QPointF(0.76, 0.24), 0.2, 0.06));
    } else if (name.startsWith(QLatin1String("square.stack.3d.up"))) {
        // Drawn from the lowest layer to the top one, so that a filled top covers the lines
        // beneath it. Each step moves a layer by 0.16: the top one spans y 0.12 to 0.52, the
        // lowest 0.44 to 0.84.
        for (int i = 2; i >= 0; --i) {
            QPainterPath layer(QPointF(0.5, 0.12 + i * 0.16));
            layer.lineTo(0.92, 0.32 + i * 0.16);
            layer.lineTo(0.5, 0.52 + i * 0.16);
            layer.lineTo(0.08, 0.32 + i * 0.16);
            layer.closeSubpath();
            if (i == 0)
                fillOrStroke(p, layer, filled, c);
            else {
                strokeStyle(p, c, 0.07);
                p.drawPath(layer);
            }
        }
    } else if (name.startsWith(QLatin1String("hand.raised"))) {
        QPainterPath hand;
        // The hand is put together from a palm, four fingers and a thumb. The two outer fingers
        // begin 0.08 lower than the middle ones, at y 0.18 instead of 0.1.
        hand.addRoundedRect(QRectF(0.24, 0.46, 0.56, 0.46), 0.2, 0.2);
        for (int i = 0; i < 4; ++i)
            hand.addRoundedRect(QRectF(0.25 + i * 0.14, 0.1 + (i == 0 || i == 3 ? 0.08 : 0), 0.12, 0.5), 0.06,
                                0.06);
        hand.addRoundedRect(QRectF(0.06, 0.46, 0.3, 0.12), 0.06, 0.06);
        fillOrStroke(p, hand.simplified(), true, c);
    } else if (name.startsWith(QLatin1String("app"))) {
        QPainterPath app;
        // A prefix branch, so "app.dashed" ends up here too and gets the same unbroken square.
        app.addRoundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.2, 0.2);
        fillOrStroke(p, app, filled, c);
    } else if (name.startsWith(QLatin1String("bolt"))) {
        QPainterPath bolt(QPointF(0.6, 0.04));
        bolt.lineTo(0.18, 0.56);
        bolt.lineTo(0.46, 0.56);
        bolt.lineTo(0.38, 0.96);
        bolt.lineTo(0.82, 0.42);
        bolt.lineTo(0.54, 0.42);
        bolt.closeSubpath();
        fillOrStroke(p, bolt, filled, c);
    } else if (name == QLatin1String("terminal")) {
        strokeStyle(p, c, 0.08);
        p.drawRoundedRect(QRectF(0.06, 0.14, 0.88, 0.72), 0.1, 0.1);
        QPainterPath prompt(QPointF(0.24, 0.36));
        prompt.lineTo(0.4, 0.5);
        prompt.lineTo(0.24, 0.64);
        p.drawPath(prompt);
        p.drawLine(QPointF(0.48, 0.66), QPointF(0.7, 0.66));
    } else {
        // Anything else: a rounded square with the symbol's first letter.
        strokeStyle(p, c, 0.07);
        p.drawRoundedRect(QRectF(0.08, 0.08, 0.84, 0.84), 0.2, 0.2);
        // Font pixel sizes are whole numbers, which can't express a letter inside a unit square.
        // The text is therefore laid out on a 128 by 128 grid scaled down to fit, where 64 makes
        // the letter's font half the square high.
        QFont f = QApplication::font();
        f.setPixelSize(64);
        f.setBold(true);
        p.save();
        p.scale(1.0 / 128, 1.0 / 128);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(0, 0, 128, 128), Qt::AlignCenter, name.left(1).toUpper());
        p.restore();
    }
}

// Answers for `symbolSource` only; drawing never asks it. A name that these lists don't hold is
// reported as a letter there, so a new glyph needs an entry here as well as its branch in
// paintGlyph.
bool hasGlyph(const QString& name) {
    // The names paintGlyph draws, by the same tests it makes.
    for (const char* shapeName : {".circle", ".seal", ".square"}) {
        const QString suffix = QString::fromLatin1(shapeName);
        // A name with a shape suffix counts as known whatever stands before it: the shape is drawn
        // even when the glyph inside is just a letter.
        if (name.endsWith(suffix) && name.size() > suffix.size()) return true;
    }
    static const char* const exact[] = {"checkmark",
                                        "minus",
                                        "plus",
                                        "xmark",
                                        "info",
                                        "ellipsis",
                                        "exclamationmark",
                                        "exclamationmark.lock",
                                        "lock",
                                        "lock.shield",
                                        "internaldrive",
                                        "doc.on.doc",
                                        "chevron.compact.right",
                                        "arrow.clockwise",
                                        "magnifyingglass",
                                        "sparkles",
                                        "wind",
                                        "speedometer",
                                        "circle.hexagongrid",
                                        "bubbles.and.sparkles",
                                        "terminal"};
    for (const char* e : exact)
        if (name == QLatin1String(e)) return true;
    static const char* const prefixes[] = {"exclamationmark.triangle",
                                           "exclamationmark.octagon",
                                           "folder",
                                           "doc",
                                           "trash",
                                           "gearshape",
                                           "chevron.right",
                                           "chevron.left",
                                           "clock.arrow",
                                           "gauge",
                                           "square.stack.3d.up",
                                           "hand.raised",
                                           "app"};
    for (const char* p : prefixes)
        if (name.startsWith(QLatin1String(p))) return true;
    return false;
}

// The whole name is kept, ".fill" included, so the outlined and the filled form are separate
// files. The leading colon marks a Qt resource, and `symbolPixmap` tells bundled files from theme
// names by it.
QString bundledPath(const QString& symbol) {
    return QStringLiteral(":/symbols/") + symbol + QStringLiteral(".svg");
}

// The first theme icon of the table that the theme has.

QImage fallbackImage(const QString& symbol, int size, const QColor& color, qreal dpr) {
    // Rounded up to whole device pixels: size 15 at ratio 1.5 asks for 22.5 and gets 23. Scaling
    // by the image's real width and height below stretches the unit square over all of them, so no
    // edge stays empty.
    QImage image(int(std::ceil(size * dpr)), int(std::ceil(size * dpr)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the glyphs also need clear ground around and inside
    // them.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(image.width(), image.height());
    QString name = symbol;
    const bool filled = name.endsWith(QLatin1String(".fill"));
    // Drops the five characters of ".fill": "checkmark.circle.fill" becomes "checkmark.circle",
    // drawn filled.
    if (filled) name.chop(5);
    paintGlyph(p, name, filled, color);
    p.end();
    // Set only after painting. A painter opened on an image that already has a ratio scales by it
    // as well, and the glyph would outgrow the image.
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace

void setUpIconTheme() {
    // Platforms without a desktop behind them (offscreen, bare X servers) name no theme and search no
    // system folder; give them the freedesktop folders and the base theme.
    QStringList paths = QIcon::themeSearchPaths();
    // Folders are added behind the ones Qt already knows, which keep their precedence. Missing
    // folders and duplicates are left out.
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (!paths.contains(icons) && QFileInfo(icons).isDir()) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // A theme chosen by the desktop is left alone; the name is filled in only when there is none.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    // Another fallback that is already set stays. hicolor counts as none, because icon lookup ends
    // there in any case and naming it as the fallback adds nothing.
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || fallback == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

namespace {
// Takes the first name in table order that the theme has. The result is empty both for a symbol
// without a row and for one whose icons are all absent.
QString themeIconFor(const QString& symbol) {
    for (const QString& name : themeIconNames(symbol))
        if (QIcon::hasThemeIcon(name)) return name;
    return {};
}
} // namespace

// Tells where a symbol's picture would come from without making one, asking in the order
// symbolPixmap uses. It checks only that a source exists, while symbolPixmap also passes over one
// that yields an empty pixmap, so the two can differ for a broken icon.
SymbolSource symbolSource(const QString& symbol) {
    ensureIconTheme();
    if (!themeIconFor(symbol).isEmpty()) return SymbolSource::theme;
    if (QFileInfo::exists(bundledPath(symbol))) return SymbolSource::bundled;
    QString name = symbol;
    if (name.endsWith(QLatin1String(".fill"))) name.chop(5);
    return hasGlyph(name) ? SymbolSource::drawn : SymbolSource::letter;
}

// An empty list means the table has no row for the symbol, which sends it on to the bundled or
// drawn form. "folder" gives "folder-symbolic" and then "folder", so the symbolic variant is
// preferred.
QStringList themeIconNames(const QString& symbol) {
    for (const SymbolEntry& e : symbolTable)
        if (symbol == QLatin1String(e.symbol))
            return QString::fromLatin1(e.icons).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {};
}

QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color, qreal dpr) {
    ensureIconTheme();
    // QPixmapCache is shared by the whole application, hence the prefix. Each argument that
    // changes the picture must be in the key: without the colour, a symbol first asked for in red
    // would come back red for a caller wanting grey.
    const QString key =
        QStringLiteral("quon-symbol:%1:%2:%3:%4").arg(symbol).arg(size).arg(color.rgba()).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;

    QImage image;
    // Theme names come first and the bundled file is put behind them, so the loop settles the
    // preference simply by stopping at the first that works.
    QStringList sources = themeIconNames(symbol);
    // Ours, for names the theme lacks.
    if (QFileInfo::exists(bundledPath(symbol))) sources << bundledPath(symbol);
    for (const QString& name : sources) {
        const bool bundled = name.startsWith(QLatin1Char(':'));
        // Asked separately because fromTheme gives back an icon object even for a name the theme
        // lacks.
        if (!bundled && !QIcon::hasThemeIcon(name)) continue;
        const QPixmap icon = (bundled ? QIcon(name) : QIcon::fromTheme(name)).pixmap(QSize(size, size), dpr);
        // An icon can exist and still fail to render at this size; the next source then gets its
        // turn.
        if (icon.isNull()) continue;
        image = QImage(int(std::ceil(size * dpr)), int(std::ceil(size * dpr)),
                       QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The icon may come back smaller than asked or not square. It is enlarged to fit and
        // centred: 16 by 12 in a 32 by 32 image becomes 32 by 24 with 4 clear pixels above and
        // below.
        const QSizeF drawn = QSizeF(icon.size()).scaled(QSizeF(image.size()), Qt::KeepAspectRatio);
        p.drawPixmap(
            QRectF(QPointF((image.width() - drawn.width()) / 2, (image.height() - drawn.height()) / 2),
                   drawn),
            icon, QRectF(icon.rect()));
        // Theme icons come in their own colours; keep the shape, take ours.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Under SourceIn the colour lands only where the icon has paint, and its own alpha is
        // multiplied by the icon's, so soft edges and translucent colours both survive.
        p.fillRect(image.rect(), color);
        p.end();
        image.setDevicePixelRatio(dpr);
        break;
    }
    // Still null when no source gave a usable picture; the drawn form can't fail that way for a
    // positive size, as it ends in a letter.
    if (image.isNull()) image = fallbackImage(symbol, size, color, dpr);
    QPixmap pixmap = QPixmap::fromImage(image);
    // The cache may refuse or later drop the entry. That costs a new rendering next time, but the
    // pixmap returned here is unaffected.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Fits the symbol as a centred square into a box of any proportions: in a box 30 wide and 20 high
// it is 20 across, with 5 free on the left and right.
void drawSymbol(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    // An empty or inverted box draws nothing, and no zero-sized image is ever asked for.
    if (side <= 0) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Whole sizes keep the number of cache entries down while a box grows or shrinks. A side of
    // 13.5 fetches the pixmap for 14, which is then drawn into exactly 13.5. A scale already set
    // on the painter isn't counted, so the pixmap is stretched by it.
    const QPixmap pixmap = symbolPixmap(symbol, int(std::ceil(side)), color, dpr);
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The source rectangle is in the pixmap's own device pixels, the target in the painter's
    // units; this call does the conversion between them.
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

// Passes over theme, bundled files and cache, so the look doesn't depend on the installed icons.
// The price is a fresh rendering on each call.
void drawFallbackSymbol(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = fallbackImage(symbol, int(std::ceil(side)), color, dpr);
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.drawImage(target, image, QRectF(image.rect()));
}

// Holds the symbol at ratios 1 and 2, so size 16 supplies 16 and 32 pixel images and Qt can choose
// the one that suits the screen. The colour is fixed at this point; another colour needs a new
// icon.
QIcon symbolIcon(const QString& symbol, const QColor& color, int size) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0})
        icon.addPixmap(symbolPixmap(symbol, size, color, dpr));
    return icon;
}

} // namespace Theme

// ---------------------------------------------------------------------------------------------------------------
// SymbolLabel

SymbolLabel::SymbolLabel(QString symbol, int size, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), color_(std::move(color)) {
    // The widget keeps this size for good, so neither a new symbol nor a new scale disturbs the
    // layout around it.
    setFixedSize(size, size);
}

void SymbolLabel::setSymbol(const QString& symbol, const QColor& color) {
    symbol_ = symbol;
    color_ = color;
    update();
}

// Changes only how the symbol is painted, so it can be called for each step of an animation. Above
// 1 the symbol grows past the widget's edges and is clipped there.
void SymbolLabel::setScale(qreal scale) {
    scale_ = scale;
    update();
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The pixmap is made for the unscaled size and then resized by the painter, which would look
    // jagged without smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c = QRectF(rect()).center();
    // Moving the centre to the origin before scaling, and back afterwards, makes the symbol grow
    // from its middle rather than the top left corner. In a widget of 20 at scale 0.5 the corner
    // (0, 0) lands on (5, 5).
    p.translate(c);
    p.scale(scale_, scale_);
    p.translate(-c);
    Theme::drawSymbol(p, QRectF(rect()), symbol_, color_);
}
