#pragma once
// Showing a location selected in the desktop's file manager, and the icon the desktop gives a file.
#include <QIcon>
#include <string>

namespace QtReveal {
// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show the location selected,
// returning at once; when no file manager answers, opens the folder that holds it.
void reveal(const std::string& location);
// The same, opening the folder with `handler` (a seam for tests).
void revealUsing(const std::string& location, const std::string& handler);
// The desktop's icon for the file or bundle at `location`.
[[nodiscard]] QIcon fileIcon(const std::string& location);
} // namespace QtReveal
