/*
 * Lists the clients of the privacy permissions, one row each, with a menu to take permissions
 * away, open the settings or reveal the program. Control runs in a circle: a menu action or button
 * calls PerformanceModel, the model's signals lead to rebuild(), and that reads the model again
 * and lays out the rows for the current filter. A row is reused when its client is unchanged or
 * its alert is open. Page and rows refer to AppState, which must outlive them, while the handlers
 * that reset permissions guard the model with a QPointer.
 */
#include "Views/Performance/PrivacyPage.h"

#include "App/Models/AppState.h"
#include "App/Models/PerformanceModel.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"
#include "Views/Performance/PerformanceWidgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace {
QString text(const std::string& s) {
    return QString::fromStdString(s);
}
// True for whatever stat() can reach, directories included, and it follows symbolic links. A
// missing file, a dangling link or a folder that may not be searched gives false.
bool regularOrAny(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}
} // namespace

// The arguments are moved into the members, so the body must read client_ and not the emptied
// parameter.
PrivacyClientRow::PrivacyClientRow(AppState& state, PrivacyClient client, PerformanceActions actions,
                                   std::function<bool(const std::string&)> fileExists, QWidget* parent)
    : QWidget(parent), state_(state), client_(std::move(client)), actions_(std::move(actions)),
      fileExists_(std::move(fileExists)) {
    setObjectName(QStringLiteral("client:") + text(client_.client));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    line->addWidget(new AppIcon(
        client_.appURL, client_.isPath ? QStringLiteral("terminal") : QStringLiteral("app.dashed"), this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = Form::label(text(client_.name()), Theme::TextStyle::body);
    name->setObjectName(QStringLiteral("name"));
    // The name comes from outside. Without plain text, QLabel would guess the format and could
    // render a name containing tags as markup.
    name->setTextFormat(Qt::PlainText);
    nameLine->addWidget(name);
    if (client_.isOrphan()) {
        auto* badge = Form::label(QStringLiteral("Sin app"), Theme::TextStyle::caption, Theme::Level::primary,
                                  QFont::DemiBold);
        badge->setObjectName(QStringLiteral("badge"));
        QFont small = badge->font();
        small.setPointSizeF(small.pointSizeF() * 0.92);
        badge->setFont(small);
        Form::tint(badge, Theme::color(NamedColor::orange));
        nameLine->addWidget(badge);
    }
    nameLine->addStretch(1);
    titles->addLayout(nameLine);
    auto* grants =
        Form::label(PerformanceTexts::grantLine(client_), Theme::TextStyle::caption, Theme::Level::secondary);
    grants->setObjectName(QStringLiteral("grants"));
    grants->setTextFormat(Qt::PlainText);
    grants->setWordWrap(true);
    // Room for two lines plus 2 pixels: with a line spacing of 14 the limit is 30. Further wrapped
    // lines are cut off.
    grants->setMaximumHeight(QFontMetrics(grants->font()).lineSpacing() * 2 + 2);
    titles->addWidget(grants);
    const QString hint = PerformanceTexts::pathHint(client_);
    if (!hint.isEmpty()) {
        auto* hintLabel = Form::label(hint, Theme::TextStyle::caption, Theme::Level::tertiary);
        hintLabel->setObjectName(QStringLiteral("hint"));
        hintLabel->setWordWrap(true);
        titles->addWidget(hintLabel);
    }
    line->addLayout(titles, 1);
    button_ = new MenuButton(this);
    button_->setObjectName(QStringLiteral("actions"));
    button_->setToolTip(PerformanceTexts::privacyTooltip(client_));
    // Capturing `this` works because the button is a child of the row and is destroyed with it.
    button_->setBuilder([this](QMenu* m) { fill(m); });
    line->addWidget(button_);
}

// Each call empties and refills the same menu, so entries obtained from an earlier call must not
// be kept.
QMenu* PrivacyClientRow::menu() {
    return button_->freshMenu();
}

// Only adds entries and relies on freshMenu() having cleared the menu. What is offered, and in
// what order, is decided by privacyMenu(); this method turns each entry into an action and wires
// it up.
void PrivacyClientRow::fill(QMenu* menu) {
    using A = PerformanceTexts::PrivacyAction;
    const QColor iconColor = menu->palette().color(QPalette::Text);
    // Checked again on each opening, so the menu follows a program that was deleted meanwhile.
    // Clients that are not paths never reach the file check.
    const bool programExists = client_.isPath && fileExists_ && fileExists_(client_.client);
    // Created at the first removeOne entry, which fixes the submenu's place in the menu. With no
    // such entry there is no empty submenu.
    QMenu* single = nullptr;
    // The model may be gone by the time an action fires; the pointer is then null and the handler
    // does nothing.
    QPointer<PerformanceModel> model(state_.performance());
    // The handlers carry their own copy because a reset can end in privacyChanged, and the page's
    // rebuild may then delete this row while the call is still running.
    const PrivacyClient client = client_;
    for (const auto& entry : PerformanceTexts::privacyMenu(client_, programExists)) {
        if (entry.action == A::divider) {
            menu->addSeparator();
            continue;
        }
        if (entry.action == A::removeOne) {
            if (!single) single = menu->addMenu(QStringLiteral("Quitar un permiso"));
            QAction* action = single->addAction(PerformanceLayout::menuTitle(entry.text));
            connect(action, &QAction::triggered, this, [model, client, services = entry.services] {
                if (model) model->resetPrivacy(client, services);
            });
            continue;
        }
        QAction* action = menu->addAction(Theme::symbolIcon(entry.symbol, iconColor),
                                          PerformanceLayout::menuTitle(entry.text));
        switch (entry.action) {
        case A::removeAll:
            connect(action, &QAction::triggered, this, &PrivacyClientRow::confirmRemoveAll);
            break;
        case A::removeDenied:
            connect(action, &QAction::triggered, this, [model, client, services = entry.services] {
                if (model) model->resetPrivacy(client, services);
            });
            break;
        case A::openSettings:
            // The pane is read while the menu is built, so an openSettings entry must carry at
            // least one service.
            connect(action, &QAction::triggered, this,
                    [open = actions_.openPrivacySettings, pane = entry.services.front().pane] {
                        if (open) open(pane);
                    });
            break;
        case A::copyPath:
            connect(action, &QAction::triggered, this, [copy = actions_.copy, path = client_.client] {
                if (copy) copy(path);
            });
            break;
        case A::revealProgram:
            connect(action, &QAction::triggered, this, [reveal = actions_.reveal, path = client_.client] {
                if (reveal) reveal(path);
            });
            break;
        case A::revealApp:
            // The address is dereferenced here and not at the click, so a revealApp entry requires
            // a client with appURL set.
            connect(action, &QAction::triggered, this, [reveal = actions_.reveal, url = *client_.appURL] {
                if (reveal) reveal(url);
            });
            break;
        // Both were handled by the `continue` branches above. They are named because the switch
        // has no default, which lets a compiler warn about a new action without a case.
        case A::removeOne:
        case A::divider:
            break;
        }
    }
}

// Allows one alert at a time per row. The client is copied when the question is asked, so the
// answer applies to what the alert described. Unlike the menu's other resets, this one passes no
// list of services.
void PrivacyClientRow::confirmRemoveAll() {
    if (confirmation_) return;
    QPointer<PerformanceModel> model(state_.performance());
    confirmation_ = confirmAction(this, PerformanceTexts::privacyAlertTitle(client_),
                                  PerformanceTexts::privacyAlertMessage(), QStringLiteral("Quitar"),
                                  [model, client = client_] {
                                      if (model) model->resetPrivacy(client);
                                  });
}

PrivacyPage::PrivacyPage(AppState& state, PerformanceActions actions, std::function<void()> back,
                         QWidget* parent, std::function<bool(const std::string&)> fileExists)
    : QWidget(parent), state_(state), actions_(std::move(actions)),
      fileExists_(fileExists ? std::move(fileExists)
                             : std::function<bool(const std::string&)>(&regularOrAny)) {
    setObjectName(QStringLiteral("privacyPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new PaneHeader(QStringLiteral("Permisos de privacidad"), this);
    auto* backButton = new QToolButton(this);
    backButton->setObjectName(QStringLiteral("back"));
    backButton->setAutoRaise(true);
    backButton->setIcon(
        Theme::symbolIcon(QStringLiteral("chevron.left"), palette().color(QPalette::ButtonText)));
    backButton->setToolTip(QStringLiteral("Rendimiento"));
    header->addLeading(backButton);
    // The callback is moved into the handler, so the parameter is empty from here on.
    connect(backButton, &QToolButton::clicked, this, [back = std::move(back)] {
        if (back) back();
    });

    // The segmented filter "Mostrar".
    auto* picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("filter"));
    picker->setAccessibleName(QStringLiteral("Mostrar"));
    auto* segmentsLine = new QHBoxLayout(picker);
    segmentsLine->setContentsMargins(0, 0, 0, 0);
    segmentsLine->setSpacing(0);
    segments_ = new QButtonGroup(picker);
    const QColor ink = palette().color(QPalette::ButtonText);
    QColor fill = ink;
    fill.setAlpha(22);
    QColor on = ink;
    on.setAlpha(60);
    for (auto f : PerformanceTexts::allFilters) {
        auto* segment = new QPushButton(PerformanceTexts::rawValue(f), picker);
        segment->setObjectName(QStringLiteral("segment:") + PerformanceTexts::rawValue(f));
        segment->setCheckable(true);
        segment->setChecked(f == filter_);
        // The colours need the HexArgb form, since the default form drops the alpha and would
        // paint solid segments. Black ink gives #16000000 for alpha 22 and #3c000000 for alpha 60.
        segment->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; padding: 4px 12px; }"
                           "QPushButton:checked { background: %2; }")
                .arg(fill.name(QColor::HexArgb), on.name(QColor::HexArgb)));
        // The filter's integer value serves as the button's id: idClicked hands it back for the
        // cast below, and setFilter() finds the button by it.
        segments_->addButton(segment, int(f));
        segmentsLine->addWidget(segment);
    }
    connect(segments_, &QButtonGroup::idClicked, this,
            [this](int id) { setFilter(PerformanceTexts::Filter(id)); });
    header->addTrailing(picker);
    column->addWidget(header);

    auto* page = new FormPage(this);
    column->addWidget(page, 1);
    orphans_ = page->addSection();
    orphans_->setObjectName(QStringLiteral("orphanSection"));
    orphanText_ = Form::label({}, Theme::TextStyle::body);
    orphanText_->setObjectName(QStringLiteral("orphanText"));
    removeOrphans_ = new QPushButton(QStringLiteral("Quitar todas"));
    removeOrphans_->setObjectName(QStringLiteral("removeOrphans"));
    orphans_->addRow(PerformanceLayout::warningRow(orphanText_, removeOrphans_, 2));
    QPointer<PerformanceModel> model(state_.performance());
    connect(removeOrphans_, &QPushButton::clicked, this, [model] {
        if (model) model->resetOrphanPrivacy();
    });

    list_ = page->addSection();
    list_->setObjectName(QStringLiteral("listSection"));
    // Has no parent yet; rebuild(), at the end of the constructor, gives it one.
    empty_ = Form::label({}, Theme::TextStyle::body, Theme::Level::secondary);
    empty_->setObjectName(QStringLiteral("empty"));
    auto* footer = new QWidget;
    auto* footerLine = new QHBoxLayout(footer);
    footerLine->setContentsMargins(4, 0, 4, 0);
    footerLine->setSpacing(12);
    auto* words = Form::label(
        QStringLiteral(
            "Quitar un permiso no borra la app: si lo vuelve a necesitar, macOS lo pedirá otra vez."),
        Theme::TextStyle::footnote, Theme::Level::secondary);
    words->setWordWrap(true);
    footerLine->addWidget(words, 1);
    auto* settings = new QPushButton(QStringLiteral("Privacidad en Ajustes…"));
    settings->setObjectName(QStringLiteral("privacySettings"));
    Form::link(settings);
    settings->setFont(Theme::font(Theme::TextStyle::footnote));
    footerLine->addWidget(settings, 0, Qt::AlignTop);
    PerformanceLayout::addFooter(list_, footer);
    // No particular pane is asked for here, while the entry in a row's menu passes the pane of its
    // first service.
    connect(settings, &QPushButton::clicked, this, [open = actions_.openPrivacySettings] {
        if (open) open(std::nullopt);
    });

    // Each of these signals can change something rebuild() shows: the rows, the empty text held
    // back during loading, the state of the orphan button, or the wording that depends on full
    // disk access.
    connect(state_.performance(), &PerformanceModel::privacyChanged, this, &PrivacyPage::rebuild);
    connect(state_.performance(), &PerformanceModel::isLoadingChanged, this, &PrivacyPage::rebuild);
    connect(state_.performance(), &PerformanceModel::resettingPrivacyChanged, this, &PrivacyPage::rebuild);
    connect(&state_, &AppState::hasFullDiskAccessChanged, this, &PrivacyPage::rebuild);
    // Must come last, because it uses the sections, labels and buttons created above.
    rebuild();
}

// The segment is checked even if the filter stays the same, so buttons and filter agree when the
// call comes from code. setChecked() does not emit idClicked, so this cannot call itself again.
void PrivacyPage::setFilter(PerformanceTexts::Filter filter) {
    if (auto* b = segments_->button(int(filter))) b->setChecked(true);
    if (filter == filter_) return;
    filter_ = filter;
    rebuild();
}

// Walks the visible clients rather than rows_, which is a map ordered by key, so the result
// follows the order on screen. A client that has no row yet is skipped.
std::vector<PrivacyClientRow*> PrivacyPage::rows() const {
    std::vector<PrivacyClientRow*> out;
    for (const auto& client : PerformanceTexts::visible(state_.performance()->privacy(), filter_))
        if (auto it = rows_.find(client.client); it != rows_.end()) out.push_back(it->second);
    return out;
}

// Works in three steps: take the reusable rows out of the card, clear the card, then add kept and
// new rows in the order of `shown`. Changing that order would delete widgets that are still
// needed.
void PrivacyPage::rebuild() {
    const PerformanceModel* model = state_.performance();
    const int orphans = PerformanceTexts::removableOrphans(model->privacy());
    orphans_->setVisible(orphans > 0);
    orphanText_->setText(PerformanceTexts::privacyOrphanLine(orphans));
    removeOrphans_->setEnabled(!model->resettingPrivacy());

    const auto shown = PerformanceTexts::visible(model->privacy(), filter_);
    // Rows are the clients': one whose client is unchanged, or whose question is open, stays as it is.
    auto old = std::move(rows_);
    // A moved-from map has no guaranteed content, so it is emptied explicitly before being filled
    // again.
    rows_.clear();
    std::map<std::string, PrivacyClientRow*> kept;
    for (const auto& client : shown) {
        auto it = old.find(client.client);
        // Say A, B and C have rows and the model now shows A, a changed B and a new D. A is kept,
        // B is kept only while its alert is open, C goes with the card and D gets a new row. A B
        // kept this way still shows its old client until a later rebuild replaces it.
        if (it == old.end() || (it->second->client() != client && !it->second->confirmation())) continue;
        it->second->setParent(nullptr); // out of the card before it is cleared
        kept.emplace(client.client, it->second);
        old.erase(it);
    }
    // Moved out of the card first, because clearRows() would otherwise delete it and leave empty_
    // dangling.
    empty_->setParent(this); // kept, hidden, while rows or nothing show
    empty_->hide();
    list_->clearRows(); // deletes the rows not kept
    for (const auto& client : shown) {
        auto it = kept.find(client.client);
        auto* row =
            it != kept.end() ? it->second : new PrivacyClientRow(state_, client, actions_, fileExists_);
        rows_.emplace(client.client, row);
        list_->addRow(row);
        // Taking a kept row out of its parent hid it, so it has to be shown again explicitly.
        row->show();
    }
    // While loading, an empty list shows neither rows nor text, so the page does not claim there
    // is nothing before the result is in.
    if (shown.empty() && !model->isLoading()) {
        empty_->setText(PerformanceTexts::privacyEmpty(state_.hasFullDiskAccess()));
        list_->addRow(empty_);
        empty_->show();
    }
}
