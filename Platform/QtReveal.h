#pragma once
// Showing a location selected in the desktop's file manager, and the icon the desktop gives a file.
#include "Platform/Workspace.h"

#include <QIcon>
#include <string>

namespace QtReveal {
// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show the location selected,
// returning at once; when no file manager answers, opens the folder that holds it (with `handler`, a seam).
void reveal(const std::string& location, const std::string& handler = Workspace::defaultHandler);
// The desktop's icon for the file or bundle at `location`.
[[nodiscard]] QIcon fileIcon(const std::string& location);
} // namespace QtReveal
