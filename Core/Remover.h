#pragma once
// The one walker that removes a file or a folder with everything in it, shared by the deleter and the
// administrator's removal program.
#include <cstddef>
#include <string>

namespace Remover {

// Removes the entry at absolute `path`. Its parent is opened with no symbolic link in any component and the
// entry is removed relative to it; nothing below is followed, and no folder on another mount (a bind mount of
// the same disk included) is entered. Any depth; at most `maxOpen` folders are held open at once.
// 0 on success, else the first error met; an error other than permission wins, since rights cannot mend it.
[[nodiscard]] int remove(const std::string& path, std::size_t maxOpen = 32);

} // namespace Remover
