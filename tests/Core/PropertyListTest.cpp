#include "Core/PropertyList.h"

#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace {

// One ASCII string of `length` bytes, referenced `references` times by the root array: a small file that
// a parser without a cap expands to references × length bytes.
std::string sharedStringBomb(uint32_t references, uint32_t length) {
    std::string b = "bplist00";
    auto put = [&b](uint64_t v, int bytes) {
        for (int s = bytes - 1; s >= 0; --s)
            b += char((v >> (8 * s)) & 0xFF);
    };
    const size_t array = b.size();
    b += char(0xAF);
    b += char(0x12);
    put(references, 4);
    for (uint32_t i = 0; i < references; ++i)
        put(1, 2);
    const size_t string = b.size();
    b += char(0x5F);
    b += char(0x12);
    put(length, 4);
    b += std::string(length, 'x');
    const size_t table = b.size();
    put(array, 4);
    put(string, 4);
    std::string trailer(32, '\0');
    trailer[6] = 4;  // offset size
    trailer[7] = 2;  // reference size
    trailer[15] = 2; // two objects
    for (int s = 0; s < 8; ++s)
        trailer[size_t(24 + s)] = char((table >> (8 * (7 - s))) & 0xFF);
    return b + trailer;
}

TEST(PropertyList, AValueReferencedManyTimesCountsEachTime) {
    // 2,000 references to 1 MiB would be 2 GB once parsed.
    EXPECT_EQ(PropertyList::parse(sharedStringBomb(2000, 1 << 20)), nullptr);
    // The same shape at a harmless size parses.
    const auto small = PropertyList::parse(sharedStringBomb(10, 100));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(plist_array_get_size(small.get()), 10u);
    EXPECT_EQ(PropertyList::string(plist_array_get_item(small.get(), 9)), std::string(100, 'x'));
}

TEST(PropertyList, StringsKeepTheirLengthAndTypesAreChecked) {
    // The binary form holds strings with their length; a NUL inside one must not abort the reading (the
    // library may keep the text up to it).
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "A", plist_new_string("xQy"));
    plist_dict_set_item(dict, "B", plist_new_bool(1));
    plist_dict_set_item(dict, "C", plist_new_uint(1));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(dict);
    binary[binary.find("xQy") + 1] = '\0';
    const auto root = PropertyList::parse(binary);
    ASSERT_NE(root, nullptr);
    const auto a = PropertyList::string(root.get(), "A");
    EXPECT_TRUE(a == "x" || a == std::string("x\0y", 3)) << a.value_or("(none)");
    EXPECT_EQ(PropertyList::boolean(root.get(), "B"), true);
    EXPECT_EQ(PropertyList::string(root.get(), "B"), std::nullopt);
    EXPECT_EQ(PropertyList::boolean(root.get(), "C"), std::nullopt);
    EXPECT_EQ(PropertyList::string(root.get(), "Missing"), std::nullopt);
    EXPECT_EQ(PropertyList::string(nullptr, "A"), std::nullopt);
}

TEST(PropertyList, ReadRefusesWhatIsNotASmallRegularFile) {
    TempTree tree;
    const std::string good = "<plist><dict><key>A</key><string>a</string></dict></plist>";
    tree.write("good.plist", good);
    tree.link("link.plist", tree.path("good.plist"));
    tree.fifo("fifo.plist");
    tree.folder("folder.plist");
    tree.write("empty.plist", "");
    EXPECT_NE(PropertyList::read(tree.path("good.plist"), 1024, false), nullptr);
    EXPECT_EQ(PropertyList::read(tree.path("good.plist"), int64_t(good.size()) - 1, false), nullptr);
    EXPECT_EQ(PropertyList::read(tree.path("link.plist"), 1024, false), nullptr);
    EXPECT_NE(PropertyList::read(tree.path("link.plist"), 1024, true), nullptr);
    for (const char* name : {"fifo.plist", "folder.plist", "empty.plist", "missing.plist"})
        EXPECT_EQ(PropertyList::read(tree.path(name), 1024, true), nullptr) << name;
}

} // namespace
