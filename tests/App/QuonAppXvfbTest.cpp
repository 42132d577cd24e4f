// The real program under a virtual X server: it starts, maps its main window titled "Quon" and draws it.
#include "support/QtPicture.h"
#include "support/TempTree.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <string>

// Last: its macros clash with everything above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window of 0 means nothing matched, and callers test it as the flag. The position is relative
// to the parent, here the root window, so the four numbers can crop a picture of the whole screen
// directly.
struct Found {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// A mapped top-level window named "Quon" at least as large as the main window's minimum.
Found findMainWindow(Display* display) {
    Found found;
    Window rootWindow = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are looked at. That is enough because no window manager
    // runs on this display to wrap the program's window in a frame of its own.
    if (!XQueryTree(display, rootWindow, &rootWindow, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count && !found.window; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        // The fetched name belongs to the caller and is released whether or not it matches.
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == "Quon" && attributes.width >= 960 && attributes.height >= 620)
                found = {children[i], attributes.x, attributes.y, attributes.width, attributes.height};
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// Reading the root window also captures the windows visible on it. A failed capture gives a null
// image.
QImage screenshot(Display* display) {
    const Window rootWindow = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, rootWindow, &attributes);
    XImage* image =
        XGetImage(display, rootWindow, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return {};
    // The screen is 24 bits deep, so a pixel holds only colour, and the top byte is set to make it
    // opaque: 0x336699 becomes 0xff336699.
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            picture.setPixel(x, y, 0xff000000u | XGetPixel(image, x, y));
    XDestroyImage(image);
    return picture;
}

TEST(QuonAppUnderX, TheRealMainWindowAppearsAndIsNotBlank) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    const QString quon = QFileInfo(QStringLiteral(QUON_TEST_OUTPUT "/../quon")).absoluteFilePath();
    ASSERT_TRUE(QFileInfo(quon).isExecutable()) << quon.toStdString();

    TempTree home;
    QProcess server;
    server.setProgram(xvfb);
    // The server picks a free display itself and writes its number to descriptor 1, its standard
    // output, so parallel runs do not collide.
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    server.start();
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    // Output may arrive in pieces, so only the newline proves the number complete: "1" could be
    // the start of "12\n", which becomes ":12".
    while (!number.contains('\n') && clock.elapsed() < 15000) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "Xvfb named no display";
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Overrides an inherited platform such as offscreen, which would leave no X window to find.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.root()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.root()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.path("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(home.path("cache")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProgram(quon);
    program.start();
    ASSERT_TRUE(program.waitForStarted(5000));

    Display* x = XOpenDisplay(display.toLatin1().constData());
    ASSERT_TRUE(x) << display.toStdString();
    Found main;
    clock.restart();
    // Stops early if the program dies, instead of waiting out the 20 seconds.
    while (!main.window && clock.elapsed() < 20000 && program.state() == QProcess::Running) {
        QThread::msleep(100);
        main = findMainWindow(x);
    }
    // Not an assertion that returns, so the shutdown steps at the end still run.
    EXPECT_TRUE(main.window) << "no main window; output: " << program.readAllStandardError().toStdString();

    QImage shot;
    bool drawn = false;
    clock.restart();
    // A mapped window may not be painted yet, so it is captured again until it shows enough
    // colours.
    while (main.window && !drawn && clock.elapsed() < 10000) {
        QThread::msleep(300);
        shot = screenshot(x);
        const QImage window = shot.copy(main.x, main.y, main.width, main.height);
        QSet<QRgb> colours;
        // Every third pixel each way is enough: a 960 by 620 window gives 320 by 207 samples.
        for (int yy = 0; yy < window.height(); yy += 3)
            for (int xx = 0; xx < window.width(); xx += 3)
                colours.insert(window.pixel(xx, yy));
        drawn = colours.size() > 20; // text, symbols and cards, not one flat fill
    }
    // Saved even when the colour check failed, to show what was on screen.
    if (!shot.isNull()) QtPicture::save(shot, QStringLiteral("App/QuonApp/real-window-xvfb"));
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(QtPicture::isBlank(shot));
    EXPECT_EQ(program.state(), QProcess::Running);

    // Closed while the server still runs, since Xlib ends the whole process when it loses its
    // connection.
    XCloseDisplay(x);
    program.terminate();
    // The program stops before its display does. The wait after a kill lets the process finish
    // before its QProcess is destroyed.
    if (!program.waitForFinished(3000)) program.kill(), program.waitForFinished(3000);
    server.terminate();
    if (!server.waitForFinished(3000)) server.kill(), server.waitForFinished(3000);
}

} // namespace
