// The clean pane: its texts and enabled states, the first-visit scan, opening categories, the confirmed
// batch, the category page, and pictures on a fixture home.
#include "Views/Clean/CleanView.h"
#include "App/Models/AppState.h"
#include "App/Models/CleanModel.h"
#include "App/Models/Services.h"
#include "Core/Format.h"
#include "Views/Clean/CategoryDetail.h"
#include "Views/Clean/CleanOverview.h"
#include "Views/Clean/CleanTexts.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Theme.h"
#include "support/CleanFakes.h"
#include "support/FakeHome.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using State = CleanModel::CategoryState;

// What the fake deleter was asked.
struct Calls {
    // The fake deleter holds it while it reads refuse and appends to batches. The tests read
    // batches without it, and only after waiting for the outcome of a clean.
    std::mutex mutex;
    std::vector<std::vector<std::string>> batches; // the paths of each deletion call
    // Paths the deleter reports as failed instead of deleted. Fill it before a clean starts.
    std::set<std::string> refuse;
    // Starts closed, so a clean stays in progress until the test opens it. A test that waits for a
    // clean to finish must open it first, or the deletion call never returns.
    std::shared_ptr<Gate> hold = std::make_shared<Gate>(); // the deleter waits for it
};

// Builds the services an AppState needs, with fixed answers for disk, access and apps so that
// results do not depend on the machine. With a null calls the remove and runCommands members keep
// their defaults, which the fixture home test needs because it expects its files to be really
// gone.
AppStateServices services(std::vector<CleanCategory> categories, std::shared_ptr<Calls> calls) {
    AppStateServices s;
    s.disk = [] { return DiskInfo{500'000'000'000, 120'000'000'000}; };
    s.refreshAccess = [] { return true; };
    s.apps.load = [] { return std::vector<InstalledApp>{}; };
    s.clean.categories = std::move(categories);
    if (calls) {
        // The lambda holds its own shared pointer, so the recorder lives as long as the service
        // that writes to it.
        s.clean.remove = [calls](const std::vector<DeletionEntry>& entries) {
            // The wait comes before the lock, so a held deletion does not keep the mutex.
            calls->hold->wait();
            std::lock_guard lock(calls->mutex);
            DeletionResult result;
            std::vector<std::string> paths;
            for (const auto& entry : entries) {
                // The path is recorded before the refusal is looked up, so a batch lists what was
                // asked for, refused paths included.
                paths.push_back(entry.url);
                if (calls->refuse.contains(entry.url)) {
                    result.failed.emplace_back(entry.url, "No se pudo borrar");
                } else {
                    result.deleted.push_back(entry.url);
                    // Only deleted entries count as freed: two items of 4096 give the 8192 that
                    // the toast is checked against.
                    result.freed += entry.size;
                }
            }
            calls->batches.push_back(paths);
            return result;
        };
        // Runs nothing and returns a default outcome, which the model counts as no failure: a
        // batch of one refused file and one command item ends with a single failure.
        s.clean.runCommands = [](const std::vector<CleanItem>&) { return CleanCatalog::CommandOutcome{}; };
    }
    return s;
}

// The id goes into the title and subtitle so that a test can tell which category a page shows, as
// with "Título opt".
CleanCategory category(const std::string& id, CleanGroup group, bool selectedByDefault,
                       std::function<std::vector<CleanItem>()> scan) {
    auto c = fakeCategory(id, selectedByDefault, std::move(scan));
    c.group = group;
    c.title = "Título " + id;
    c.subtitle = "Subtítulo " + id;
    c.symbol = "trash.fill";
    c.color = NamedColor::teal;
    return c;
}

// For a list that never changes. The lambda owns a copy and returns it on every scan, even after a
// clean, so items that vanish from a page were dropped by the model and not by a new scan.
CleanCategory category(const std::string& id, CleanGroup group, bool selectedByDefault,
                       std::vector<CleanItem> items) {
    return category(id, group, selectedByDefault, [items] { return items; });
}

QString textOf(QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
}

// Rows are found by object name, "row:" followed by the category id. The result is null when there
// is no such row, and callers use it without a check.
CategoryRow* row(QWidget& root, const std::string& id) {
    return root.findChild<CategoryRow*>(QStringLiteral("row:") + QString::fromStdString(id));
}

// Finds a button inside a row by its object name, such as "open", "check" or "chevron". The parent
// must not be null.
QAbstractButton* part(QWidget* parent, const char* name) {
    return parent->findChild<QAbstractButton*>(name);
}

// ASSERT_NE returns from this helper only: a null widget marks the test as failed, but the calling
// test carries on with its next line.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Presses the button named "confirm" directly, so it does not depend on where the box is on
// screen. As in click, a null box fails the test without stopping it.
void confirm(QMessageBox* box) {
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>("confirm")->click();
}

// Saves a picture once the springs of sizes and circles have come to rest.
void picture(QWidget& view, const QString& name, QSize size) {
    (void)QtPicture::render(view, size);
    // The first render puts the view at its final size. The wait then lasts the full spring
    // duration plus 100 ms, so the saved picture shows no half-moved sizes.
    spin(Animation::reflow().durationMs() + 100);
    EXPECT_FALSE(QtPicture::save(view, name, size).isEmpty()) << name.toStdString();
}

// Both conditions are needed. hasScanned turns true as soon as the first scan starts, and it stays
// true during a rescan, so only isScanning tells that the results are in.
void waitScanned(AppState& state) {
    ASSERT_TRUE(waitUntil([&] { return state.clean()->hasScanned() && !state.clean()->isScanning(); }));
}

} // namespace

TEST(CleanTexts, OverviewTextsAndEnabledStates) {
    struct Case {
        bool scanning;
        int done, total, selected;
        QString count;
    };
    // While scanning, the count shows the zones done and ignores the selection: 17, 18 and 4 give
    // "17 de 18". Afterwards only the selection counts, with the singular for exactly 1 and no
    // thousands separator in 1000.
    const Case counts[] = {
        {true, 0, 18, 0, "0 de 18 zonas revisadas"},           {true, 17, 18, 4, "17 de 18 zonas revisadas"},
        {false, 18, 18, 0, "0 elementos seleccionados"},       {false, 18, 18, 1, "1 elemento seleccionado"},
        {false, 18, 18, 1000, "1000 elementos seleccionados"},
    };
    for (const auto& c : counts)
        EXPECT_EQ(CleanTexts::summaryCount(c.scanning, c.done, c.total, c.selected), c.count);

    // The size passed during a scan is ignored: 5000 does not appear in the text.
    EXPECT_EQ(CleanTexts::subtitle(true, 5000), "Analizando…");
    EXPECT_EQ(CleanTexts::subtitle(false, 0), "0 KB encontrados");
    EXPECT_EQ(CleanTexts::subtitle(false, 2'000'000),
              QString::fromStdString(Bytes::string(2'000'000)) + " encontrados");
    EXPECT_EQ(CleanTexts::summaryHeading(true), "Buscando espacio…");
    EXPECT_EQ(CleanTexts::summaryHeading(false), "Puedes liberar");

    struct Enabled {
        int64_t selected;
        bool cleaning, scanning, clean, rescan;
    };
    // Cleaning needs a selection and neither activity running. Rescanning ignores the selection,
    // so the first row, with 0 selected, allows a rescan but no clean.
    const Enabled enabled[] = {
        {0, false, false, false, true},
        {4096, false, false, true, true},
        {4096, true, false, false, false},
        {4096, false, true, false, false},
    };
    for (const auto& e : enabled) {
        EXPECT_EQ(CleanTexts::cleanEnabled(e.selected, e.cleaning, e.scanning), e.clean);
        // The two functions take the flags in opposite order: cleaning first above, scanning first
        // here.
        EXPECT_EQ(CleanTexts::rescanEnabled(e.scanning, e.cleaning), e.rescan);
    }

    EXPECT_EQ(CleanTexts::itemCount(0), "0 elementos");
    EXPECT_EQ(CleanTexts::itemCount(1), "1 elemento");
    EXPECT_EQ(CleanTexts::itemCount(2), "2 elementos");
    EXPECT_EQ(CleanTexts::checkHelp(State::all), "No limpiar");
    // A partly ticked category reads like an unticked one: the help offers to tick everything, not
    // to clear it.
    EXPECT_EQ(CleanTexts::checkHelp(State::some), "Limpiar todo");
    EXPECT_EQ(CleanTexts::checkHelp(State::none), "Limpiar todo");
}

TEST(CleanTexts, CategoryPageTextsAndItemSymbols) {
    // The plural stays even with a total of 1, unlike itemCount, which has a singular.
    EXPECT_EQ(CleanTexts::detailSubtitle(0, 1), "0 de 1 seleccionados");
    EXPECT_EQ(CleanTexts::detailSubtitle(3, 12), "3 de 12 seleccionados");
    EXPECT_EQ(CleanTexts::detailClean(0), "Limpiar 0 KB");
    // The button needs more than 0 bytes, and a true second argument disables it whatever the
    // size.
    EXPECT_FALSE(CleanTexts::detailCleanEnabled(0, false));
    EXPECT_TRUE(CleanTexts::detailCleanEnabled(1, false));
    EXPECT_FALSE(CleanTexts::detailCleanEnabled(1, true));
    EXPECT_EQ(CleanTexts::markAll(State::all), "Desmarcar todo");
    // As with the check circle, a partial selection offers to complete it; only a full one offers
    // to clear it.
    EXPECT_EQ(CleanTexts::markAll(State::some), "Marcar todo");
    EXPECT_EQ(CleanTexts::markAll(State::none), "Marcar todo");
    EXPECT_EQ(CleanTexts::detailSize(0), "de 0 KB");

    auto component = fileItem("/h/Library/Application Support/com.apple.x", 1);
    component.subtitle = "Componente de macOS";
    auto named = fileItem("/h/Library/Caches/Vendor Tool", 1);
    named.subtitle = "Caché";
    // The edge cases are in the names. "setup.dmg" has an extension and gets the document symbol,
    // while ".hidden" only starts with a dot and counts as a folder. A subtitle such as "Caché"
    // leaves the folder symbol alone, and a command item gets the gear.
    const std::pair<CleanItem, QString> symbols[] = {
        {component, "apple.logo"},
        {fileItem("/h/Downloads/setup.dmg", 1), "doc.fill"},
        {fileItem("/h/Library/Caches/folder", 1), "folder.fill"},
        {fileItem("/h/.hidden", 1), "folder.fill"},
        {named, "folder.fill"},
        {commandItem("sim-1", "iPhone", 1), "gearshape.fill"},
    };
    for (const auto& [item, symbol] : symbols)
        EXPECT_EQ(CleanTexts::itemSymbol(item), symbol) << item.id;
}

TEST(CleanView, TheFirstVisitScansAndALaterOneDoesNot) {
    // Keeps both scans waiting, so the texts and spinners of a running scan can be checked without
    // racing against its end.
    auto gate = std::make_shared<Gate>();
    auto scans = std::make_shared<std::atomic<int>>(0);
    // Wraps a list in a scan that counts itself before it waits, so a held scan is counted too.
    // The scan blocks while the test goes on in its own thread, hence the atomic counter.
    auto gated = [gate, scans](std::vector<CleanItem> items) {
        return [gate, scans, items] {
            ++*scans;
            gate->wait();
            return items;
        };
    };
    // Only "a" is selected by default, so the finished scan finds two items but the summary says
    // "1 elemento seleccionado".
    AppState state(services({category("a", CleanGroup::system, true, gated({fileItem("/h/a", 4096)})),
                             category("b", CleanGroup::personal, false, gated({fileItem("/h/b", 8192)}))},
                            nullptr));
    {
        // The inner scope destroys this view while the state lives on, so the second view below
        // meets a model that has already been scanned.
        CleanView view(state);
        view.resize(800, 600);
        view.show();
        // True although the gate is still closed: the flag says that a scan has begun, not that it
        // has ended.
        EXPECT_TRUE(state.clean()->hasScanned());
        QCoreApplication::processEvents();
        EXPECT_EQ(textOf(view, "paneSubtitle"), "Analizando…");
        EXPECT_EQ(textOf(view, "summaryHeading"), "Buscando espacio…");
        EXPECT_EQ(textOf(view, "summaryCount"), "0 de 2 zonas revisadas");
        EXPECT_FALSE(view.findChild<QPushButton*>("rescanButton")->isEnabled());
        EXPECT_FALSE(view.findChild<QPushButton*>("cleanButton")->isEnabled());
        for (const char* id : {"a", "b"}) {
            EXPECT_EQ(row(view, id)->findChild<QStackedWidget*>("status")->currentIndex(), 0) << "a spinner";
            // isVisibleTo asks whether the circle would show if the view itself were shown, so the
            // answer does not depend on the window being on screen.
            EXPECT_FALSE(part(row(view, id), "check")->isVisibleTo(&view));
        }
        gate->open();
        waitScanned(state);
        EXPECT_EQ(textOf(view, "summaryHeading"), "Puedes liberar");
        EXPECT_EQ(textOf(view, "summaryCount"), "1 elemento seleccionado");
        EXPECT_EQ(textOf(*row(view, "b"), "count"), "1 elemento");
        EXPECT_TRUE(view.findChild<QPushButton*>("cleanButton")->isEnabled());
        EXPECT_TRUE(view.findChild<QPushButton*>("rescanButton")->isEnabled());
    }
    CleanView again(state);
    again.show();
    // Gives a scan that the second view might wrongly start the time to raise the counter. Without
    // the wait the check below could pass too early.
    spin(50);
    EXPECT_EQ(*scans, 2) << "one scan of each category, on the first visit only";
}

TEST(CleanView, AnEmptyCategoryCannotBeOpenedOrTicked) {
    // The empty list is written out with its type because a bare {} would fit both overloads of
    // category.
    AppState state(services({category("empty", CleanGroup::system, true, std::vector<CleanItem>{}),
                             category("full", CleanGroup::developer, false, {fileItem("/h/f", 4096)})},
                            nullptr));
    CleanView view(state);
    view.resize(800, 600);
    view.show();
    waitScanned(state);
    // Taps are compared with this starting number, since the record may already hold some.
    const auto haptics = Haptics::record().taps;

    CategoryRow* empty = row(view, "empty");
    EXPECT_EQ(textOf(*empty, "nothing"), "Nada que limpiar");
    EXPECT_EQ(empty->findChild<QStackedWidget*>("status")->currentIndex(), 1);
    EXPECT_FALSE(part(empty, "check")->isVisibleTo(&view));
    EXPECT_FALSE(part(empty, "chevron")->isVisibleTo(&view));
    // The row of an empty category still has its "open" part, but pressing it must neither change
    // the path nor give a tap.
    click(part(empty, "open"));
    EXPECT_TRUE(state.clean()->path().empty());
    EXPECT_EQ(Haptics::record().taps, haptics);

    // A category with items: its check circle ticks it all, the chevron opens it without a tap, the row with
    // one.
    CategoryRow* full = row(view, "full");
    EXPECT_EQ(part(full, "check")->toolTip(), "Limpiar todo");
    click(part(full, "check"));
    // "full" is not selected by default, so the click takes it from none to all.
    EXPECT_EQ(state.clean()->stateOf(full->category()), State::all);
    EXPECT_EQ(part(full, "check")->toolTip(), "No limpiar");
    click(part(full, "chevron"));
    EXPECT_EQ(state.clean()->path(), std::vector<std::string>{"full"});
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(Haptics::record().taps, haptics);
    // Clearing the path closes the page at once: detail() is null on the next line without a turn
    // of the event loop. The row pointer stays usable, as the following click shows.
    state.clean()->setPath({});
    EXPECT_EQ(view.detail(), nullptr);
    click(part(full, "open"));
    EXPECT_EQ(state.clean()->path(), std::vector<std::string>{"full"});
    EXPECT_EQ(Haptics::record().taps, haptics + 1);
}

TEST(CleanView, ReturnPressesCleanOnlyWhileItCanBePressed) {
    auto gate = std::make_shared<Gate>();
    AppState state(services({category("a", CleanGroup::system, true,
                                      [gate] {
                                          gate->wait();
                                          return std::vector<CleanItem>{fileItem("/h/a", 4096)};
                                      })},
                            std::make_shared<Calls>()));
    CleanView view(state);
    view.resize(800, 600);
    view.show();
    view.activateWindow();
    // Return is sent to the view and not to the button, so the window has to be active for the key
    // to find its way.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.overview()->confirmation(), nullptr) << "scanning: the clean button is disabled";
    gate->open();
    waitScanned(state);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_NE(view.overview()->confirmation(), nullptr);
    // The deleter's gate is never opened here. Had cancelling started a clean, it would still be
    // waiting there and isCleaning would give it away.
    view.overview()->confirmation()->findChild<QPushButton*>("cancel")->click();
    spin(20);
    EXPECT_TRUE(state.clean()->isCleaning() == false && !state.toast()) << "cancelled: nothing cleaned";
}

TEST(CleanView, TheConfirmationCleansTheBatchItOpenedWith) {
    auto calls = std::make_shared<Calls>();
    // Raised by the test while scans read it in another thread, hence atomic.
    auto round = std::make_shared<std::atomic<int>>(0);
    // The second scan finds one more item, selected by default.
    auto scan = [round] {
        std::vector<CleanItem> items{fileItem("/h/a1", 4096), fileItem("/h/a2", 4096)};
        if (*round > 0) items.push_back(fileItem("/h/a3", 4096));
        return items;
    };
    AppState state(services({category("a", CleanGroup::system, true, scan)}, calls));
    CleanView view(state);
    view.resize(800, 600);
    view.show();
    waitScanned(state);

    click(view.findChild<QPushButton*>("cleanButton"));
    QMessageBox* box = view.overview()->confirmation();
    ASSERT_NE(box, nullptr);
    // Two items of 4096 make 8192. The box keeps this batch even though the selection grows below.
    EXPECT_EQ(box->text(), DeleteConfirmation::title(2, 8192, "Limpiar"));
    ++*round;
    state.clean()->scan();
    waitScanned(state);
    // The new item is selected by default, so the selection now holds three paths while the open
    // box still stands for two.
    ASSERT_EQ(state.clean()->selected().size(), 3u);

    confirm(box);
    // While the clean runs both buttons are disabled and the clean button turns into a spinner.
    auto* clean = view.findChild<QPushButton*>("cleanButton");
    EXPECT_TRUE(state.clean()->isCleaning());
    EXPECT_FALSE(clean->isEnabled());
    EXPECT_TRUE(clean->text().isEmpty());
    EXPECT_TRUE(clean->findChild<Spinner*>()->isVisible());
    EXPECT_FALSE(view.findChild<QPushButton*>("rescanButton")->isEnabled());
    picture(view, "clean/cleaning", {800, 600});
    // Until here the closed gate kept the clean running, which gave the checks and the picture a
    // steady state. The toast that follows marks the end of the clean.
    calls->hold->open();
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }));
    EXPECT_FALSE(clean->findChild<Spinner*>()->isVisible());
    ASSERT_EQ(calls->batches.size(), 1u);
    EXPECT_EQ(calls->batches[0], (std::vector<std::string>{"/h/a1", "/h/a2"}));
    EXPECT_EQ(state.toast()->freed, 8192);
    EXPECT_EQ(state.clean()->selected(), std::set<std::string>{"/h/a3"}) << "the newer item stays selected";
}

TEST(CategoryDetail, ItemsTicksAndTheConfirmedBatch) {
    auto calls = std::make_shared<Calls>();
    // Opened up front because this test looks at results and not at a clean in progress.
    calls->hold->open();
    auto round = std::make_shared<std::atomic<int>>(0);
    auto scan = [round] {
        std::vector<CleanItem> items{fileItem("/h/x.dmg", 8192), fileItem("/h/y", 4096),
                                     fileItem("/h/z", 4096)};
        if (*round > 0) items.push_back(fileItem("/h/w", 4096));
        return items;
    };
    // Not selected by default, so the page starts at "0 de 3" and each tick below can be counted.
    auto optional = category("opt", CleanGroup::personal, false, scan);
    optional.caution = "Revisa la lista.";
    AppState state(services({optional}, calls));
    CleanView view(state);
    view.resize(800, 600);
    view.show();
    waitScanned(state);
    state.clean()->setPath({"opt"});
    CategoryDetail* detail = view.detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(textOf(*detail, "paneTitle"), "Título opt");
    EXPECT_EQ(textOf(*detail, "paneSubtitle"), "0 de 3 seleccionados");
    EXPECT_EQ(textOf(*detail, "cautionText"), "Revisa la lista.");
    EXPECT_EQ(textOf(*detail, "itemCount"), "3 elementos");
    auto* clean = detail->findChild<QPushButton*>("detailClean");
    EXPECT_EQ(clean->text(), "Limpiar 0 KB");
    EXPECT_FALSE(clean->isEnabled());
    auto* markAll = detail->findChild<QPushButton*>("markAll");
    EXPECT_EQ(markAll->text(), "Marcar todo");

    // A click anywhere on a row ticks it; its circle too.
    click(detail->findChild<ItemRow*>("item:/h/x.dmg"));
    click(detail->findChild<ItemRow*>("item:/h/y")->findChild<QAbstractButton*>("check"));
    EXPECT_EQ(state.clean()->selected(), (std::set<std::string>{"/h/x.dmg", "/h/y"}));
    EXPECT_EQ(textOf(*detail, "paneSubtitle"), "2 de 3 seleccionados");
    // 8192 for x.dmg and 4096 for y add up to 12288.
    EXPECT_EQ(clean->text(), "Limpiar " + QString::fromStdString(Bytes::string(12288)));
    EXPECT_EQ(markAll->text(), "Marcar todo");
    click(detail->findChild<ItemRow*>("item:/h/z"));
    EXPECT_EQ(markAll->text(), "Desmarcar todo");
    // Unticks the third item again, so that the batch confirmed below holds two of the three.
    click(detail->findChild<ItemRow*>("item:/h/z"));

    // A rescan while the question is open: the page lists one more item, the batch stays.
    click(clean);
    ASSERT_NE(detail->confirmation(), nullptr);
    ++*round;
    state.clean()->scan();
    waitScanned(state);
    // Ticked after the question was opened: it joins the selection but must not join the batch
    // being confirmed.
    click(detail->findChild<ItemRow*>("item:/h/w"));
    confirm(detail->confirmation());
    ASSERT_TRUE(waitUntil([&] { return !state.clean()->isCleaning() && state.toast().has_value(); }));
    ASSERT_EQ(calls->batches.size(), 1u);
    EXPECT_EQ(calls->batches[0], (std::vector<std::string>{"/h/x.dmg", "/h/y"}));
    spin(20);
    EXPECT_EQ(state.clean()->path(), std::vector<std::string>{"opt"}) << "items are left: the page stays";

    // Cleaning the rest empties the category and returns to the overview.
    detail = view.detail();
    // "/h/z" is unticked and "/h/w" still ticked, so the category is partly selected and the
    // button ticks the rest.
    click(detail->findChild<QPushButton*>("markAll"));
    EXPECT_EQ(state.clean()->stateOf(optional), State::all);
    click(detail->findChild<QPushButton*>("detailClean"));
    confirm(detail->confirmation());
    // Nothing in the test clears the path. The scan function would still return all four items, so
    // the model itself must have dropped the deleted ones and closed the empty category.
    ASSERT_TRUE(waitUntil([&] { return state.clean()->path().empty(); }));
    // The batch follows the order of the page: z comes before w, although w was ticked first and
    // sorts first.
    EXPECT_EQ(calls->batches.back(), (std::vector<std::string>{"/h/z", "/h/w"}));
    EXPECT_EQ(view.detail(), nullptr);
}

TEST(CategoryDetail, AFailedItemKeepsThePageOpenAndRevealGoesToTheFileManager) {
    auto calls = std::make_shared<Calls>();
    calls->hold->open();
    calls->refuse = {"/h/stuck"};
    // Declared before the view, whose callback writes to it by reference, so it outlives the view.
    std::vector<std::string> revealed;
    AppState state(services({category("a", CleanGroup::system, true,
                                      {fileItem("/h/stuck", 4096), commandItem("sim-1", "iPhone", 100)})},
                            calls));
    CleanView view(state, nullptr, [&](const std::string& location) { revealed.push_back(location); });
    view.resize(800, 600);
    view.show();
    waitScanned(state);
    state.clean()->setPath({"a"});
    CategoryDetail* detail = view.detail();
    // A command item has no file to show, so its row has no reveal button.
    EXPECT_EQ(detail->findChild<ItemRow*>("item:sim-1")->findChild<QAbstractButton*>("reveal"), nullptr);
    click(detail->findChild<ItemRow*>("item:/h/stuck")->findChild<QAbstractButton*>("reveal"));
    EXPECT_EQ(revealed, std::vector<std::string>{"/h/stuck"});
    EXPECT_EQ(state.clean()->selected().size(), 2u) << "the reveal button does not tick the row";

    click(detail->findChild<QPushButton*>("detailClean"));
    confirm(detail->confirmation());
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }));
    spin(20);
    EXPECT_EQ(state.toast()->failures, 1);
    EXPECT_EQ(state.clean()->path(), std::vector<std::string>{"a"});
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_NE(view.detail()->findChild<ItemRow*>("item:/h/stuck"), nullptr);
    // The command item is gone, and the refused file stays listed but is no longer ticked: 0 of 1.
    EXPECT_EQ(textOf(*view.detail(), "paneSubtitle"), "0 de 1 seleccionados");
}

TEST(CleanView, OnAFixtureHomeScansShowsAndCleans) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const std::string cache = home.file("Library/Caches/com.example.editor/blob", 40960);
    home.file("Library/Caches/com.example.browser/data", 409600);
    const std::string log = home.file("Library/Logs/editor.log", 12288);
    home.file(".Trash/viejo.txt", 81920);
    home.file("Downloads/instalador.dmg", 204800);
    home.file("Downloads/Notas.pkg", 8192);
    const std::string old = home.file("Downloads/viejo.zip", 16384);
    // Makes the archive 120 days old, which puts it among the old downloads. The other files keep
    // their fresh dates.
    setDates(old, std::chrono::system_clock::now() - std::chrono::hours(24 * 120));
    auto gate = std::make_shared<Gate>();
    auto categories = CleanCatalog::make(home.roots());
    // Each real scan is wrapped behind the gate. The lambda copies the old function before c.scan
    // is replaced; calling through c instead would make the wrapper call itself.
    for (auto& c : categories)
        c.scan = [gate, scan = c.scan] {
            gate->wait();
            return scan();
        };
    AppState state(services(categories, nullptr));
    CleanView view(state);
    const QSize size(860, 1120);
    picture(view, "clean/scanning", size);
    EXPECT_EQ(textOf(view, "summaryCount"), "0 de 18 zonas revisadas");

    gate->open();
    waitScanned(state);
    picture(view, "clean/scanned", size);
    // The .dmg and the .pkg count as installers; the .zip does not.
    EXPECT_EQ(textOf(*row(view, "installers"), "count"), "2 elementos");
    EXPECT_EQ(textOf(*row(view, "logs"), "count"), "1 elemento");
    EXPECT_EQ(textOf(*row(view, "docker"), "nothing"), "Nada que limpiar");

    click(part(row(view, "olddownloads"), "chevron"));
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(textOf(*view.detail(), "cautionText"), "Revisa la lista: son tus archivos.");
    // Old downloads are not ticked by default, so the file has to be ticked here to be part of the
    // clean.
    click(view.detail()->findChild<ItemRow*>(QStringLiteral("item:") + QString::fromStdString(old)));
    picture(view, "clean/category", size);
    state.clean()->setPath({});
    spin(20);
    click(part(row(view, "installers"), "chevron"));
    click(view.detail()->findChild<ItemRow*>(QStringLiteral("item:") +
                                             QString::fromStdString(home.path("Downloads/instalador.dmg"))));

    state.clean()->setPath({});
    spin(20);
    // One clean from the overview covers the default selection and the single items ticked on the
    // two pages.
    click(view.findChild<QPushButton*>("cleanButton"));
    confirm(view.overview()->confirmation());
    // Real files are deleted here, so the wait gets a longer limit.
    ASSERT_TRUE(waitUntil([&] { return state.toast().has_value(); }, 20000));
    // The item is the whole folder "com.example.editor", so the parent of the blob has to go, not
    // just the blob.
    EXPECT_FALSE(TempTree::exists(Path::parent(cache)));
    EXPECT_FALSE(TempTree::exists(log));
    EXPECT_FALSE(TempTree::exists(home.path("Downloads/instalador.dmg")));
    EXPECT_TRUE(TempTree::exists(home.path("Downloads/Notas.pkg"))) << "not ticked";
    EXPECT_FALSE(TempTree::exists(old));
    EXPECT_EQ(state.toast()->failures, 0);
    // The sum is 765952 bytes and leaves out the 8192 of the unticked Notas.pkg. It is a lower
    // bound, so a larger reported figure passes too.
    EXPECT_GE(state.toast()->freed, 40960 + 409600 + 12288 + 81920 + 204800 + 16384);
    picture(view, "clean/cleaned", size);
}

// Tab walks the category rows' parts and the items of a page; Space acts as a click does.
TEST(CleanView, TabReachesRowsCirclesAndItemsAndSpaceActs) {
    AppState state(
        services({category("a", CleanGroup::system, false,
                           std::vector<CleanItem>{fileItem("/h/a1", 4096), fileItem("/h/a2", 8192)})},
                 std::make_shared<Calls>()));
    CleanView view(state);
    view.resize(960, 620);
    view.show();
    view.activateWindow();
    // Qt reports a focus widget only in an active window, and the whole test steers by
    // QApplication::focusWidget().
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    waitScanned(state);

    // Tab from the top until the category's circle has the focus.
    QStringList stops;
    // At most 12 steps, so a circle that Tab cannot reach fails the test instead of looping
    // forever. The names of the stops go into the failure message.
    for (int i = 0; i < 12 && QApplication::focusWidget() != part(row(view, "a"), "check"); ++i) {
        // The key goes to the widget with the focus, or to the view as long as nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
        if (QWidget* f = QApplication::focusWidget()) stops << f->objectName();
    }
    ASSERT_EQ(QApplication::focusWidget(), part(row(view, "a"), "check")) << stops.join(' ').toStdString();
    EXPECT_TRUE(stops.contains("open")) << "the row itself is a stop before its circle";
    picture(view, QStringLiteral("Views/CleanView/focus-on-check"), {960, 620});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(state.clean()->stateOf(state.clean()->categories()[0]), State::all);
    // The second Space clears the selection again, so the check at the end can expect "/h/a1"
    // alone.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(state.clean()->stateOf(state.clean()->categories()[0]), State::none);

    // The chevron is the next stop; Space on it opens the page, where Tab reaches an item row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), part(row(view, "a"), "chevron"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_NE(view.detail(), nullptr);
    auto* first = view.detail()->findChild<ItemRow*>("item:/h/a1");
    for (int i = 0; i < 12 && QApplication::focusWidget() != first; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(first->findChild<QWidget*>("reveal")->isVisible())
        << "the keyboard in the row shows its button";
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(state.clean()->selected(), (std::set<std::string>{"/h/a1"}));
    picture(view, QStringLiteral("Views/CleanView/focus-on-item"), {960, 620});
}

// The Finder button shows on any row under the pointer, ticked or not, and hides when it leaves.
TEST(CategoryDetail, TheFinderButtonShowsUnderThePointerOnEveryRow) {
    // Nothing is ticked by default, so the one click below leaves one row ticked and the other
    // not, and the loop covers both cases.
    AppState state(
        services({category("a", CleanGroup::personal, false,
                           std::vector<CleanItem>{fileItem("/h/a1", 4096), fileItem("/h/a2", 8192)})},
                 std::make_shared<Calls>()));
    CleanView view(state);
    view.resize(1600, 1000);
    view.show();
    waitScanned(state);
    state.clean()->setPath({"a"});
    ASSERT_NE(view.detail(), nullptr);
    click(view.detail()->findChild<ItemRow*>("item:/h/a2")); // ticked; /h/a1 stays unticked
    for (const char* id : {"item:/h/a1", "item:/h/a2"}) {
        auto* row = view.detail()->findChild<ItemRow*>(id);
        auto* reveal = row->findChild<QWidget*>("reveal");
        EXPECT_FALSE(reveal->isVisible()) << id;
        // The enter event is made by hand and sent straight to the row, so the result does not
        // depend on where the real pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(row, &enter);
        EXPECT_TRUE(reveal->isVisible()) << id;
        // Drawn, not merely shown: the button's pixels differ from the row without it.
        const QImage shot = row->grab().toImage();
        // The geometry is relative to the button's parent, so it matches the picture of the row
        // only while the button is a direct child of that row.
        const QRect r = reveal->geometry();
        QSet<QRgb> colours;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                colours.insert(shot.pixel(x, y));
        // A flat background would give a single colour; more than two mean that a symbol was
        // painted there.
        EXPECT_GT(colours.size(), 2) << id;
        if (QString(id) == "item:/h/a1")
            picture(view, QStringLiteral("Views/CleanView/hover-unticked-row"), {1600, 1000});
        // Sent before the next row gets its turn, so each row shows that its button hides again.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        EXPECT_FALSE(reveal->isVisible()) << id;
    }
}
