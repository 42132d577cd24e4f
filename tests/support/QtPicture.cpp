/*
 * Turns widgets into images and images into PNG files. The save overload for widgets goes through
 * render and then the overload for images, while renderWithSheet renders window and sheet
 * separately and paints one over the other. A QApplication must exist, and render leaves the
 * widget resized and shown.
 */
#include "support/QtPicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace QtPicture {

QString outputFolder() {
    return QStringLiteral(QUON_TEST_OUTPUT);
}

QImage render(QWidget& widget, QSize size) {
    // A default QSize is -1 by -1, so leaving the size out lands here too.
    if (!size.isValid() || size.isEmpty())
        size = widget.isVisible() ? widget.size() : widget.sizeHint().expandedTo(widget.minimumSize());
    widget.resize(size);
    if (!widget.isVisible()) widget.show();
    // Posted layout requests and polish events first, twice: a layout may post another one.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return widget.grab().toImage();
}

QImage renderWithSheet(QWidget& window, QWidget& sheet) {
    QImage base = render(window, window.size());
    const QImage top = render(sheet, sheet.size());
    QPainter p(&base);
    p.fillRect(base.rect(), QColor(0, 0, 0, 60));
    // At x, a 400 wide sheet on a 1000 wide window starts at 300.
    p.drawImage(QPoint((base.width() - top.width()) / 2, 0), top);
    p.end();
    return base;
}

QString save(const QImage& image, const QString& name) {
    const QString path = outputFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    // Makes the parent of the full path, because a name such as "a/b" needs folder "a" as well.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return {};
    return image.save(path, "PNG") ? path : QString();
}

QString save(QWidget& widget, const QString& name, QSize size) {
    return save(render(widget, size), name);
}

bool isBlank(const QImage& image) {
    if (image.isNull()) return true;
    // A known 32-bit format lets each row be read as QRgb values.
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (line[x] != first) return false;
    }
    return true;
}

} // namespace QtPicture
