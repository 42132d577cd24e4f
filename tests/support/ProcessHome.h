#pragma once
// A bare home folder for the whole test process: HOME points at the tree's root, which holds an empty
// "Library" and is open to the unprivileged test user. Call it before anything reads the home folder
// (Home and the guard read it once; every test runs as its own process under ctest).
#include "support/OwnProcess.h"
#include "support/TempTree.h"

TempTree& processHome();
