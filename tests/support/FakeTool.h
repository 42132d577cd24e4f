#pragma once
// A stand-in command-line tool: a /bin/sh script that records its arguments, one per line and one record
// per call, runs an optional piece of shell text, prints fixture text and exits with a chosen status.
#include <string>
#include <string_view>
#include <vector>

class FakeTool {
  public:
    // Writes the executable script `folder`/`name`. `body` runs after recording and before the output is
    // printed (it may end the script itself, e.g. "\"$@\"; exit $?" runs the arguments as a command).
    FakeTool(const std::string& folder, std::string_view name, std::string_view output = {}, int status = 0,
             std::string_view body = {});

    [[nodiscard]] const std::string& path() const { return path_; }
    // The arguments of every call so far, in call order.
    [[nodiscard]] std::vector<std::vector<std::string>> calls() const;
    // The same once at least `count` calls were recorded, or after a few seconds (a tool started detached).
    [[nodiscard]] std::vector<std::vector<std::string>> waitForCalls(size_t count) const;
    // Folder holding the records; a test that runs the tool as another user must let it write there.
    [[nodiscard]] const std::string& recordFolder() const { return records_; }

  private:
    std::string path_;
    std::string records_;
};
