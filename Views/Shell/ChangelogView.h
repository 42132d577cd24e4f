#pragma once
// The release notes carried in the resource ":/changelog.json" and the window that shows them.
#include <QByteArray>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

struct Release {
    QString version;
    int64_t build = 0;
    QString date; // "yyyy-MM-dd" by convention, kept as written
    QStringList es;

    [[nodiscard]] const QString& id() const { return version; }
    // The date in the locale's long form without the weekday; the text as written when it does not parse.
    [[nodiscard]] QString formattedDate(const QLocale& locale = QLocale()) const;
    bool operator==(const Release&) const = default;

    // The resource's releases in file order, read once; empty when anything in it cannot be decoded.
    [[nodiscard]] static const std::vector<Release>& all();
    // A JSON array of releases; every element needs all four keys with the right types, or the result is
    // empty.
    [[nodiscard]] static std::vector<Release> decode(const QByteArray& json);
    [[nodiscard]] static std::vector<Release>
    load(const QString& resource = QStringLiteral(":/changelog.json"));
};

// The version the running program reports as its own.
[[nodiscard]] QString installedVersion();

// The content of the release-notes window.
class ChangelogView : public QScrollArea {
    Q_OBJECT
  public:
    explicit ChangelogView(QWidget* parent = nullptr);
    ChangelogView(const std::vector<Release>& releases, const QString& installed, QWidget* parent = nullptr);
};

// The platform's "open the window with this identifier" action; it answers the window it showed.
using OpenWindow = std::function<QWidget*(const QString& id)>;

// "Novedades…": opens the one release-notes window and brings the program to the front.
class OpenChangelogButton : public QPushButton {
    Q_OBJECT
  public:
    explicit OpenChangelogButton(OpenWindow openWindow, QWidget* parent = nullptr);

    [[nodiscard]] static QString label() { return QStringLiteral("Novedades…"); }
    static void open(const OpenWindow& openWindow);

  private:
    OpenWindow openWindow_;
};
