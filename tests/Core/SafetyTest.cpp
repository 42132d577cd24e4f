/*
 * Checks which locations Safety::check lets go and which reason it gives for the others, using a
 * home folder filled once for the process. Each test calls home() before its first check, because
 * the guard keeps what it reads of the Library folder. The tests then hand tables of location and
 * expected reason to expectVerdicts, which compares the full verdict and the shorter isAllowed
 * answer. Since the home is shared, a folder added by one test stays there for the tests after it.
 */
#include "Core/Safety.h"

#include "support/ProcessHome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Empty text stands for "no reason to refuse", and expectVerdicts tells the two kinds of row apart
// by it.
constexpr const char* allowed = "";

// The fake home, filled before the guard's first check lists its Library folder.
const TempTree& home() {
    // The initializer runs on the first call and later calls return the same tree, so the folders,
    // the user-dirs file and TMPDIR are in place before a check made after home().
    static const TempTree& tree = [&]() -> const TempTree& {
        TempTree& t = processHome();
        t.folder("Library/Caches/com.example");
        t.folder("Library/Mail/V10");
        t.folder("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/x");
        t.folder("Library/Application Support/com.apple.TCC");
        t.file("Pictures/Fotos.photoslibrary/originals/a.jpg");
        t.folder("Documents");
        t.file("Downloads/file");
        t.file(".Trash/old");
        // A link inside the home to a folder outside it: the link itself and a path through it get
        // different verdicts below.
        t.link("toUsr", "/usr/bin");
        // The user folders as a Spanish desktop names them, one the user moved, one given absolutely and
        // one behind a link.
        t.link("linked", t.path("Real"));
        // Besides plain $HOME entries, the file holds a name with escaped quotes, an absolute
        // path, a path through a link, the home itself, an indented line whose quote is not
        // closed, and a key without the XDG_ prefix. The last two must not protect their folders.
        t.write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                          "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n"
                                          "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n"
                                          "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n"
                                          "XDG_MUSIC_DIR=\"$HOME/Música\"\n"
                                          "XDG_PICTURES_DIR=\"$HOME/Mis \\\"fotos\\\"\"\n"
                                          "XDG_VIDEOS_DIR=\"" +
                                              t.path("Vídeos") +
                                              "\"\n"
                                              "XDG_TEMPLATES_DIR=\"$HOME/linked/Plantillas\"\n"
                                              "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"
                                              "  XDG_BROKEN_DIR=\"$HOME/sin cierre\n"
                                              "OTHER_DIR=\"$HOME/Otra\"\n");
        // The target of linked/Plantillas exists, so the link can be resolved and the folder
        // recognised under both of its paths.
        t.folder("Real/Plantillas");
        t.folder("Documentos/informe");
        ::chmod(t.folder("tmpdir").c_str(), 0700);
        ::setenv("TMPDIR", t.path("tmpdir").c_str(), 1);
        return t;
    }();
    return tree;
}

// Goes through the whole table even after a mismatch, and prints the location with each failure so
// the row can be found.
void expectVerdicts(const std::vector<std::pair<std::string, const char*>>& cases) {
    for (const auto& [location, reason] : cases) {
        const Safety::Verdict verdict = Safety::check(location);
        // A refusal is compared as a complete Verdict, so the right answer for the wrong reason
        // fails too. isAllowed has to agree with check in both branches.
        if (*reason == '\0') {
            EXPECT_TRUE(verdict.allowed()) << location << " -> " << verdict.reason;
            EXPECT_TRUE(Safety::isAllowed(location)) << location;
        } else {
            EXPECT_EQ(verdict, Safety::Verdict::deny(reason)) << location;
            EXPECT_FALSE(Safety::isAllowed(location)) << location;
        }
    }
}

TEST(Safety, InTheHomeFolder) {
    const auto& h = home();
    const auto p = [&](const char* relative) { return h.path(relative); };
    expectVerdicts({
        {h.root(), "Carpeta del sistema"},
        {h.root() + "/", "Carpeta del sistema"},
        {p("Library"), "Carpeta del sistema"},
        {p("Documents"), "Carpeta del sistema"},
        {p("Documents/"), "Carpeta del sistema"},
        {p("Downloads"), "Carpeta del sistema"},
        {p(".Trash"), "Carpeta del sistema"},
        {p("Pictures"), "Carpeta del sistema"},
        {p("Library/Caches"), "Carpeta del sistema"},
        {p("Library/Caches/com.example"), allowed},
        {p("Downloads/file"), allowed},
        {p(".Trash/old"), allowed},
        {p("a/../Documents"), "Carpeta del sistema"},
        {p("Library/Mail"), "Carpeta del sistema"},
        {p("Library/Mail/V10"), "Zona protegida"},
        {p("Library/Application Support/com.apple.TCC/TCC.db"), "Zona protegida"},
        {p("Library/Containers/com.apple.mail/Data/Library/Mail Downloads"), "Carpeta del sistema"},
        {p("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/x"), allowed},
        {p("Pictures/Fotos.photoslibrary"), allowed},
        {p("Pictures/Fotos.photoslibrary/originals/a.jpg"), "Dentro de una fototeca"},
        // Only the link would go; what lies behind it is judged through the real parent.
        {p("toUsr"), allowed},
        {p("toUsr/ls"), "Zona protegida"},
        {p("missing/deeper/x"), allowed},
        {p("tmpdir"), "Carpeta temporal del sistema"},
        {p("tmpdir/"), "Carpeta temporal del sistema"},
        {p("tmpdir/x"), allowed},
        // The system would read this text only up to the NUL, i.e. as the Documents folder.
        {p("Documents") + std::string("\0x", 2), "Ruta no válida"},
        {"file://" + p("Documents"), "Carpeta del sistema"},
        {"file://" + p("Downloads/file"), allowed},
    });
}

// User folders are protected under the names read from user-dirs.dirs, so "Mis \"fotos\"" matches
// only if the escapes are decoded. "sin cierre" and "Otra" come from lines that do not count and
// remain ordinary folders. Of the dot folders, .config, .local, .local/share and .cache are
// refused themselves while entries such as .config/app may go; .ssh and the keyrings are refused
// together with their content.
TEST(Safety, LinuxFoldersOfTheHome) {
    const auto& h = home();
    const auto p = [&](const char* relative) { return h.path(relative); };
    expectVerdicts({
        {p("Escritorio"), "Carpeta del sistema"},
        {p("Documentos"), "Carpeta del sistema"},
        {p("Documentos/informe"), allowed},
        {p("Descargas"), "Carpeta del sistema"},
        {p("Música"), "Carpeta del sistema"},
        {p("Mis \"fotos\""), "Carpeta del sistema"},
        {p("Vídeos"), "Carpeta del sistema"},
        {p("Real/Plantillas"), "Carpeta del sistema"},
        {p("linked/Plantillas"), "Carpeta del sistema"},
        {p("sin cierre"), allowed},
        {p("Otra"), allowed},
        {p(".config"), "Carpeta del sistema"},
        {p(".config/app"), allowed},
        {p(".local"), "Carpeta del sistema"},
        {p(".local/share"), "Carpeta del sistema"},
        {p(".local/share/app"), allowed},
        {p(".local/state"), allowed},
        {p(".cache"), "Carpeta del sistema"},
        {p(".cache/app"), allowed},
        {p(".ssh"), "Zona protegida"},
        {p(".ssh/id_ed25519"), "Zona protegida"},
        {p(".gnupg/pubring.kbx"), "Zona protegida"},
        {p(".local/share/keyrings"), "Zona protegida"},
        {p(".local/share/keyrings/login.keyring"), "Zona protegida"},
        {p(".pki/nssdb"), "Zona protegida"},
    });
}

// The first check makes sure that the guard has already listed Library, whichever tests ran
// before. A folder created afterwards is not in that list, so Library/Later is allowed although it
// sits at the same level as the refused Library/Caches.
TEST(Safety, LibraryIsListedOnce) {
    const auto& h = home();
    expectVerdicts({{h.path("Library/Caches"), "Carpeta del sistema"}});
    h.folder("Library/Later");
    expectVerdicts({{h.path("Library/Later"), allowed}});
}

TEST(Safety, SystemPathsAndOtherLocations) {
    // Called for its effect: the guard must see the filled home even when this test is the first
    // to run.
    home();
    expectVerdicts({
        {"/", "Carpeta del sistema"},
        {"https://example.org/a", "No es un archivo local"},
        {"file://server/share/a", "No es un archivo local"},
        {"relative/a", "Ruta no válida"},
        {"/usr", "Zona protegida"},
        {"/usr/bin/ls", "Zona protegida"},
        {"/etc/passwd", "Zona protegida"},
        {"/Volumes", "Zona protegida"},
        {"/Volumes/Disk/a", "Zona protegida"},
        {"/System/Applications", "Carpeta del sistema"},
        {"/System/Library/x", "Zona protegida"},
        {"/Library/Caches", "Carpeta del sistema"},
        {"/Library/Caches/x", allowed},
        {"/Library/Apple/x", "Zona protegida"},
        {"/private/tmp", "Carpeta del sistema"},
        {"/private/var/db/x", "Zona protegida"},
        {"/opt/homebrew", "Carpeta del sistema"},
        {"/opt/homebrew/Cellar", allowed},
        {"/tmp/a", allowed},
        {"/newtopfolder", "Demasiado cerca de la raíz"},
        {"/home", "Carpeta del sistema"},
        {"/home/other", allowed},
        {"/media", "Zona protegida"},
        {"/media/usb/a", "Zona protegida"},
        {"/mnt/disk", "Zona protegida"},
        {"/run/media/user/disk", "Zona protegida"},
        // The host's own system trees.
        {"/boot/vmlinuz", "Zona protegida"},
        {"/proc/self", "Zona protegida"},
        {"/sys/kernel", "Zona protegida"},
        {"/run/user", "Zona protegida"},
        {"/var/lib/dpkg", "Zona protegida"},
        {"/lib/x86_64-linux-gnu", "Zona protegida"},
        {"/lib64", "Zona protegida"},
    });
}

} // namespace
