// libFuzzer target for the property-list reader. Built and run by bench/fuzz-plist.sh with clang, never
// in CI: any crash, sanitizer report or memory past the script's limit is a fault of the reader.
#include "Core/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto root = PropertyList::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName",
                            "CFBundleShortVersionString", "Label", "Program"})
        (void)PropertyList::string(root.get(), key);
    (void)PropertyList::boolean(root.get(), "Disabled");
    return 0;
}
