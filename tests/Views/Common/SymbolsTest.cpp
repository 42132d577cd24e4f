#include "Views/Common/Controls.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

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
    QImage sheet(32 * 2 + 8, int(std::size(names)) * 36, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int row = 0;
    for (const QString& name : names) {
        const QPixmap themed = Theme::symbolPixmap(name, 32, Qt::black);
        EXPECT_FALSE(QtPicture::isBlank(themed.toImage())) << name.toStdString();
        QImage drawn(32, 32, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        Theme::drawFallbackSymbol(p, QRectF(0, 0, 32, 32), name, Qt::black);
        p.end();
        EXPECT_FALSE(QtPicture::isBlank(drawn)) << name.toStdString();
        painter.drawPixmap(0, row * 36, themed);
        painter.drawImage(40, row * 36, drawn);
        ++row;
    }
    painter.end();
    QtPicture::save(sheet, QStringLiteral("Views/Theme/symbols"));
}

} // namespace
