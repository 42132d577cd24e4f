/*
 * Builds cleanup items and categories in memory, so that model tests can scan known contents
 * without touching the disk.
 */
#pragma once
// Small cleanup records for model tests: file and command items, and categories whose scan is a lambda.
#include "Core/Cleanup.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

inline CleanItem fileItem(const std::string& path, int64_t size) {
    CleanItem item;
    item.id = path;
    // Without a slash, npos + 1 wraps to 0 and the whole path becomes the name.
    item.name = path.substr(path.find_last_of('/') + 1);
    item.size = size;
    item.action = CleanItem::Remove{path};
    return item;
}

inline CleanItem commandItem(const std::string& id, const std::string& name, int64_t size) {
    CleanItem item;
    item.id = id;
    item.name = name;
    item.size = size;
    // This command succeeds and changes nothing, so running it has no effect.
    item.action = CleanItem::Command{"/bin/true", {}};
    return item;
}

inline CleanCategory fakeCategory(const std::string& id, bool selectedByDefault,
                                  std::function<std::vector<CleanItem>()> scan) {
    CleanCategory category;
    category.id = id;
    category.title = id;
    category.selectedByDefault = selectedByDefault;
    category.scan = std::move(scan);
    return category;
}

inline CleanCategory fakeCategory(const std::string& id, bool selectedByDefault,
                                  std::vector<CleanItem> items) {
    // The lambda owns the list and returns a copy, so repeated scans give the same items.
    return fakeCategory(id, selectedByDefault, [items = std::move(items)] { return items; });
}
