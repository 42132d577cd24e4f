#include "Core/FileKind.h"

#include "Core/DiskScanner.h"

std::string_view FileKind::rawValue() const { return {}; }
std::string_view FileKind::symbol() const { return {}; }
FileKind FileKind::classify(const FileNode& node) { return other; }
FileKind FileNode::kind() const { return FileKind::classify(*this); }

namespace Palette {
const std::array<NamedColor, 11>& colors() {
    static const std::array<NamedColor, 11> list = {};
    return list;
}
NamedColor color(const FileNode& node, int position) { return NamedColor::gray; }
} // namespace Palette
