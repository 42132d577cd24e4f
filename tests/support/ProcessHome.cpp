/*
 * Makes the home folder on the first call and hands the same tree to later callers; the static
 * initialisers run once.
 */
#include "support/ProcessHome.h"

#include <cstdlib>
#include <sys/stat.h>

TempTree& processHome() {
    static TempTree home;
    static const bool ready = [] {
        home.folder("Library");
        ::chmod(home.root().c_str(), 0755);
        return ::setenv("HOME", home.root().c_str(), 1) == 0;
    }();
    (void)ready;
    return home;
}
