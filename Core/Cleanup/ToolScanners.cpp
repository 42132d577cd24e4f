/*
 * Asks command-line tools what they could free and turns their answers into items whose action is
 * another command, not a path removal. For simulators and Docker alike, one function runs the tool
 * and hands its output to a parser that launches nothing, so parsing can be exercised with plain
 * text. A tool that exits with a failure yields an empty list. Later runCommands executes the
 * chosen items and adds up the sizes recorded during the scan.
 */
#include "Core/Cleanup.h"

#include "Core/Format.h"
#include "Core/Naming.h"
#include "Core/Shell.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace CleanCatalog {
namespace {

using nlohmann::json;

constexpr double listTimeout = 20;
constexpr double measureTimeout = 8;

// `word` is searched for in a lower-cased platform identifier, so it must be lower case itself.
struct Platform {
    std::string_view word;
    std::string_view name;
};
constexpr std::array<Platform, 4> platforms = {{
    {"iphone", "iOS"},
    {"watch", "watchOS"},
    {"appletv", "tvOS"},
    {"xr", "visionOS"},
}};

struct SizeSuffix {
    std::string_view suffix;
    double bytes;
};
// Searched from the top, and the plain "B" must stay last because every other suffix also ends in
// B. Units are decimal: 1 GB is 1,000,000,000 bytes.
constexpr std::array<SizeSuffix, 6> sizeSuffixes = {{
    {"TB", 1e12},
    {"GB", 1e9},
    {"MB", 1e6},
    {"kB", 1e3},
    {"KB", 1e3},
    {"B", 1},
}};

// Real sizes never come near the limit; hostile ones must not wrap around.
int64_t addSaturating(int64_t a, int64_t b) {
    int64_t sum;
    // A sum can overflow only when both operands have the same sign, so the sign of `b` tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// A double that fits a signed 64-bit count, truncated toward zero; anything else gives 0.
int64_t truncated(double value) {
    // The largest int64_t has no exact double and would round up to 2^63, so the upper bound is
    // excluded with >=. The lower bound, -2^63, is exact and allowed.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || value >= limit || value < -limit) return 0;
    return static_cast<int64_t>(value);
}

int64_t jsonSize(const json& value) {
    // The library also reports unsigned values as integers, so they are set apart here and
    // range-checked below before the conversion.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        auto v = value.get<uint64_t>();
        return v > uint64_t(std::numeric_limits<int64_t>::max()) ? 0 : int64_t(v);
    }
    if (value.is_number_float()) return truncated(value.get<double>());
    return 0;
}

// A key that is missing and a value that is not a string are treated alike: both give the
// fallback.
std::string textOr(const json& object, const char* key, std::string fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Besides the format, this guarantees that the text starts with a hexadecimal digit and holds no
// slash, so it can neither climb out of a folder nor be read as an option.
bool isSimulatorIdentifier(std::string_view text) {
    // 8-4-4-4-12 hexadecimal digits.
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(text[i])) return false;
    }
    return true;
}

std::vector<CleanItem> parseUnavailableDevices(std::string_view text, const std::string& xcrun,
                                               const std::string& home) {
    // With exceptions turned off, malformed text gives a discarded value, tested on the next line.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return {};
    auto devices = root.find("devices");
    if (devices == root.end() || !devices->is_object()) return {};
    // The whole shape is checked before any item is built: one list or device of the wrong type
    // rejects the entire answer. In the second pass, a device with an unusable udid is merely
    // skipped.
    for (const auto& [runtime, list] : devices->items()) {
        if (!list.is_array()) return {};
        for (const auto& device : list)
            if (!device.is_object()) return {};
    }
    std::vector<CleanItem> out;
    for (const auto& [runtime, list] : devices->items()) {
        for (const auto& device : list) {
            auto udid = device.find("udid");
            if (udid == device.end() || !udid->is_string()) continue;
            const std::string id = udid->get<std::string>();
            // The identifier becomes a path component and a command argument.
            if (!isSimulatorIdentifier(id)) continue;
            const std::string name = textOr(device, "name", "Simulador") + " (no disponible)";
            // A device whose folder measures 0 is still listed, since it can be deleted through
            // simctl regardless.
            const int64_t size =
                allocatedSize(Path::join(home, "Library/Developer/CoreSimulator/Devices/" + id));
            out.push_back({"sim-" + id, name, id, size, CleanItem::Command{xcrun, {"simctl", "delete", id}},
                           std::nullopt, std::nullopt});
        }
    }
    return out;
}

std::vector<CleanItem> parseRuntimes(std::string_view text, const std::string& xcrun) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return {};
    for (const auto& [key, runtime] : root.items())
        if (!runtime.is_object()) return {};
    std::vector<CleanItem> out;
    for (const auto& [key, runtime] : root.items()) {
        auto deletable = runtime.find("deletable");
        // Only an explicit false excludes a runtime; a missing or non-boolean field does not.
        if (deletable != runtime.end() && deletable->is_boolean() && !deletable->get<bool>()) continue;
        if (!isSimulatorIdentifier(key)) continue;
        const std::string platform = Naming::lowercased(textOr(runtime, "platformIdentifier", ""));
        std::string platformName = "Runtime";
        // The first match wins. An identifier containing "iphonesimulator" contains "iphone" and
        // becomes iOS; with no match the name stays "Runtime".
        for (const auto& p : platforms)
            if (platform.find(p.word) != std::string::npos) {
                platformName = p.name;
                break;
            }
        const std::string name = platformName + " " + textOr(runtime, "version", "") + " (simulador)";
        auto sizeBytes = runtime.find("sizeBytes");
        const int64_t size = sizeBytes == runtime.end() ? 0 : jsonSize(*sizeBytes);
        out.push_back({"rt-" + key, name, textOr(runtime, "build", ""), size,
                       CleanItem::Command{xcrun, {"simctl", "runtime", "delete", key}}, std::nullopt,
                       std::nullopt});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const CleanItem& a, const CleanItem& b) { return a.size > b.size; });
    return out;
}

// "1.5GB" matches the GB row, leaves "1.5" and gives 1,500,000,000. An unknown suffix or a
// malformed number gives 0.
int64_t parseDockerSize(std::string_view text) {
    for (const auto& s : sizeSuffixes) {
        if (text.size() < s.suffix.size() || text.substr(text.size() - s.suffix.size()) != s.suffix) continue;
        std::string_view number = text.substr(0, text.size() - s.suffix.size());
        // from_chars does not accept a leading plus, so one is removed, but not when another sign
        // follows: "+-5B" stays malformed and gives 0.
        if (number.size() > 1 && number[0] == '+' && number[1] != '-' && number[1] != '+')
            number.remove_prefix(1);
        double value = 0;
        auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The number must use up all the text before the suffix, so "1.5 GB", with its space,
        // gives 0.
        if (number.empty() || error != std::errc() || end != number.data() + number.size()) return 0;
        return truncated(value * s.bytes);
    }
    return 0;
}

// Each useful line is a type and an amount separated by a tab; other lines are ignored. The amount
// can carry a percentage, as in "1.2GB (50%)", so only the part before the first space is parsed.
int64_t parseDockerReclaimable(std::string_view output) {
    int64_t total = 0;
    for (auto line : Text::split(output, '\n')) {
        auto fields = Text::split(line, '\t');
        if (fields.size() != 2) continue;
        auto pieces = Text::split(fields[1], ' ');
        total = addSaturating(total, parseDockerSize(pieces.empty() ? std::string_view() : pieces[0]));
    }
    return total;
}

std::vector<CleanItem> unavailableSimulators(const std::string& xcrun, const std::string& home) {
    auto r = Shell::run(xcrun, {"simctl", "list", "devices", "unavailable", "-j"}, listTimeout);
    if (r.status != 0) return {};
    return parseUnavailableDevices(r.output, xcrun, home);
}

std::vector<CleanItem> simulatorRuntimes(const std::string& xcrun) {
    auto r = Shell::run(xcrun, {"simctl", "runtime", "list", "-j"}, listTimeout);
    if (r.status != 0) return {};
    return parseRuntimes(r.output, xcrun);
}

// Everything Docker can reclaim becomes one item, and a total of zero gives none. The command adds
// -f, absent from the text shown, because Docker would otherwise wait for a confirmation.
std::vector<CleanItem> dockerItems(const std::optional<std::string>& docker) {
    if (!docker) return {};
    auto r = Shell::run(*docker, {"system", "df", "--format", "{{.Type}}\t{{.Reclaimable}}"}, measureTimeout);
    if (r.status != 0) return {};
    const int64_t total = parseDockerReclaimable(r.output);
    if (total <= 0) return {};
    return {{"docker-prune", "Datos recuperables de Docker", "docker system prune -a", total,
             CleanItem::Command{*docker, {"system", "prune", "-a", "-f"}}, std::nullopt, std::nullopt}};
}

// Runs the commands one after another and carries on after a failure, which is recorded by item
// name. Items without a command are passed over and appear in neither result. The freed total is
// the scan's estimate, not a new measurement.
CommandOutcome runCommands(const std::vector<CleanItem>& items, double timeout) {
    CommandOutcome outcome;
    for (const auto& item : items) {
        const auto* command = item.command();
        if (!command) continue;
        if (Shell::run(command->executable, command->arguments, timeout).status == 0)
            outcome.freed = addSaturating(outcome.freed, item.size);
        else
            outcome.failed.push_back(item.name);
    }
    return outcome;
}

} // namespace CleanCatalog
