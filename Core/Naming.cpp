/*
 * Turns the folder names and bundle identifiers that applications leave behind into a display
 * name, with a subtitle and the owning bundle where one is found. A name of more than two dotted
 * pieces and no space goes through the reverse-DNS rules, other names through the plain ones; in
 * both the first rule that matches wins, so the order of the rules is part of the result. The
 * rules compare lower-cased text with a list of installed applications, which is built once and
 * then shared. Case mapping and character splitting convert UTF-8 to UTF-16 for ICU and back.
 * Characters are passed around as views, so the UTF-16 string they came from must outlive them.
 */
#include "Core/Naming.h"

#include "Core/Apps.h"
#include "Core/Format.h"
#include "Core/Listing.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>

namespace Naming {
namespace {

// ---- Tables ----

const std::map<std::string, std::string>& known() {
    // Allocated once and never freed, so references to it stay valid even while other statics are
    // destroyed at exit. Keys must match the folder name exactly, case included: "Homebrew" is
    // found, "homebrew" is not.
    static const std::map<std::string, std::string>& table = *new std::map<std::string, std::string>{
        {"CloudKit", "iCloud"},
        {"GeoServices", "Mapas"},
        {"com.apple.Safari", "Safari"},
        {"com.apple.dt.Xcode", "Xcode"},
        {"SiriTTS", "Voces de Siri"},
        {"com.apple.amsengagementd", "App Store"},
        {"com.apple.iTunes", "Música"},
        {"com.apple.Music", "Música"},
        {"Homebrew", "Homebrew"},
        {"pip", "Python (pip)"},
        {"ms-playwright", "Playwright"},
        {"node-gyp", "Node.js"},
        {"typescript", "TypeScript"},
        {"JetBrains", "JetBrains"},
        {"deno", "Deno"},
        {"dotslash", "DotSlash"},
    };
    return table;
}

constexpr const char* macOSComponent = "Componente de macOS";

// ---- Unicode through ICU (UTF-8 in and out; invalid bytes become U+FFFD) ----

std::u16string toUtf16(std::string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first call has no buffer and only measures, so the overflow status is the expected
    // answer and not an error.
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), int32_t(text.size()), 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    std::u16string out(size_t(length), u'\0');
    // ICU functions return at once when handed a failed status, so the overflow left by the
    // measuring call has to be cleared before the real conversion.
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), length, nullptr, text.data(), int32_t(text.size()), 0xFFFD, nullptr,
                         &status);
    return U_FAILURE(status) ? std::u16string{} : out;
}

// Measures first and converts second, like toUtf16. There is no substitution here: an unpaired
// surrogate makes ICU fail and the result is empty. Text that came through toUtf16 holds none.
std::string toUtf8(std::u16string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), int32_t(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    std::string out(size_t(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, text.data(), int32_t(text.size()), &status);
    return U_FAILURE(status) ? std::string{} : out;
}

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Runs either ICU case function in two passes, because the mapped text can be longer than the
// input: upper-casing "ß" gives "SS". The empty locale selects the root rules, so a Turkish user
// locale does not change how "i" is mapped. On failure the text comes back unmapped.
std::u16string mapCase(std::u16string_view text, CaseMap map) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = map(nullptr, 0, text.data(), int32_t(text.size()), "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::u16string(text);
    std::u16string out(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    map(out.data(), length, text.data(), int32_t(text.size()), "", &status);
    return U_FAILURE(status) ? std::u16string(text) : out;
}

std::u16string lower16(std::u16string_view t) {
    return mapCase(t, u_strToLower);
}
std::u16string upper16(std::u16string_view t) {
    return mapCase(t, u_strToUpper);
}

// User-perceived characters (extended grapheme clusters).
std::vector<std::u16string_view> characters(std::u16string_view text) {
    // Each view points into `text` and is valid only as long as that string.
    std::vector<std::u16string_view> out;
    if (text.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(
        ubrk_open(UBRK_CHARACTER, "", text.data(), int32_t(text.size()), &status), &ubrk_close);
    if (U_FAILURE(status) || !it) {
        for (size_t i = 0; i < text.size();) { // code points, should the iterator be unavailable
            size_t start = i;
            UChar32 c;
            U16_NEXT(text.data(), i, text.size(), c);
            (void)c;
            out.push_back(text.substr(start, i - start));
        }
        return out;
    }
    int32_t start = ubrk_first(it.get());
    // The iterator yields boundaries, not characters, so each pair of neighbours is one slice:
    // boundaries 0, 1, 3 give the slices [0,1) and [1,3).
    for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; start = end, end = ubrk_next(it.get()))
        out.push_back(text.substr(size_t(start), size_t(end - start)));
    return out;
}

UChar32 firstScalar(std::u16string_view ch) {
    // Zero stands for "no character"; it is neither a letter, a cased letter nor white space, so
    // the tests below are all false for it.
    if (ch.empty()) return 0;
    UChar32 c;
    size_t i = 0;
    U16_NEXT(ch.data(), i, ch.size(), c);
    return c;
}

// A character is judged by its base scalar; marks that follow it belong to it.
bool isUpper(std::u16string_view ch) {
    return u_isUUppercase(firstScalar(ch));
}
bool isLower(std::u16string_view ch) {
    return u_isULowercase(firstScalar(ch));
}
bool isLetter(std::u16string_view ch) {
    return u_isalpha(firstScalar(ch));
}
bool isWhitespace(std::u16string_view ch) {
    return u_isUWhiteSpace(firstScalar(ch));
}

// ---- Small text helpers ----

std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The bound is inclusive so that a last piece without a dot after it is handled like the
    // others. Empty pieces are dropped: "a..b." gives "a" and "b".
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) dot = text.size();
        if (dot > start) out.emplace_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, size_t from, std::string_view separator) {
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += separator;
        out += parts[i];
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The application registry, answered from the installed list (identifiers compared in lower case).
const InstalledBundle* registered(const std::string& identifier,
                                  const std::vector<InstalledBundle>& installed) {
    // Only the argument is lower-cased, as the list already holds lower-case identifiers. The
    // first match wins, and the pointer returned refers into `installed`.
    const std::string id = lowercased(identifier);
    for (const auto& app : installed)
        if (app.id == id) return &app;
    return nullptr;
}

// The vendor is the second piece of an identifier, so "acme" finds "com.acme.tool". `vendor` must
// already be lower case. With several applications of one vendor, the first in the list is taken.
const InstalledBundle* byVendor(const std::string& vendor, const std::vector<InstalledBundle>& installed) {
    for (const auto& app : installed) {
        auto p = pieces(app.id);
        if (p.size() >= 2 && p[1] == vendor) return &app;
    }
    return nullptr;
}

// Needs at least three pieces in `p`, which resolve checks; the indexing of p[0] and p[1] and the
// non-empty subtitle of rule 5 rely on it.
Resolved reverseDNS(const std::string& folder, const std::string& lower, const std::vector<std::string>& p,
                    const std::vector<InstalledBundle>& installed) {
    // 1. The owning application, asking for the whole name, then ever shorter prefixes.
    for (std::string c = folder; pieces(c).size() >= 2;) {
        // With "com.acme.tool" installed, "com.acme.Tool.helper" fails as a whole, then matches
        // once ".helper" is cut off, and "helper" becomes the subtitle. The loop ends when fewer
        // than two pieces remain, so a bare "com" is never looked up.
        if (const auto* app = registered(c, installed)) {
            std::optional<std::string> subtitle;
            if (c != folder) subtitle = folder.substr(std::min(folder.size(), c.size() + 1));
            return {applicationName(app->url), subtitle, app->url};
        }
        size_t dot = c.rfind('.');
        c = dot == std::string::npos ? std::string() : c.substr(0, dot);
    }
    // 2. Known name.
    if (auto it = known().find(folder); it != known().end())
        return {it->second, macOSComponent, std::nullopt};
    // 3. System component.
    if (startsWith(lower, "com.apple.")) return {prettify(p.back()), macOSComponent, std::nullopt};
    // 4. Homebrew service.
    if (p[0] == "homebrew") return {joined(p, 2, "."), "Servicio de Homebrew", std::nullopt};
    // 5. The vendor's installed application.
    if (const auto* app = byVendor(lowercased(p[1]), installed))
        return {applicationName(app->url), joined(p, 2, " "), app->url};
    // 6. The vendor's name.
    std::vector<std::string> pretty;
    // The first piece is left out and the second is the vendor: "org.acme.fooBar" becomes "Acme
    // Foo Bar".
    for (size_t i = 2; i < p.size(); ++i)
        pretty.push_back(prettify(p[i]));
    std::string rest = joined(pretty, 0, " ");
    std::string name = capitalized(p[1]);
    if (!rest.empty()) name += " " + rest;
    return {name, std::nullopt, std::nullopt};
}

Resolved plainName(const std::string& folder, const std::string& lower,
                   const std::vector<InstalledBundle>& installed) {
    // 1. Known name, without subtitle.
    if (auto it = known().find(folder); it != known().end()) return {it->second, std::nullopt, std::nullopt};
    // 2. Vendor key.
    std::string key = Text::removingAll(Text::removingAll(lower, "software"), " ");
    // "Acme Software" is reduced to "acme" and can then match the vendor of "com.acme.tool". Keys
    // under three characters are not tried, since so short a name would too easily hit an
    // unrelated vendor.
    if (characterCount(key) >= 3)
        if (const auto* app = byVendor(key, installed))
            return {applicationName(app->url), std::nullopt, app->url};
    // 3. Application of that name.
    for (const auto& app : installed)
        if (lowercased(Path::deletingExtension(Path::lastComponent(app.url))) == lower)
            return {applicationName(app.url), std::nullopt, app.url};
    // 4. Unchanged.
    return {folder, std::nullopt, std::nullopt};
}

} // namespace

// ---- Public ----

Resolved resolve(const std::string& folder) {
    return resolve(folder, installed());
}

Resolved resolve(const std::string& folder, const std::vector<InstalledBundle>& installed) {
    const std::string lower = lowercased(folder);
    const auto p = pieces(folder);
    // "com.acme.tool" has three pieces and takes this path; "acme.tool" has two and is treated as
    // a plain name, as is any name with a space.
    if (p.size() > 2 && folder.find(' ') == std::string::npos) return reverseDNS(folder, lower, p, installed);
    return plainName(folder, lower, installed);
}

std::string derivedDataName(const std::string& name) {
    size_t dash = name.rfind('-');
    if (dash == std::string::npos) return name;
    // Must stay a named variable, because `chars` holds views into it.
    const std::u16string suffix = toUtf16(std::string_view(name).substr(dash + 1));
    const auto chars = characters(suffix);
    // "Demo-" followed by 20 letters gives "Demo", while "my-app" stays whole because "app" has
    // only three. A digit anywhere in the suffix also keeps the name whole.
    if (chars.size() >= 20 && std::all_of(chars.begin(), chars.end(), isLetter)) return name.substr(0, dash);
    return name;
}

const std::vector<InstalledBundle>& installed() {
    // Built on the first call and kept for the life of the process, so applications added later do
    // not appear. "/Applications" comes first and therefore wins when both folders hold the same
    // identifier.
    static const std::vector<InstalledBundle>& list =
        *new std::vector<InstalledBundle>(listInstalled({"/Applications", Home::path("Applications")}));
    return list;
}

std::vector<InstalledBundle> listInstalled(const std::vector<std::string>& roots) {
    std::vector<InstalledBundle> out;
    for (const auto& root : roots) {
        auto names = Listing::names(root);
        // A root that cannot be listed, such as a missing ~/Applications, adds nothing and does
        // not stop the others.
        if (!names) continue;
        for (const auto& n : *names) {
            // The length test must come first: for a shorter name the unsigned subtraction would
            // wrap around and compare would throw.
            if (n.size() < 4 || n.compare(n.size() - 4, 4, ".app") != 0) continue;
            std::string url = Path::join(root, n);
            if (auto id = AppCatalog::bundleIdentifier(url)) out.push_back({lowercased(*id), url});
        }
    }
    return out;
}

std::string prettify(std::string_view text) {
    const std::u16string wide = toUtf16(text);
    const auto chars = characters(wide);
    if (chars.empty()) return {};
    std::u16string out = upper16(chars[0]);
    std::u16string_view last = chars[0];
    for (size_t i = 1; i < chars.size(); ++i) {
        if (isUpper(chars[i]) && isLower(last)) out += u' ';
        out += chars[i];
        // Keeps the original character, not its upper-cased form. In "iCloud" the "C" follows a
        // lower-case "i" and so gets its space; "URLCache" gets none, because its "C" follows an
        // "L".
        last = chars[i];
    }
    return toUtf8(out);
}

size_t characterCount(std::string_view text) {
    return characters(toUtf16(text)).size();
}

std::string lowercased(std::string_view text) {
    return toUtf8(lower16(toUtf16(text)));
}
std::string uppercased(std::string_view text) {
    return toUtf8(upper16(toUtf16(text)));
}

std::string capitalized(std::string_view text) {
    const std::u16string wide = toUtf16(text);
    std::u16string out;
    bool wordStart = true;
    for (auto ch : characters(wide)) {
        // Only white space starts a new word, so "foo-bar" becomes "Foo-bar".
        if (isWhitespace(ch)) {
            out += ch;
            wordStart = true;
        } else {
            out += wordStart ? upper16(ch) : lower16(ch);
            wordStart = false;
        }
    }
    return toUtf8(out);
}

std::string applicationName(const std::string& url) {
    return Text::removingAll(Path::lastComponent(url), ".app");
}

std::vector<size_t> nameOrder(const std::vector<std::string>& names) {
    // Sorts positions instead of strings, so callers can reorder their own items: {"b", "A"} gives
    // {1, 0}.
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t(0));
    UErrorCode status = U_ZERO_ERROR;
    // Without a locale ICU picks the POSIX one, whose collation orders by code point; the root collation
    // is the neutral order instead.
    std::string locale = uloc_getDefault();
    if (locale.rfind("en_US_POSIX", 0) == 0) locale.clear();
    std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open(locale.c_str(), &status),
                                                               &ucol_close);
    // Without a collator the order falls back to comparing the lower-cased UTF-8 bytes, which
    // still ignores case but places accented letters after "z".
    if (U_FAILURE(status) || !collator) {
        std::vector<std::string> lower;
        lower.reserve(names.size());
        for (const auto& n : names)
            lower.push_back(lowercased(n));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lower[a] < lower[b]; });
        return order;
    }
    ucol_setStrength(collator.get(), UCOL_SECONDARY); // letters and accents count, case does not
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        UErrorCode error = U_ZERO_ERROR;
        return ucol_strcollUTF8(collator.get(), names[a].data(), int32_t(names[a].size()), names[b].data(),
                                int32_t(names[b].size()), &error) == UCOL_LESS;
    });
    return order;
}

} // namespace Naming
