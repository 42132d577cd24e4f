/*
 * Maps each named colour to fixed RGB values and to its lower-case English name; both lookups are
 * constexpr and can run at compile time.
 */
#pragma once
// The standard named colours, as RGB, in one place. Views turn them into QColor.
#include <cstdint>
#include <string_view>

// The order matters: name() uses the enumerator's value as an array index, so an insertion or move
// here must be repeated in its table, and a new colour also needs a case in rgb().
enum class NamedColor : uint8_t {
    blue,
    purple,
    pink,
    orange,
    teal,
    green,
    indigo,
    red,
    brown,
    cyan,
    mint,
    yellow,
    gray
};

struct Rgb {
    uint8_t r, g, b;
    constexpr bool operator==(const Rgb&) const = default;
};

[[nodiscard]] constexpr Rgb rgb(NamedColor c) {
    switch (c) {
    case NamedColor::blue:
        return {0, 122, 255};
    case NamedColor::purple:
        return {175, 82, 222};
    case NamedColor::pink:
        return {255, 45, 85};
    case NamedColor::orange:
        return {255, 149, 0};
    case NamedColor::teal:
        return {48, 176, 199};
    case NamedColor::green:
        return {52, 199, 89};
    case NamedColor::indigo:
        return {88, 86, 214};
    case NamedColor::red:
        return {255, 59, 48};
    case NamedColor::brown:
        return {162, 132, 94};
    case NamedColor::cyan:
        return {50, 173, 230};
    case NamedColor::mint:
        return {0, 199, 190};
    case NamedColor::yellow:
        return {255, 204, 0};
    case NamedColor::gray:
        return {142, 142, 147};
    }
    // A value outside the enumerators comes out as black.
    return {0, 0, 0};
}

[[nodiscard]] constexpr std::string_view name(NamedColor c) {
    constexpr std::string_view names[] = {"blue", "purple", "pink", "orange", "teal",   "green", "indigo",
                                          "red",  "brown",  "cyan", "mint",   "yellow", "gray"};
    // Teal has the value 4 and picks the fifth entry. The index is not checked, so `c` must be a
    // declared enumerator.
    return names[static_cast<int>(c)];
}
