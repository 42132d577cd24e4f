/*
 * Turns the text printed by `sfltool dumpbtm` into one user's application entries, sorted by name.
 * `load` runs the tool and passes its output to `parse`, which feeds a `Reader` one line at a
 * time. The reader gathers "key: value" pairs until a boundary line, then either stores them as a
 * record or drops them. `reset` is independent of this path: it clears the list directly and turns
 * to `Admin` only when that fails.
 */
#include "Core/Background/BackgroundItems.h"

#include "Core/Format.h"
#include "Core/Naming.h"
#include "Core/Shell.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string_view trimmed(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

using Fields = std::map<std::string, std::string>;

std::optional<std::string> field(const Fields& fields, const char* key) {
    const auto at = fields.find(key);
    if (at == fields.end()) return std::nullopt;
    return at->second;
}

// "(null)" stands for a missing value.
std::optional<std::string> presentField(const Fields& fields, const char* key) {
    // An absent value compares unequal to "(null)", so it passes through and is returned as
    // absent.
    auto value = field(fields, key);
    if (value == "(null)") return std::nullopt;
    return value;
}

// `fields` carries the entry in progress from one line to the next. `home` is only a reference, so
// the string must outlive the reader.
struct Reader {
    unsigned uid;
    const std::string& home;
    bool inSection = false;
    Fields fields;
    std::map<std::string, BackgroundApp> records;

    // Finishes the entry in progress: kept only inside our section and with the fields an entry needs.
    void flush() {
        // The fields are cleared outside our section too; otherwise another user's values would
        // leak into the next entry.
        if (inSection && !fields.empty()) store();
        fields.clear();
    }

    void store() {
        const auto uuid = field(fields, "UUID");
        // The first entry with a given UUID wins; later ones are dropped.
        if (!uuid || records.count(*uuid)) return;
        const auto type = field(fields, "Type");
        if (!type || !startsWith(*type, "app ")) return;
        const auto url = field(fields, "URL");
        if (!url || !startsWith(*url, "/")) return;
        BackgroundApp app;
        app.id = *uuid;
        app.name = presentField(fields, "Name").value_or(Path::deletingExtension(Path::lastComponent(*url)));
        app.developer = presentField(fields, "Developer Name");
        app.url = BackgroundItems::homeFix(*url, uid, home);
        app.bundleID = field(fields, "Bundle Identifier");
        const std::string disposition = field(fields, "Disposition").value_or("");
        // The character before the word matters: "[enabled, disallowed]" contains neither "
        // allowed" nor "[allowed", so it does not count as allowed.
        app.isAllowed = disposition.find(" allowed") != std::string::npos ||
                        disposition.find("[allowed") != std::string::npos;
        if (const auto lastUse = field(fields, "Last Use"))
            app.lastUse = BackgroundItems::parseDate(*lastUse);
        records.emplace(*uuid, std::move(app));
    }

    void line(std::string_view raw) {
        const std::string_view text = trimmed(raw);
        if (startsWith(text, "Records for UID")) {
            // This must come before `inSection` changes, because the entry in progress belongs to
            // the section that is ending.
            flush();
            // The trailing space keeps user 501 from opening the section of user 5011.
            inSection = startsWith(text, "Records for UID " + std::to_string(uid) + " ");
        } else if (startsWith(text, "#") && endsWith(text, ":")) {
            flush();
        } else if (const size_t colon = text.find(": "); colon != std::string_view::npos) {
            // The split is at the first ": ", so "URL: /Applications/A: B.app" keeps its whole
            // path. A repeated key keeps its last value.
            fields[std::string(text.substr(0, colon))] = std::string(text.substr(colon + 2));
        }
    }
};

std::u16string utf16(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first call only measures. With no buffer, an overflow status is the expected answer, and
    // it must be reset before the second call because ICU does nothing when handed a failure
    // status.
    u_strFromUTF8(nullptr, 0, &length, text.data(), int32_t(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    std::u16string out(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), int32_t(text.size()), &status);
    return U_SUCCESS(status) ? out : std::u16string{};
}

} // namespace

bool BackgroundApp::isOrphan() const {
    // `stat` follows links, so a link whose target is gone counts as an orphan.
    struct stat st {};
    return ::stat(url.c_str(), &st) != 0;
}

namespace BackgroundItems {

std::vector<BackgroundApp> parse(std::string_view output, unsigned uid, const std::string& home) {
    Reader reader{uid, home};
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        reader.line(output.substr(start, end - start));
        start = end + 1;
    }
    // No boundary line follows the last entry, so without this call it would be lost.
    reader.flush();
    std::vector<BackgroundApp> out;
    out.reserve(reader.records.size());
    for (auto& [uuid, app] : reader.records)
        out.push_back(std::move(app));
    Naming::sortByName(out, [](const BackgroundApp& app) -> const std::string& { return app.name; });
    return out;
}

std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    const std::u16string pattern = u"yyyy-MM-dd HH:mm:ssXXXXX";
    const std::u16string value = utf16(text);
    if (value.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", nullptr, 0, pattern.data(),
                  int32_t(pattern.size()), &status),
        &udat_close);
    if (U_FAILURE(status) || !format) return std::nullopt;
    // Strict parsing refuses a month 13 instead of rolling it into the next year.
    udat_setLenient(format.get(), false);
    int32_t position = 0;
    const UDate millis = udat_parse(format.get(), value.data(), int32_t(value.size()), &position, &status);
    // ICU stops quietly at text it does not need, so the end position is checked as well.
    // "2024-05-01 10:00:00+02:00" is read whole and gives 08:00 UTC.
    if (U_FAILURE(status) || position != int32_t(value.size())) return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double, std::milli>(millis)));
}

std::string homeFix(std::string_view path, unsigned uid, const std::string& home) {
    const std::string prefix = "/Users/" + std::to_string(uid) + "/";
    // With uid 501 and home "/Users/me", "/Users/501/Apps/X.app" becomes "/Users/me/Apps/X.app".
    // The closing slash keeps "/Users/5011/" from matching.
    if (!startsWith(path, prefix)) return std::string(path);
    return home + "/" + std::string(path.substr(prefix.size()));
}

std::vector<BackgroundApp> load(const std::string& tool) {
    return parse(Shell::run(tool, {"dumpbtm"}, 15).output, ::getuid(), Home::url());
}

bool reset(const std::string& tool, const std::string& elevator) {
    if (Shell::run(tool, {"resetbtm"}, 30).status == 0) return true;
    // The elevated command names the system's tool by its full path, whatever `tool` was.
    return Admin::run("/usr/bin/sfltool resetbtm", elevator);
}

} // namespace BackgroundItems
