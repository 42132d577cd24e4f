/*
 * Sorts a size-tree node into one of eleven kinds from text alone: its extension, its own name and
 * the names of the folders above it. classify runs its tests in a fixed order and stops at the
 * first hit, following parent pointers but never reading the disk. The name and extension tables
 * are built on first use and do not change afterwards. Palette is separate from the kinds: it
 * colours an entry by its position and asks the node only whether it is an aggregate.
 */
#include "Core/FileKind.h"

#include "Core/DiskScanner.h"
#include "Core/Format.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

using NameSet = std::unordered_set<std::string_view>;

// Names match whole and with their case, so "dev" is a hit and "Dev" is not. The set holds views,
// so every entry must be a literal or other text that outlives it.
const NameSet& devNames() {
    static const NameSet names = {"Developer",
                                  "DerivedData",
                                  "node_modules",
                                  "CoreSimulator",
                                  "Xcode",
                                  ".gradle",
                                  ".npm",
                                  ".cargo",
                                  ".rustup",
                                  "Pods",
                                  ".build",
                                  ".swiftpm",
                                  "iOS DeviceSupport",
                                  "Archives",
                                  ".docker",
                                  "OrbStack",
                                  ".m2",
                                  ".pub-cache",
                                  "dev",
                                  ".nvm",
                                  ".pyenv",
                                  ".venv",
                                  "venv",
                                  "Android",
                                  ".android"};
    return names;
}

const NameSet& cacheNames() {
    static const NameSet names = {"Caches", "Cache", ".cache", "Logs", "tmp", "Temp", "T", ".Trash"};
    return names;
}

const NameSet& systemNames() {
    static const NameSet names = {"System", "Library", "usr", "private", "bin", "sbin", "opt", "cores"};
    return names;
}

const std::unordered_map<std::string_view, FileKind::Case>& extensions() {
    // Allocated once and never freed, so the map can still be used while other statics are
    // destroyed at exit.
    static const auto& table = *new auto([] {
        std::unordered_map<std::string_view, FileKind::Case> map;
        const auto group = [&](FileKind::Case kind, std::initializer_list<std::string_view> exts) {
            for (auto ext : exts)
                map[ext] = kind;
        };
        group(FileKind::video, {"mp4", "mov", "m4v", "mkv", "avi", "webm", "hevc", "prproj", "fcpbundle"});
        group(FileKind::image, {"jpg", "jpeg", "png", "heic", "gif", "tiff", "raw", "cr2", "nef", "dng",
                                "psd", "webp", "photoslibrary", "sketch", "fig"});
        group(FileKind::audio, {"mp3", "wav", "aiff", "flac", "m4a", "aac", "logicx", "band"});
        group(FileKind::archive,
              {"zip", "dmg", "pkg", "tar", "gz", "rar", "7z", "xip", "iso", "ipa", "tgz", "bz2", "xz"});
        group(FileKind::document, {"pdf", "doc", "docx", "pages", "key", "numbers", "xls", "xlsx", "ppt",
                                   "pptx", "txt", "md", "csv", "epub"});
        group(FileKind::apps, {"app", "appex", "framework"});
        // dSYM is the only key with capitals: the lower-cased lookup in classify misses it, and
        // the second lookup, with the extension as written, finds it.
        group(FileKind::developer, {"xcarchive", "simruntime", "xcodeproj", "xcworkspace", "dSYM", "o", "a",
                                    "dylib", "jar", "sqlite"});
        return map;
    }());
    return table;
}

// The folder-name rules of one level of the walk up; the developer test is the caller's.
bool nameRule(std::string_view name, FileKind::Case& kind) {
    // `kind` is written only when the result is true; after false the caller must not read it.
    if (cacheNames().contains(name))
        kind = FileKind::cache;
    else if (name == "Applications" || name == "Aplicaciones")
        kind = FileKind::apps;
    else if (name == "Movies")
        kind = FileKind::video;
    else if (name == "Pictures")
        kind = FileKind::image;
    else if (name == "Music")
        kind = FileKind::audio;
    else if (name == "Documents" || name == "Desktop")
        kind = FileKind::document;
    else
        return false;
    return true;
}

} // namespace

std::string_view FileKind::rawValue() const {
    // Indexed by the enum's number, so this list and the one in symbol() must keep the order of
    // Case: archive is 6 and picks "archive" here, "doc.zipper" there.
    constexpr std::string_view names[] = {"apps",    "developer", "cache",  "video",  "image", "audio",
                                          "archive", "document",  "system", "folder", "other"};
    return names[value];
}

std::string_view FileKind::symbol() const {
    constexpr std::string_view symbols[] = {
        "app.dashed", "hammer.fill",   "internaldrive.fill", "film.fill",   "photo.fill",          "waveform",
        "doc.zipper", "doc.text.fill", "gearshape.fill",     "folder.fill", "square.grid.2x2.fill"};
    return symbols[value];
}

// The order of the tests settles overlaps. A known extension beats every name, so
// "node_modules/a.zip" is archive. After that the nearest matching name wins: "Developer/Caches/x"
// is cache, because the walk up meets Caches first.
FileKind FileKind::classify(const FileNode& node) {
    if (node.isAggregate) return other;

    const std::string ext = Path::extension(node.url);
    if (!ext.empty()) {
        std::string lower = ext;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        const auto& table = extensions();
        if (auto hit = table.find(lower); hit != table.end()) return hit->second;
        if (auto hit = table.find(ext); hit != table.end()) return hit->second;
    }

    if (devNames().contains(node.name)) return developer;

    // Starts at the node itself, so its own name goes through nameRule too. Only the developer
    // test skips that level, as it was made just above.
    for (const FileNode* level = &node; level; level = level->parent) {
        if (level != &node && devNames().contains(level->name)) return developer;
        Case kind;
        if (nameRule(level->name, kind)) return kind;
    }

    // Reached only when no level matched. The parent test limits the rule to the root and its
    // direct children: "Library" right under the root is system, while a folder of that name
    // further down is folder.
    if ((!node.parent || !node.parent->parent) && systemNames().contains(node.name)) return system;
    return node.isDirectory ? folder : other;
}

FileKind FileNode::kind() const {
    return FileKind::classify(*this);
}

namespace Palette {

const std::array<NamedColor, 11>& colors() {
    static const std::array<NamedColor, 11> list = {NamedColor::blue,   NamedColor::purple, NamedColor::pink,
                                                    NamedColor::orange, NamedColor::teal,   NamedColor::green,
                                                    NamedColor::indigo, NamedColor::red,    NamedColor::brown,
                                                    NamedColor::cyan,   NamedColor::mint};
    return list;
}

NamedColor color(const FileNode& node, int position) {
    if (node.isAggregate) return NamedColor::gray;
    return colors()[static_cast<size_t>(position) % colors().size()];
}

} // namespace Palette
