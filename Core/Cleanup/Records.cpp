/*
 * Builds, hashes and classifies the records that the scanners exchange. An item's action is either
 * the removal of a path or a command, and the code here branches on which one it holds. The group
 * functions translate between an enumerator and its Spanish text in both directions.
 */
#include "Core/Cleanup.h"

#include "Core/Format.h"

#include <unistd.h>

// Only a removal carries a path; an item that runs a command gives nullopt.
std::optional<std::string> CleanItem::url() const {
    if (const auto* r = std::get_if<Remove>(&action)) return r->url;
    return std::nullopt;
}

// The location serves as id, as removal target and as source of the shown detail. Passing `size`
// avoids measuring the disk.
CleanItem CleanItem::path(const std::string& location, std::optional<std::string> name,
                          std::optional<int64_t> size) {
    // The last path component stands in for the file manager's display name.
    std::string shown = name ? std::move(*name) : Path::lastComponent(location);
    const int64_t bytes = size ? *size : allocatedSize(location);
    return {location,         std::move(shown), tildePath(location), bytes,
            Remove{location}, std::nullopt,     std::nullopt};
}

std::size_t std::hash<CleanItem>::operator()(const CleanItem& item) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    auto text = [&mix](const std::string& s) { mix(std::hash<std::string>{}(s)); };
    auto optionalText = [&](const std::optional<std::string>& s) {
        // Mixing in the presence flag lets an absent text hash differently from a present but
        // empty one.
        mix(s.has_value());
        if (s) text(*s);
    };
    text(item.id);
    text(item.name);
    text(item.detail);
    mix(std::hash<int64_t>{}(item.size));
    mix(item.action.index());
    if (const auto* r = std::get_if<CleanItem::Remove>(&item.action)) {
        text(r->url);
    } else if (const auto* c = std::get_if<CleanItem::Command>(&item.action)) {
        text(c->executable);
        mix(c->arguments.size());
        for (const auto& a : c->arguments)
            text(a);
    }
    optionalText(item.subtitle);
    optionalText(item.appURL);
    return h;
}

std::string_view rawValue(CleanGroup group) {
    switch (group) {
    case CleanGroup::system:
        return "Sistema";
    case CleanGroup::developer:
        return "Desarrollo";
    case CleanGroup::personal:
        return "Tus archivos";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// The inverse of rawValue, by exact match: "Sistema" gives system, "sistema" gives nullopt. A new
// group must also be in allCleanGroups to be found.
std::optional<CleanGroup> cleanGroup(std::string_view raw) {
    for (CleanGroup g : allCleanGroups)
        if (rawValue(g) == raw) return g;
    return std::nullopt;
}

// This is the real user id, not the effective one.
unsigned CleanCatalog::currentUser() {
    return static_cast<unsigned>(::getuid());
}
