#pragma once
// Everything the root state and its models call outside the program, with the real engines as defaults.
#include "App/Models/ActivityModel.h"
#include "App/Models/AppsModel.h"
#include "App/Models/CleanModel.h"
#include "App/Models/MapModel.h"
#include "App/Models/PerformanceModel.h"
#include "Core/Deleter.h"
#include "Core/Privacy.h"

#include <functional>

struct AppStateServices {
    std::function<DiskInfo()> disk = [] { return DiskInfo::current(); };
    // A fresh probe of Full Disk Access, stored for every thread.
    std::function<bool()> refreshAccess = [] { return Privacy::refresh(); };
    int toastMilliseconds = 4000;
    MapModel::Engines map;
    CleanModel::Engines clean;
    AppsModel::Engines apps;
    ActivityModel::Engines activity;
    PerformanceModel::Engines performance;
};
