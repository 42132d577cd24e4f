#pragma once
// Named colours, foreground levels, text styles and the byte text every pane shares.
#include "Core/Colors.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <cstdint>

namespace Theme {

// The named colours as the platform draws them.
[[nodiscard]] QColor color(NamedColor c);
// The application's accent colour (the tint of selections and of the disk bar below 75 %).
[[nodiscard]] QColor accent();

// The one text of a byte count, as Core's Bytes::string writes it.
[[nodiscard]] QString bytes(int64_t count);

// Foreground levels: the text colour at falling strength (secondary text, faint outlines, fills).
enum class Level { primary, secondary, tertiary, quaternary };
[[nodiscard]] QColor foreground(Level level, const QPalette& palette = QPalette());

// Text styles, scaled from the application font as the platform scales its own.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};
[[nodiscard]] QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

} // namespace Theme
