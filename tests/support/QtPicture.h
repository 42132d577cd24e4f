#pragma once
// Pictures of what the views draw: a widget rendered offscreen to a PNG under the build folder, so anyone can
// look at each state a view test checks.
#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace QtPicture {

// <build>/pictures
[[nodiscard]] QString outputFolder();
// Shows the widget offscreen at `size` (when empty: its size on screen, else its size hint), lets layouts
// settle and paints it.
QImage render(QWidget& widget, QSize size = {});
// A window with a sheet over it: the window dimmed, the sheet centred at its top edge.
[[nodiscard]] QImage renderWithSheet(QWidget& window, QWidget& sheet);
// Writes <build>/pictures/<name>.png (name may hold folders) and returns the path; empty on failure.
QString save(const QImage& image, const QString& name);
QString save(QWidget& widget, const QString& name, QSize size = {});
// Every pixel has the same colour.
[[nodiscard]] bool isBlank(const QImage& image);

} // namespace QtPicture
