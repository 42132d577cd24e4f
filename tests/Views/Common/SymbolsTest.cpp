/*
 * Checks that symbol names turn into visible pictures. One test draws a fixed list twice, through
 * the usual lookup and through the fallback painter, and fails on a blank image. The other gathers
 * names from the panes, the clean categories, the file kinds and a handwritten list, and rejects a
 * name whose source is the letter placeholder. Both also paint what they got onto a sheet and save
 * it as a picture to look at.
 */
#include "Views/Common/Symbols.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Theme.h"

#include "App/Models/AppState.h"
#include "Core/Cleanup.h"
#include "Core/FileKind.h"
#include "Core/Format.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

// The last entry, no.such.symbol, stands for an unknown name: even that must give a picture that
// is not blank by both routes.
TEST(Symbols, EveryNameDrawsSomethingWithOrWithoutTheTheme) {
    const QString names[] = {
        QStringLiteral("sparkles"),
        QStringLiteral("circle.hexagongrid.fill"),
        QStringLiteral("bubbles.and.sparkles.fill"),
        QStringLiteral("square.stack.3d.up.fill"),
        QStringLiteral("gauge.with.dots.needle.67percent"),
        QStringLiteral("speedometer"),
        QStringLiteral("internaldrive"),
        QStringLiteral("exclamationmark.lock.fill"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("lock.shield.fill"),
        QStringLiteral("hand.raised.fill"),
        QStringLiteral("wind"),
        QStringLiteral("checkmark"),
        QStringLiteral("minus"),
        QStringLiteral("trash.fill"),
        QStringLiteral("folder.fill"),
        QStringLiteral("doc.fill"),
        QStringLiteral("gearshape.fill"),
        QStringLiteral("xmark.circle.fill"),
        QStringLiteral("chevron.right"),
        QStringLiteral("arrow.clockwise"),
        QStringLiteral("info.circle"),
        QStringLiteral("terminal"),
        QStringLiteral("app.fill"),
        QStringLiteral("no.such.symbol"),
    };
    // Each name takes a row of 36 pixels: a 32-pixel picture and a gap of 4. The columns start at
    // 0 and 40, so the 26 names need a sheet of 72 by 936.
    QImage sheet(32 * 2 + 8, int(std::size(names)) * 36, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int row = 0;
    for (const QString& name : names) {
        const QPixmap themed = Theme::symbolPixmap(name, 32, Qt::black);
        EXPECT_FALSE(QtPicture::isBlank(themed.toImage())) << name.toStdString();
        QImage drawn(32, 32, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels. Without this fill, leftover data could make an empty
        // drawing pass as not blank.
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        Theme::drawFallbackSymbol(p, QRectF(0, 0, 32, 32), name, Qt::black);
        // The painter has to finish before its image is examined and copied onto the sheet.
        p.end();
        EXPECT_FALSE(QtPicture::isBlank(drawn)) << name.toStdString();
        painter.drawPixmap(0, row * 36, themed);
        painter.drawImage(40, row * 36, drawn);
        ++row;
    }
    painter.end();
    QtPicture::save(sheet, QStringLiteral("Views/Theme/symbols"));
}

// Every symbol a pane shows resolves to a real picture (the icon theme, one of ours, or a drawn glyph), never
// to the first letter in a box.
TEST(Symbols, EveryNameThePanesUseHasARealPicture) {
    QStringList names;
    for (Pane pane : allPanes)
        names << symbol(pane);
    for (const CleanCategory& category : CleanCatalog::all())
        names << QString::fromStdString(category.symbol);
    // The symbol is handed over as a pointer and a length, so the text needs no terminating null.
    for (FileKind kind : FileKind::allCases)
        names << QString::fromUtf8(kind.symbol().data(), qsizetype(kind.symbol().size()));
    names << QStringList{
        // Shell: the disk card, the access card, the sheet, the toast, the window.
        "internaldrive", "exclamationmark.lock.fill", "lock.shield.fill", "hand.raised.fill",
        "checkmark.circle.fill", "exclamationmark.triangle.fill", "wind",
        // Home and its recommendations.
        "bubbles.and.sparkles.fill", "checkmark.seal.fill", "square.stack.3d.up.slash.fill",
        "arrow.clockwise",
        // Clean: item icons, the back button, the Finder button, the chevron.
        "apple.logo", "folder.fill", "doc.fill", "gearshape.fill", "chevron.left", "magnifyingglass",
        "chevron.right",
        // Map: toolbar, scope menu, path bar, empty states, node menu, inspector.
        "scope", "house", "internaldrive", "folder", "chevron.compact.right", "square.grid.3x3.square",
        "sidebar.trailing", "stop.fill", "info.circle", "lock.fill", "lock", "arrow.down.forward.square",
        "finder", "arrow.up.forward.app", "minus.circle", "checkmark.circle", "doc.on.doc",
        // Apps: the list, the search, the sort, the removal rows by Library folder.
        "app.fill", "square.stack.3d.up", "magnifyingglass.circle.fill", "arrow.up.arrow.down", "bolt.fill",
        "globe", "shippingbox.fill", "internaldrive.fill", "doc.text.fill"};
    // A name can come from several sources, and internaldrive is twice in the list above.
    // Duplicates must go before the sheet is made, because its height is 20 pixels for each name
    // that remains.
    names.removeDuplicates();
    QImage sheet(200, int(names.size()) * 20, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int row = 0;
    for (const QString& name : names) {
        const Theme::SymbolSource source = Theme::symbolSource(name);
        // A failure here does not stop the loop, so the sheet is still completed, with the names
        // that fell back to a letter written in red.
        EXPECT_NE(source, Theme::SymbolSource::letter) << name.toStdString();
        painter.drawPixmap(2, row * 20 + 2, Theme::symbolPixmap(name, 16, Qt::black));
        painter.setPen(source == Theme::SymbolSource::letter ? Qt::red : Qt::black);
        painter.drawText(QRect(24, row * 20, 176, 20), Qt::AlignVCenter, name);
        ++row;
    }
    painter.end();
    QtPicture::save(sheet, QStringLiteral("Views/Theme/symbols-of-the-panes"));
}

} // namespace
