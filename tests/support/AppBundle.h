#pragma once
// Fixture application bundles: a folder with Contents/Info.plist written by libplist, XML or binary.
#include <string>
#include <utility>
#include <vector>

enum class PlistFormat { xml, binary };

struct AppBundle {
    std::string identifier;  // CFBundleIdentifier; empty: left out
    std::string displayName; // CFBundleDisplayName
    std::string bundleName;  // CFBundleName
    std::string version;     // CFBundleShortVersionString
    PlistFormat format = PlistFormat::xml;
    bool receipt = false; // Contents/_MASReceipt/receipt

    // Makes the bundle folder at `path` (parents included) and returns `path`.
    std::string writeAt(const std::string& path) const;
};

// The bytes of a property list holding one dictionary of string values, in the given format.
[[nodiscard]] std::string plistBytes(const std::vector<std::pair<std::string, std::string>>& strings,
                                     PlistFormat format);
