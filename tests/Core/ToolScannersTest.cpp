/*
 * Tests how the output of xcrun and docker becomes items to clean, and how the commands of those
 * items are run. The parsers are first fed text directly, including malformed text, which must
 * give zero or an empty list instead of an error. Fake tools then replay the same text, so the
 * tests can also check the exact arguments and what happens when a tool fails or is absent. The
 * last test runs the finished items and checks order, totals and failures.
 */
#include "Core/Cleanup.h"
#include "Core/Shell.h"

#include "support/FakeHome.h"
#include "support/FakeTool.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using namespace CleanCatalog;
using Args = std::vector<std::string>;

namespace {

const std::string udidA = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";
const std::string udidB = "FFFFFFFF-0000-1111-2222-333333333333";
const std::string runtimeA = "11111111-2222-3333-4444-555555555555";
const std::string runtimeB = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
const std::string runtimeC = "99999999-8888-7777-6666-555555555555";

// Two entries are usable, one of them without a name. The others lack an identifier or carry text
// that would mean something else as an argument or a path: "all" is a word for every device, "-x"
// looks like an option and "../../../etc" leaves the devices folder.
const std::string devicesJson = R"({"devices": {
  "com.apple.CoreSimulator.SimRuntime.iOS-15-0": [
    {"udid": ")" + udidA + R"(", "name": "iPhone 12"},
    {"name": "no identifier"},
    {"udid": "all", "name": "hostile"},
    {"udid": "-x", "name": "hostile"},
    {"udid": "../../../etc", "name": "hostile"}
  ],
  "com.apple.CoreSimulator.SimRuntime.watchOS-8-0": [
    {"udid": ")" + udidB + R"("}
  ]
}})";

// Covers the optional fields: A is complete and has a fractional size, B lacks version, build and
// the deletable mark, C is marked as not deletable, and the key "all" is not an identifier.
std::string runtimesJson() {
    return R"({
  ")" + runtimeA +
           R"(": {"deletable": true, "platformIdentifier": "com.apple.platform.iphonesimulator",
                        "version": "17.2", "build": "21C62", "sizeBytes": 7000000000.9},
  ")" + runtimeB +
           R"(": {"platformIdentifier": "com.apple.platform.watchxrsimulator", "sizeBytes": 9000000000},
  ")" + runtimeC +
           R"(": {"deletable": false, "platformIdentifier": "com.apple.platform.appletvsimulator"},
  "all": {"platformIdentifier": "com.apple.platform.iphonesimulator", "sizeBytes": 1}
})";
}

// Reduces items to their identifiers, in order, for tests where the parsing itself has been
// checked elsewhere.
std::vector<std::string> ids(const std::vector<CleanItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.id);
    return out;
}

} // namespace

// Units are decimal, so 1.5GB is 1,500,000,000 bytes, and fractions of a byte are cut: 3.7B gives
// 3. The kilo unit is accepted as kB and KB, but "mb" is not a unit. Exponents and a plus sign are
// read as numbers, whereas leading spaces, trailing text, infinity and values too large give 0.
TEST(ToolScanners, DockerSizeText) {
    const std::pair<const char*, int64_t> cases[] = {
        {"1.5GB", 1'500'000'000},
        {"512kB", 512'000},
        {"1.5kB", 1'500},
        {"1.5KB", 1'500},
        {"0B", 0},
        {"3.7B", 3},
        {"2TB", 2'000'000'000'000},
        {"1e3MB", 1'000'000'000},
        {"+2MB", 2'000'000},
        {"15", 0},
        {"GB", 0},
        {"", 0},
        {"1.2GB (40%)", 0},
        {"1.5mb", 0},
        {" 1MB", 0},
        {"abcMB", 0},
        {"infGB", 0},
        {"nanGB", 0},
        {"1e300TB", 0},
        {"9.3e6TB", 0}, // beyond a signed 64-bit count
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(parseDockerSize(text), bytes) << text;
}

// Each line has a type and a size separated by a tab, and a percentage after the size is dropped
// here, although parseDockerSize refuses it. The first row adds 1,200,000,000 + 300,000,000 +
// 1,500, with the empty container line adding 0.
TEST(ToolScanners, DockerReclaimableLines) {
    const std::pair<const char*, int64_t> cases[] = {
        {"Images\t1.2GB (40%)\nContainers\t0B (0%)\nLocal Volumes\t300MB\nBuild Cache\t1.5kB\n",
         1'500'001'500},
        {"Images\t\t1GB\n\n\nContainers\t2GB\n", 3'000'000'000}, // empty fields and lines dropped
        {"Images\t1GB\textra\nNoTab 5GB\nOnly\t\n", 0},          // lines of other shapes ignored
        {"Images\t  \n", 0},
        {"", 0},
        {"A\t9e18B\nB\t9e18B\n", INT64_MAX}, // hostile sums saturate
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(parseDockerReclaimable(text), bytes) << text;
}

// The shape is five groups of 8, 4, 4, 4 and 12 hexadecimal digits in either case, joined by
// hyphens. The last three refused texts miss it narrowly: a letter G, spaces for hyphens, and one
// digit too many.
TEST(ToolScanners, SimulatorIdentifierShape) {
    for (const auto& good : {udidA, udidB, std::string("abcdef01-2345-6789-abcd-ef0123456789")})
        EXPECT_TRUE(isSimulatorIdentifier(good)) << good;
    for (const char* bad : {"", "all", "-x", "booted", "../0A1B2C3D-4E5F-6789-ABCD-EF01234567",
                            "0A1B2C3D-4E5F-6789-ABCD-EF012345678G", "0A1B2C3D 4E5F 6789 ABCD EF0123456789",
                            "0A1B2C3D-4E5F-6789-ABCD-EF01234567890"})
        EXPECT_FALSE(isSimulatorIdentifier(bad)) << bad;
}

TEST(ToolScanners, UnavailableDevicesParse) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    // The size comes from the disk and not from the JSON. Only the first device has a folder, so
    // the second is listed with 0 bytes.
    home.file("Library/Developer/CoreSimulator/Devices/" + udidA + "/data.img", 8192);
    const auto items = parseUnavailableDevices(devicesJson, "/x/xcrun", home.root());
    const std::vector<CleanItem> expected = {
        {"sim-" + udidA, "iPhone 12 (no disponible)", udidA, 8192,
         CleanItem::Command{"/x/xcrun", {"simctl", "delete", udidA}}, std::nullopt, std::nullopt},
        {"sim-" + udidB, "Simulador (no disponible)", udidB, 0,
         CleanItem::Command{"/x/xcrun", {"simctl", "delete", udidB}}, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(items, expected);

    // Wrong types at each level of the JSON, and a byte that is not valid UTF-8, give an empty
    // list without an exception reaching the caller.
    for (const char* bad : {"", "not json", "[]", R"({"devices": []})", R"({"devices": {"r": {}}})",
                            R"({"devices": {"r": [1]}})", R"({"devices": {}})", R"({"other": {}})",
                            "{\"devices\": {\"r\": [{\"udid\": \"\xff\"}]}}"})
        EXPECT_TRUE(parseUnavailableDevices(bad, "/x/xcrun", home.root()).empty()) << bad;
}

TEST(ToolScanners, RuntimesParse) {
    // The result is ordered by size, so B with 9,000,000,000 comes before A, although A is first
    // in the text. A missing deletable mark counts as deletable, while C with an explicit false is
    // left out. B has no version, which leaves two spaces in its name.
    const auto items = parseRuntimes(runtimesJson(), "/x/xcrun");
    const std::vector<CleanItem> expected = {
        {"rt-" + runtimeB, "watchOS  (simulador)", "", 9'000'000'000,
         CleanItem::Command{"/x/xcrun", {"simctl", "runtime", "delete", runtimeB}}, std::nullopt,
         std::nullopt},
        {"rt-" + runtimeA, "iOS 17.2 (simulador)", "21C62", 7'000'000'000,
         CleanItem::Command{"/x/xcrun", {"simctl", "runtime", "delete", runtimeA}}, std::nullopt,
         std::nullopt},
    };
    EXPECT_EQ(items, expected);

    // The match ignores case, as XRSimulator shows. The watch identifier used above also contains
    // "xr" and must still be named watchOS, so the order in which the names are tried matters.
    const std::pair<std::string, std::string> platforms[] = {
        {"com.apple.platform.appletvsimulator", "tvOS"},
        {"com.apple.platform.XRSimulator", "visionOS"},
        {"", "Runtime"},
    };
    for (const auto& [identifier, name] : platforms) {
        auto one = parseRuntimes("{\"" + runtimeA + "\": {\"platformIdentifier\": \"" + identifier +
                                     "\", \"version\": \"1\"}}",
                                 "/x/xcrun");
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].name, name + " 1 (simulador)");
    }

    // A size that is text, null or beyond a signed 64-bit count becomes 0, and the runtime stays
    // in the list. A fraction is cut, so 1.9 gives 1.
    const std::pair<const char*, int64_t> sizes[] = {
        {"1.9", 1}, {"\"big\"", 0}, {"1e300", 0}, {"18446744073709551615", 0}, {"null", 0}, {"42", 42},
    };
    for (const auto& [json, bytes] : sizes) {
        auto one = parseRuntimes("{\"" + runtimeA + "\": {\"sizeBytes\": " + json + "}}", "/x/xcrun");
        ASSERT_EQ(one.size(), 1u) << json;
        EXPECT_EQ(one[0].size, bytes) << json;
    }

    for (const char* bad : {"", "[1]", R"({"a": 1})", "{\"x\": {}, \"y\": []}"})
        EXPECT_TRUE(parseRuntimes(bad, "/x/xcrun").empty()) << bad;
}

TEST(ToolScanners, SimulatorToolsRunThroughTheirCommands) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    // The fakes share the name xcrun, so each needs a folder of its own.
    FakeTool devices(home.path("bin"), "xcrun", devicesJson);
    EXPECT_EQ(ids(unavailableSimulators(devices.path(), home.root())),
              (Args{"sim-" + udidA, "sim-" + udidB}));
    EXPECT_EQ(devices.calls(), (std::vector<Args>{{"simctl", "list", "devices", "unavailable", "-j"}}));

    FakeTool runtimes(home.path("bin2"), "xcrun", runtimesJson());
    EXPECT_EQ(ids(simulatorRuntimes(runtimes.path())), (Args{"rt-" + runtimeB, "rt-" + runtimeA}));
    EXPECT_EQ(runtimes.calls(), (std::vector<Args>{{"simctl", "runtime", "list", "-j"}}));

    // This tool prints a valid list but ends with status 1. The output of a failed command must
    // not be used, or the list would have entries here.
    FakeTool failing(home.path("bin3"), "xcrun", devicesJson, 1);
    EXPECT_TRUE(unavailableSimulators(failing.path(), home.root()).empty());
    EXPECT_TRUE(simulatorRuntimes(failing.path()).empty());
    EXPECT_TRUE(unavailableSimulators(home.path("absent/xcrun"), home.root()).empty());
    EXPECT_TRUE(simulatorRuntimes(home.path("absent/xcrun")).empty());
}

TEST(ToolScanners, DockerItemThroughTheTool) {
    TempTree tree;
    FakeTool docker(tree.path("bin"), "docker", "Images\t1.2GB (40%)\nBuild Cache\t300MB\n");
    // The text shown to the user is the command without -f, while the command that runs includes
    // it, since docker would otherwise ask for confirmation. The size is 1,200,000,000 +
    // 300,000,000.
    const std::vector<CleanItem> expected = {
        {"docker-prune", "Datos recuperables de Docker", "docker system prune -a", 1'500'000'000,
         CleanItem::Command{docker.path(), {"system", "prune", "-a", "-f"}}, std::nullopt, std::nullopt}};
    // The lookup passes over a folder that does not exist and hands its optional result straight
    // to the scanner, which returns no items when docker was not found.
    EXPECT_EQ(dockerItems(Shell::which("docker", {tree.path("none"), tree.path("bin")})), expected);
    EXPECT_EQ(docker.calls(),
              (std::vector<Args>{{"system", "df", "--format", "{{.Type}}\t{{.Reclaimable}}"}}));

    FakeTool stopped(tree.path("bin2"), "docker", "Images\t1.2GB\n", 1);
    // Docker answers normally but has nothing to reclaim, and an item of 0 bytes is not offered.
    FakeTool nothing(tree.path("bin3"), "docker", "Images\t0B (0%)\nContainers\t0B\n");
    EXPECT_TRUE(dockerItems(stopped.path()).empty());
    EXPECT_TRUE(dockerItems(nothing.path()).empty());
    EXPECT_TRUE(dockerItems(std::nullopt).empty());
}

TEST(ToolScanners, RunCommandsOneAfterAnotherWithVerbatimArguments) {
    TempTree tree;
    const std::string firstDone = tree.path("first-done");
    // If a shell read these arguments, the second or third would create the file "pwned", whose
    // absence is checked at the end. The star would be expanded in the same way.
    const Args hostile = {"two words", "; touch " + tree.path("pwned"), "$(touch " + tree.path("pwned") + ")",
                          "*", "-rf"};
    // The pause makes an overlap visible: the marker file appears only after 0.3 seconds, and the
    // second command fails with 9 if it starts before that.
    FakeTool first(tree.path("a"), "first", "", 0, "sleep 0.3; : > '" + firstDone + "'");
    FakeTool refusing(tree.path("b"), "refusing", "", 3);
    // Succeeds only when the first command has already ended.
    FakeTool second(tree.path("c"), "second", "", 0, "test -e '" + firstDone + "' || exit 9");

    auto command = [](const std::string& name, const std::string& exe, Args args, int64_t size) {
        return CleanItem{name,         name,        "", size, CleanItem::Command{exe, std::move(args)},
                         std::nullopt, std::nullopt};
    };
    // The sizes have different digits, so the total tells which commands were counted: 100 + 20 =
    // 120 for the two that succeed. The refusing and the missing tool add nothing, are reported by
    // name, and do not keep the last command from running.
    const std::vector<CleanItem> items = {
        CleanItem::path(tree.file("file", 4096), std::nullopt, 4096), // files are not the runner's business
        command("first", first.path(), hostile, 100),
        command("refusing", refusing.path(), {}, 1000),
        command("missing", tree.path("no/such/tool"), {}, 10000),
        command("second", second.path(), {"x"}, 20),
    };
    const CommandOutcome outcome = runCommands(items);
    EXPECT_EQ(outcome, (CommandOutcome{120, {"refusing", "missing"}}));
    EXPECT_EQ(first.calls(), (std::vector<Args>{hostile}));
    EXPECT_FALSE(TempTree::exists(tree.path("pwned")));
    EXPECT_TRUE(TempTree::exists(tree.path("file")));

    // With no command among the items the outcome is empty: nothing freed and nothing failed.
    EXPECT_EQ(runCommands({items[0]}), CommandOutcome{});
}
