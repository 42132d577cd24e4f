/*
 * Writes application bundles and property lists for tests. Ordinary ones go through libplist: a
 * bundle collects its non-empty strings, has them encoded and saves them as Info.plist. The
 * RawPlist functions instead assemble the binary format by hand: callers encode objects, refer to
 * them by index in containers, and pass the list to the function that adds offsets and trailer.
 */
#include "support/AppBundle.h"

#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

// The dictionary takes over the string nodes, so freeing it frees them too. The output buffer is
// separate and goes back through the free function of its own format. It is copied by length
// because binary data may contain zero bytes.
std::string plistBytes(const std::vector<std::pair<std::string, std::string>>& strings, PlistFormat format) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : strings)
        plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    char* data = nullptr;
    uint32_t length = 0;
    std::string out;
    if (format == PlistFormat::xml) {
        plist_to_xml(dict, &data, &length);
        out.assign(data, length);
        plist_to_xml_free(data);
    } else {
        plist_to_bin(dict, &data, &length);
        out.assign(data, length);
        plist_to_bin_free(data);
    }
    plist_free(dict);
    return out;
}

std::string AppBundle::writeAt(const std::string& path) const {
    std::vector<std::pair<std::string, std::string>> strings;
    if (!identifier.empty()) strings.emplace_back("CFBundleIdentifier", identifier);
    if (!displayName.empty()) strings.emplace_back("CFBundleDisplayName", displayName);
    if (!bundleName.empty()) strings.emplace_back("CFBundleName", bundleName);
    if (!version.empty()) strings.emplace_back("CFBundleShortVersionString", version);
    std::filesystem::create_directories(path + "/Contents");
    std::ofstream out(path + "/Contents/Info.plist", std::ios::binary | std::ios::trunc);
    const std::string bytes = plistBytes(strings, format);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so it is reported here.
    if (!out) throw std::runtime_error("cannot write the Info.plist of " + path);
    if (receipt) {
        std::filesystem::create_directories(path + "/Contents/_MASReceipt");
        std::ofstream(path + "/Contents/_MASReceipt/receipt") << "receipt";
    }
    return path;
}

namespace RawPlist {
namespace {
// An object's type nibble and count, with the count as a following integer object when it passes 14.
std::string header(unsigned type, uint64_t count) {
    std::string out;
    // Type 5 with 14 characters is the single byte 0x5E. With 15 it becomes 0x5F, 0x13 and eight
    // bytes ending in 0x0F.
    if (count < 15) return std::string(1, char((type << 4) | count));
    out += char((type << 4) | 0x0F);
    out += char(0x13); // an eight-byte integer
    for (int shift = 56; shift >= 0; shift -= 8)
        out += char((count >> shift) & 0xFF);
    return out;
}
} // namespace

std::string ascii(const std::string& text) {
    return header(0x5, text.size()) + text;
}

// The count is in 16-bit units, not bytes, so a surrogate pair counts as two. Units are written
// high byte first.
std::string utf16(std::u16string_view text) {
    std::string out = header(0x6, text.size());
    for (char16_t unit : text) {
        out += char(unit >> 8);
        out += char(unit & 0xFF);
    }
    return out;
}

// A dictionary counts pairs: four references give a count of 2.
std::string container(unsigned type, const std::vector<uint8_t>& references) {
    std::string out = header(type, type == 0xD ? references.size() / 2 : references.size());
    out.append(references.begin(), references.end());
    return out;
}

// Nothing checks the references or top, so broken files can be built on purpose.
std::string file(const std::vector<std::string>& objects, size_t top) {
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(uint32_t(out.size()));
        out += object;
    }
    // With the one object ascii("a"), two bytes at offset 8, the table starts at 10.
    const uint64_t table = out.size();
    for (uint32_t offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((offset >> shift) & 0xFF);
    std::string trailer(32, '\0');
    trailer[6] = 4; // offset size
    trailer[7] = 1; // reference size
    // Writes eight bytes, highest first.
    auto put = [&](size_t at, uint64_t value) {
        for (int i = 0; i < 8; ++i)
            trailer[at + size_t(i)] = char((value >> (56 - 8 * i)) & 0xFF);
    };
    put(8, objects.size());
    put(16, top);
    put(24, table);
    return out + trailer;
}
} // namespace RawPlist
