#pragma once
// Fixture application bundles: a folder with Contents/Info.plist written by libplist, XML or binary.
#include <cstdint>
#include <string>
#include <string_view>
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

// Raw binary property lists, object by object, for files no writer would make. Each object is its encoded
// bytes; references inside containers are one byte wide; the offset table is four bytes wide.
namespace RawPlist {
[[nodiscard]] std::string ascii(const std::string& text);
[[nodiscard]] std::string utf16(std::u16string_view text);
// An array (0xA) or dictionary (0xD: keys, then values) of one-byte references.
[[nodiscard]] std::string container(unsigned type, const std::vector<uint8_t>& references);
[[nodiscard]] std::string file(const std::vector<std::string>& objects, size_t top = 0);
} // namespace RawPlist
