/*
 * Builds the colours, fonts and byte text that panes share, each computed anew on every call with
 * no state kept here. Named colours go through color(), and accent() is one of them, the blue.
 * foreground() fades the palette's text colour by level, so it follows light and dark palettes.
 * font() scales the application font by style and reads that font at call time, so the application
 * font has to be set before widgets ask.
 */
#include "Views/Common/Theme.h"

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

// ---------------------------------------------------------------------------------------------------------------
// Colours and text styles

namespace Theme {

QColor color(NamedColor c) {
    const Rgb v = rgb(c);
    return QColor(v.r, v.g, v.b);
}

QColor accent() {
    return color(NamedColor::blue);
}

QString bytes(int64_t count) {
    return QString::fromStdString(Bytes::string(count));
}

// Sets the alpha outright, so any transparency the palette's own text colour had is replaced, not
// multiplied.
QColor foreground(Level level, const QPalette& palette) {
    QColor c = palette.color(QPalette::WindowText);
    switch (level) {
    case Level::primary:
        c.setAlphaF(0.88f);
        break;
    case Level::secondary:
        c.setAlphaF(0.55f);
        break;
    case Level::tertiary:
        c.setAlphaF(0.28f);
        break;
    case Level::quaternary:
        c.setAlphaF(0.12f);
        break;
    }
    return c;
}

QFont font(TextStyle style, QFont::Weight weight) {
    // The platform's styles relative to its body text. The desktop's own font is taken as the body, and
    // the small styles shrink less than the platform's 10 of 13 points: they stay readable at 9-point sans.
    double scale = 1;
    switch (style) {
    case TextStyle::largeTitle:
        scale = 2.0;
        break;
    case TextStyle::title:
        scale = 1.7;
        break;
    case TextStyle::title2:
        scale = 1.3;
        break;
    case TextStyle::title3:
        scale = 1.15;
        break;
    case TextStyle::headline:
        scale = 1;
        break;
    case TextStyle::body:
        scale = 1;
        break;
    case TextStyle::callout:
        scale = 0.95;
        break;
    case TextStyle::subheadline:
        scale = 0.9;
        break;
    case TextStyle::footnote:
        scale = 0.85;
        break;
    case TextStyle::caption:
        scale = 0.85;
        break;
    }
    // A font sized in pixels reports a point size of -1, so whichever unit is in use gets scaled.
    // A 10-point font gives an 8.5-point caption; a 13-pixel one gives 11.05, rounded to 11, and
    // never less than 1.
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * scale);
    else if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * scale))));
    // A headline has body size and stands out by weight alone; an explicit weight other than
    // Normal is kept.
    if (weight == QFont::Normal && style == TextStyle::headline) weight = QFont::DemiBold;
    f.setWeight(weight);
    return f;
}

} // namespace Theme
