#include "support/AppBundle.h"

#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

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
    if (!out) throw std::runtime_error("cannot write the Info.plist of " + path);
    if (receipt) {
        std::filesystem::create_directories(path + "/Contents/_MASReceipt");
        std::ofstream(path + "/Contents/_MASReceipt/receipt") << "receipt";
    }
    return path;
}
