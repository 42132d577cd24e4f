#include "Core/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Nested containers beyond this make the parser recurse too deep; no real property list comes near it.
constexpr size_t maxContainers = 4096;
// What the parser spends on a node beside its value.
constexpr uint64_t nodeCost = 64;

uint64_t bigEndian(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// One object of the binary form: where it starts, its type, its element count and where its body begins.
struct Object {
    uint64_t at = 0;
    unsigned type = 0;
    uint64_t count = 0;
    uint64_t body = 0;
    [[nodiscard]] bool container() const { return type == 0xA || type == 0xC || type == 0xD; }
};

// The count of a data, string or container object: the low nibble, or an integer object after the marker.
bool readCount(const unsigned char* b, uint64_t end, Object& o) {
    o.count = b[o.at] & 0x0F;
    o.body = o.at + 1;
    if (o.count != 0x0F) return true;
    if (o.body >= end || (b[o.body] >> 4) != 0x1) return false;
    const size_t width = size_t(1) << (b[o.body] & 0x0F);
    if (width > 8 || o.body + 1 + width > end) return false;
    o.count = bigEndian(b + o.body + 1, width);
    o.body += 1 + width;
    return true;
}

// Bytes the parsed object holds besides the nodes below it; absent when its body cannot fit the file.
std::optional<uint64_t> valueCost(const Object& o, uint64_t end, size_t refSize) {
    const uint64_t room = end - o.body;
    switch (o.type) {
    case 0x1:
    case 0x2:
        return uint64_t(1) << (o.count & 0x7);
    case 0x3:
        return 8;
    case 0x4:
    case 0x5:
        if (o.count > room) return std::nullopt;
        return o.count;
    case 0x6:
        if (o.count > room / 2) return std::nullopt;
        return 3 * o.count; // UTF-16 becomes at most three UTF-8 bytes per unit
    case 0x8:
        return o.count + 1;
    case 0xA:
    case 0xC:
        if (o.count > room / refSize) return std::nullopt;
        return 8 * o.count;
    case 0xD:
        if (o.count > room / refSize / 2) return std::nullopt;
        return 16 * o.count;
    default:
        return 0;
    }
}

// The binary form: every offset and reference in range, few containers, no container reachable twice, and
// the whole tree (each reference counted) within the expansion cap.
bool binaryIsSafe(std::string_view data) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    const size_t size = data.size();
    if (size < 8 + 32) return false;
    const unsigned char* trailer = b + size - 32;
    const size_t offsetSize = trailer[6], refSize = trailer[7];
    const uint64_t count = bigEndian(trailer + 8, 8), top = bigEndian(trailer + 16, 8),
                   tableAt = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    if (count == 0 || count > size || top >= count || tableAt < 8 || tableAt > size - 32) return false;
    if (count > (size - 32 - tableAt) / offsetSize) return false;

    std::vector<Object> objects(static_cast<size_t>(count));
    std::vector<uint64_t> costs(objects.size(), 0);
    size_t containers = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        Object& o = objects[i];
        o.at = bigEndian(b + tableAt + i * offsetSize, offsetSize);
        if (o.at < 8 || o.at >= tableAt) return false;
        o.type = b[o.at] >> 4;
        if (o.container() && ++containers > maxContainers) return false;
        if (o.container() || (o.type >= 0x4 && o.type <= 0x6)) {
            if (!readCount(b, tableAt, o)) return false;
        } else {
            o.count = b[o.at] & 0x0F;
            o.body = o.at + 1;
        }
        auto cost = valueCost(o, tableAt, refSize);
        if (!cost) return false;
        costs[i] = nodeCost + *cost;
    }

    std::vector<uint8_t> references(objects.size(), 0);
    references[size_t(top)] = 1;
    uint64_t expanded = costs[size_t(top)];
    for (const auto& o : objects) {
        if (!o.container()) continue;
        const uint64_t refs = o.type == 0xD ? 2 * o.count : o.count;
        for (uint64_t r = 0; r < refs; ++r) {
            const uint64_t ref = bigEndian(b + o.body + r * refSize, refSize);
            if (ref >= count) return false;
            if (objects[size_t(ref)].container() && ++references[size_t(ref)] > 1) return false;
            expanded += costs[size_t(ref)];
            if (expanded > uint64_t(PropertyList::maxExpandedBytes)) return false;
        }
    }
    return expanded <= uint64_t(PropertyList::maxExpandedBytes);
}

// The XML form has no references; the container tags are counted wherever they appear (over-counting only).
bool xmlIsSafe(std::string_view data) {
    // Every few bytes of text can make a node, which costs more than the text.
    if (data.size() > uint64_t(PropertyList::maxExpandedBytes) / 8) return false;
    size_t containers = 0;
    for (std::string_view tag : {std::string_view("<array"), std::string_view("<dict")})
        for (size_t at = data.find(tag); at != std::string_view::npos; at = data.find(tag, at + 1))
            if (++containers > maxContainers) return false;
    return true;
}

} // namespace

namespace PropertyList {

Node parse(std::string_view data) {
    if (data.empty() || data.size() > UINT32_MAX) return Node{};
    const bool binary = data.substr(0, 8) == "bplist00";
    if (binary ? !binaryIsSafe(data) : !xmlIsSafe(data)) return Node{};
    plist_t root = nullptr;
    plist_from_memory(data.data(), uint32_t(data.size()), &root);
    return Node(root);
}

Node read(const std::string& path, int64_t limit, bool followLinks) {
    // O_NONBLOCK: a FIFO put in place of the file must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return Node{};
    struct stat st {};
    std::string data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= limit) {
        data.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        data.resize(got);
    }
    ::close(fd);
    return parse(data);
}

std::optional<std::string> string(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::nullopt;
    return std::string(value, size_t(length));
}

std::optional<std::string> string(plist_t dict, const char* key) {
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
    return string(plist_dict_get_item(dict, key));
}

std::optional<bool> boolean(plist_t dict, const char* key) {
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

} // namespace PropertyList
