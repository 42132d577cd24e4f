/*
 * Generates a shell script that logs its own calls, and reads that log back. The script and
 * calls() share a hidden folder beside the tool: "count" holds the number of calls, "call-1",
 * "call-2" and so on hold the arguments, and "output" holds the text to print.
 */
#include "support/FakeTool.h"

#include "support/TempTree.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Single-quoted for sh.
std::string shellQuoted(std::string_view text) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void writeFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

FakeTool::FakeTool(const std::string& folder, std::string_view name, std::string_view output, int status,
                   std::string_view body) {
    std::filesystem::create_directories(folder);
    path_ = folder + "/" + std::string(name);
    records_ = folder + "/." + std::string(name) + ".calls";
    std::filesystem::create_directories(records_);
    // Kept in a file and printed with cat, so the output needs no quoting and its bytes arrive
    // unchanged.
    const std::string outputFile = records_ + "/output";
    writeFile(outputFile, output);

    std::string script = "#!/bin/sh\n";
    script += "records=" + shellQuoted(records_) + "\n";
    // On the first call "count" does not exist, so the fallback 0 makes n 1.
    script += "n=$(( $(cat \"$records/count\" 2>/dev/null || echo 0) + 1 ))\n";
    script += "echo \"$n\" > \"$records/count\"\n";
    script += "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$records/call-$n\"\n";
    script += std::string(body) + "\n";
    script += "cat " + shellQuoted(outputFile) + "\n";
    script += "exit " + std::to_string(status) + "\n";
    writeFile(path_, script);
    ::chmod(path_.c_str(), 0755);
}

std::vector<std::vector<std::string>> FakeTool::calls() const {
    std::vector<std::vector<std::string>> out;
    const std::string countText = TempTree::read(records_ + "/count");
    const int count = countText.empty() ? 0 : std::stoi(countText);
    for (int n = 1; n <= count; ++n) {
        std::istringstream lines(TempTree::read(records_ + "/call-" + std::to_string(n)));
        std::vector<std::string> args;
        // An empty argument comes back as an empty string, and a call without arguments as an
        // empty list. An argument containing a newline comes back as several.
        for (std::string line; std::getline(lines, line);)
            args.push_back(line);
        out.push_back(std::move(args));
    }
    return out;
}

std::vector<std::vector<std::string>> FakeTool::waitForCalls(size_t count) const {
    // At most 500 waits of 10 ms, about five seconds; then whatever was recorded is returned, even
    // if fewer.
    for (int i = 0; i < 500 && calls().size() < count; ++i)
        ::usleep(10000);
    return calls();
}
