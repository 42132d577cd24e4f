#pragma once
// A map model over a fake scanner, deleter and guard, for the map's view tests. The scanner returns the tree
// it is given (after an optional gate), the deleter deletes every entry it is not told to refuse, and the
// guard refuses the paths it is told to.
#include "App/Models/MapModel.h"
#include "support/QtWait.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct MapFakes {
    std::mutex mutex;
    std::shared_ptr<FileNode> tree;           // what the next scan returns
    std::shared_ptr<Gate> scanGate;           // the scan waits for it when set
    std::string scanned;                      // the last root asked for
    int64_t reportFiles = 0, reportBytes = 0; // reported once as the scan starts
    std::string reportPath;
    std::shared_ptr<Gate> deleteGate;
    std::vector<std::vector<DeletionEntry>> deletions;
    std::set<std::string> refuse;         // the deleter fails these
    std::set<std::string> protectedPaths; // the guard refuses these

    static MapModel::Engines engines(const std::shared_ptr<MapFakes>& fakes) {
        MapModel::Engines e;
        e.pollMilliseconds = 10;
        e.scan = [fakes](const std::string& root, std::shared_ptr<ScanProgress> progress) {
            std::shared_ptr<Gate> gate;
            std::shared_ptr<FileNode> tree;
            {
                std::lock_guard lock(fakes->mutex);
                fakes->scanned = root;
                gate = fakes->scanGate;
                tree = fakes->tree;
                progress->add(fakes->reportFiles, fakes->reportBytes, fakes->reportPath);
            }
            if (gate) gate->wait();
            return tree;
        };
        e.remove = [fakes](const std::vector<DeletionEntry>& entries) {
            std::shared_ptr<Gate> gate;
            {
                std::lock_guard lock(fakes->mutex);
                fakes->deletions.push_back(entries);
                gate = fakes->deleteGate;
            }
            if (gate) gate->wait();
            DeletionResult result;
            std::lock_guard lock(fakes->mutex);
            for (const auto& entry : entries) {
                if (fakes->refuse.contains(entry.url)) {
                    result.failed.emplace_back(entry.url, "No se pudo borrar");
                } else {
                    result.deleted.push_back(entry.url);
                    result.freed += entry.size;
                }
            }
            return result;
        };
        e.isAllowed = [fakes](const std::string& path) {
            std::lock_guard lock(fakes->mutex);
            return !fakes->protectedPaths.contains(path);
        };
        return e;
    }

    // Lets `model` accept `root` as its scan of the home scope.
    static bool load(MapModel& model, MapFakes& fakes, std::shared_ptr<FileNode> root) {
        {
            std::lock_guard lock(fakes.mutex);
            fakes.tree = std::move(root);
            fakes.scanGate.reset();
        }
        const int revision = model.revision();
        model.scan();
        return waitUntil([&] { return model.revision() != revision && !model.isScanning(); });
    }
};

// Text values in the failure messages of the map's view tests.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

inline constexpr int64_t MiB = 1 << 20;

// The views' fixtures: a map model over fresh fakes, and the nodes of the tree a fixture builds, by name.
struct MapFixture {
    std::shared_ptr<MapFakes> fakes = std::make_shared<MapFakes>();
    MapModel model{MapFakes::engines(fakes)};
    std::map<std::string, FileNode*> n;
};
