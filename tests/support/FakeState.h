#pragma once
// Root-state services for view and entry tests that touch nothing outside the test: a volume whose figures
// the test sets, a Full Disk Access probe that counts its calls and grants access from a chosen call on,
// cleanup categories given by the test, no applications (installed or running), and a map scan that records
// its root and answers a small hand-made tree (a folder "docs" with two files, and three files beside it); no
// launch items, background items or privacy permissions.
#include "App/Models/Services.h"
#include "support/CleanFakes.h"
#include "support/SizeTreeBuilder.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

struct FakeState {
    struct Probe {
        int calls = 0;
        int grantedFrom = INT_MAX; // the first call (1-based) that finds access
    };
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::shared_ptr<DiskInfo> disk = std::make_shared<DiskInfo>(DiskInfo{1'000'000'000'000, 400'000'000'000});
    std::shared_ptr<int> diskReads = std::make_shared<int>(0);
    std::shared_ptr<std::vector<std::string>> scannedRoots = std::make_shared<std::vector<std::string>>();
    AppStateServices services;

    explicit FakeState(bool access = true, std::vector<CleanCategory> categories = {}) {
        probe->grantedFrom = access ? 1 : INT_MAX;
        services.disk = [disk = disk, reads = diskReads] {
            ++*reads;
            return *disk;
        };
        services.refreshAccess = [probe = probe] { return ++probe->calls >= probe->grantedFrom; };
        services.clean.categories = std::move(categories);
        services.clean.remove = [](const std::vector<DeletionEntry>&) { return DeletionResult{}; };
        services.apps.load = [] { return std::vector<InstalledApp>{}; };
        services.apps.measure = [](const std::string&) { return int64_t(0); };
        services.activity.list = [] { return std::vector<RunningApp>{}; };
        services.activity.sample = [](const std::vector<SampledApp>&) { return Usages{}; };
        services.activity.systemMemory = [] { return ProcessTable::Memory{8'000'000'000, 16'000'000'000}; };
        services.activity.physicalMemory = [] { return int64_t(16'000'000'000); };
        services.activity.launchAtLogin = [] { return false; };
        services.activity.setLaunchAtLogin = [](bool) { return LoginItem::Outcome{true, {}}; };
        services.map.scan = [roots = scannedRoots](const std::string& root, std::shared_ptr<ScanProgress>) {
            roots->push_back(root);
            SizeTreeBuilder b;
            FileNode* docs = b.folder(
                root + "/docs", {b.file(root + "/docs/a.pdf", 40'960), b.file(root + "/docs/b.txt", 8192)});
            FileNode* top =
                b.folder(root, {docs, b.file(root + "/one.bin", 20'480), b.file(root + "/two.bin", 12'288),
                                b.file(root + "/three.bin", 4096)});
            return b.share(top);
        };
        services.map.remove = [](const std::vector<DeletionEntry>&) { return DeletionResult{}; };
        services.map.isAllowed = [](const std::string&) { return true; };
        // The system items stay empty and no tool runs.
        services.performance.loadItems = [] { return std::vector<LaunchItem>{}; };
        services.performance.snapshotCount = [] { return 0; };
        services.performance.loadPrivacy = [] { return std::vector<PrivacyClient>{}; };
        services.performance.loadBackground = [] { return std::vector<BackgroundApp>{}; };
    }
};
