/*
 * Supplies the fixed table of maintenance commands as data and works out how many local snapshots
 * the disk holds. Nothing in the table is run here: each entry carries its shell text together
 * with the flag that says whether it needs administrator rights. The snapshot count is split in
 * two, so that the text parsing works on plain output and only the outer function starts a
 * process.
 */
#include "Core/Performance/Maintenance.h"

#include "Core/Shell.h"

namespace MaintenanceCatalog {

const std::vector<MaintenanceTask>& all() {
    // Entries are filled by position in the field order of MaintenanceTask, so a reordered field,
    // or two swapped strings, can still compile and end up in the wrong place. The static is
    // initialised once even when threads race on the first call, and the returned reference stays
    // valid until the process exits.
    static const std::vector<MaintenanceTask> table = {
        {"snapshots", "Borrar instantáneas locales",
         "Copias de Time Machine guardadas en el disco. Pueden ocupar varios GB.",
         "clock.arrow.trianglehead.counterclockwise.rotate.90", NamedColor::green, true, std::nullopt,
         "/usr/bin/tmutil thinlocalsnapshots / 999999999999 4"},
        {"purge", "Liberar memoria", "Vacía la memoria inactiva y la caché de disco.", "memorychip.fill",
         NamedColor::purple, true, std::nullopt, "/usr/sbin/purge"},
        {"dns", "Vaciar caché DNS", "Arregla webs que no cargan o apuntan a una dirección antigua.",
         "network", NamedColor::blue, true, std::nullopt,
         "/usr/bin/dscacheutil -flushcache; /usr/bin/killall -HUP mDNSResponder"},
        {"launchservices", "Reconstruir «Abrir con»",
         "Quita apps duplicadas o borradas del menú «Abrir con».", "arrow.up.forward.app.fill",
         NamedColor::indigo, false, std::nullopt,
         std::string(lsregister) + " -kill -r -domain local -domain system -domain user"},
        {"spotlight", "Reindexar Spotlight", "Úsalo si la búsqueda no encuentra archivos que existen.",
         "magnifyingglass", NamedColor::gray, true, "Spotlight tardará un rato en volver a indexar todo.",
         "/usr/bin/mdutil -E /"},
        {"fonts", "Limpiar caché de fuentes", "Corrige texto que se ve mal o fuentes que no aparecen.",
         "textformat", NamedColor::orange, false, "Conviene reiniciar el Mac después.",
         "/usr/bin/atsutil databases -removeUser; /usr/bin/atsutil server -shutdown; /usr/bin/atsutil server "
         "-ping"},
        {"verify", "Verificar el disco", "Comprueba que el volumen no tiene errores (sólo lectura).",
         "internaldrive.fill", NamedColor::teal, false, std::nullopt, "/usr/sbin/diskutil verifyVolume /"},
        {"dock", "Reiniciar Dock y Finder", "Refresca iconos y ventanas que se han quedado colgados.",
         "dock.rectangle", NamedColor::cyan, false, std::nullopt,
         "/usr/bin/killall Dock; /usr/bin/killall Finder"},
    };
    return table;
}

int countSnapshots(std::string_view output) {
    int count = 0;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline still counts. For "ab\ncd" the second search finds
        // nothing, end becomes 5 and start 6, which ends the loop.
        if (end == std::string_view::npos) end = output.size();
        // Tested once per line, so a line that holds the text twice adds one, and heading or blank
        // lines add nothing.
        if (output.substr(start, end - start).find("com.apple.TimeMachine") != std::string_view::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

int localSnapshotCount(const std::string& tmutil) {
    // Only the output is examined, not the exit status; empty output gives 0.
    return countSnapshots(Shell::run(tmutil, {"listlocalsnapshots", "/"}, 10).output);
}

} // namespace MaintenanceCatalog
