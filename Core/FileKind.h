#pragma once
// What kind of thing a size-tree node is, and the colour of a drawn entry.
#include "Core/Colors.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

class FileNode;

class FileKind {
  public:
    enum Case : uint8_t {
        apps,
        developer,
        cache,
        video,
        image,
        audio,
        archive,
        document,
        system,
        folder,
        other
    };
    static constexpr std::array<Case, 11> allCases = {apps,    developer, cache,  video,  image, audio,
                                                      archive, document,  system, folder, other};

    constexpr FileKind(Case c) : value(c) {}
    constexpr operator Case() const { return value; }

    // The case name ("apps", "developer", ...).
    [[nodiscard]] std::string_view rawValue() const;
    // The system symbol name the inspector shows beside a child.
    [[nodiscard]] std::string_view symbol() const;
    // The first matching rule over the node's aggregate flag, extension, own name and the names above it.
    [[nodiscard]] static FileKind classify(const FileNode& node);

    Case value;
};

template <> struct std::hash<FileKind> {
    size_t operator()(FileKind k) const noexcept { return std::hash<int>()(k.value); }
};

namespace Palette {
// blue, purple, pink, orange, teal, green, indigo, red, brown, cyan, mint.
[[nodiscard]] const std::array<NamedColor, 11>& colors();
// System gray for an aggregate node; else colors() at position modulo 11 (position >= 0).
[[nodiscard]] NamedColor color(const FileNode& node, int position);
} // namespace Palette
