/*
 * Renders one picture of the desktop app from a throwaway data folder. render fills a scratch
 * directory with the requested history, index and combine files and the aim offset, and can add
 * demo pressure traces to the history and run demo boards up to the present. It then builds the
 * app on that folder and sets page state, view, menu, selection and open dialogs from Options.
 * After that it types any requested text, paints a single frame into an image and can list the
 * named rectangles the pages registered. Everything in the scratch folder is removed when render
 * returns or throws.
 */
#include "snapshot.h"

#include "analytics/aim.h"
#include "app/desktop_app.h"
#include "core/atomic_file.h"
#include "core/user_data.h"
#include "ui/aim_dialog.h"
#include "ui/assets.h"
#include "ui/autofill_dialog.h"
#include "ui/bag_page.h"
#include "ui/canvas_widget.h"
#include "ui/custom_club_dialog.h"
#include "ui/dispersion_page.h"
#include "ui/fitting_page.h"
#include "ui/overview_page.h"
#include "ui/range_page.h"
#include "ui/shot_table_page.h"
#include "ui/spec_editor.h"
#include "ui/swing_lab_page.h"

#include "pressure_state.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace twk::snapshot {

namespace fs = std::filesystem;

namespace {

// A scratch folder that goes away with the snapshot.
class Scratch {
public:
    Scratch() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string.
        std::string pattern = (fs::temp_directory_path() / "twk-snapshot-XXXXXX").string();
        // A null result means no folder was created, so construction stops with an exception.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
    }
    ~Scratch() {
        // Errors during removal are swallowed so the destructor never throws.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Unknown names yield nullopt, which render turns into an invalid_argument naming the view.
std::optional<ui::dispersion::DispersionView> dispersion_view_named(const std::string& name) {
    using ui::dispersion::DispersionView;
    if (name == "split") return DispersionView::split;
    if (name == "topdown") return DispersionView::topdown;
    if (name == "side") return DispersionView::side;
    return std::nullopt;
}

const char* view_name(ui::dispersion::DispersionView view) {
    using ui::dispersion::DispersionView;
    return view == DispersionView::split ? "split" : view == DispersionView::topdown ? "topdown" : "side";
}

std::optional<ui::fitting::FittingView> fitting_view_named(const std::string& name) {
    using ui::fitting::FittingView;
    if (name == "split") return FittingView::split;
    if (name == "topdown") return FittingView::topdown;
    if (name == "side") return FittingView::side;
    return std::nullopt;
}

const char* view_name(ui::fitting::FittingView view) {
    using ui::fitting::FittingView;
    return view == FittingView::split ? "split" : view == FittingView::topdown ? "topdown" : "side";
}

// Scans every column and returns the first whose key matches exactly; no match yields nullopt.
std::optional<ui::TableColumn> table_column_named(const std::string& key) {
    for (size_t i = 0; i < ui::TABLE_COLUMN_COUNT; ++i) {
        const auto column = static_cast<ui::TableColumn>(i);
        if (ui::column_key(column) == key) return column;
    }
    return std::nullopt;
}

// A club or ball name as one word of the hits list.
std::string word(std::string text) {
    // "7 Iron" becomes "7_Iron", so a hit name such as "card_7_Iron" stays one word.
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

// Gathers the hit rectangles of the face, range, dispersion, table, bag, fitting and swing lab
// pages under stable names. Rectangles a page did not set are skipped by add.
std::vector<NamedRect> registered_rects(ui::Shell& shell) {
    std::vector<NamedRect> rects;
    auto add = [&](const std::string& name, const std::optional<ui::Rect>& rect) {
        // An empty optional adds nothing, so the list holds only what the frame actually has.
        if (rect) rects.push_back({name, rect->x1, rect->y1, rect->x2, rect->y2});
    };
    const auto& face = shell.hits<ui::ContactFaceHits>();
    add("face", face.face);
    add("clear_mark", face.clear);
    add("range_button", shell.hits<ui::RangeHits>().range_launch_web_rect);
    const auto& dispersion = shell.hits<ui::DispersionHits>();
    for (const auto& tab : dispersion.design_dispersion_tab_rects)
        add(std::string("tab_") + view_name(tab.payload), tab.rect);
    add("split_toggle", dispersion.dispersion_split_rect);

    const auto& table = shell.hits<ui::ShotTableHits>();
    for (const auto& header : table.table_header_rects)
        add("header_" + std::string(ui::column_key(header.payload)), header.rect);
    for (const auto& cell : table.table_checkbox_rects)
        add("excl_" + std::to_string(cell.payload), cell.rect);
    for (const auto& row : table.table_row_rects)
        add("row_" + std::to_string(row.payload), row.rect);

    const auto& bag = shell.hits<ui::BagHits>();
    for (const auto& pill : bag.scope_pills)
        add("scope_" + pill.payload, pill.rect);
    add("autofill", bag.autofill_button);
    add("add_club", bag.add_club_button);
    add("add_ball", bag.add_ball_chip);
    // Each bag hit list gets its own prefix, followed by the item's name in word form.
    const std::pair<const char*, const std::vector<ui::HitItem<std::string>>*> named[] = {
        {"ball_remove_", &bag.ball_removes}, {"ball_", &bag.ball_chips}, {"card_", &bag.club_cards},
        {"edit_", &bag.edit_buttons},        {"up_", &bag.up_buttons},   {"down_", &bag.down_buttons}};
    for (const auto& [prefix, items] : named) {
        for (const auto& item : *items)
            add(prefix + word(item.payload), item.rect);
    }

    const auto& fitting = shell.hits<ui::FittingHits>();
    for (const auto& tab : fitting.view_tabs)
        add(std::string("fitting_tab_") + view_name(tab.payload), tab.rect);
    for (const auto& chip : fitting.club_chips)
        add("chip_" + word(chip.payload), chip.rect);
    add("new_club", fitting.new_club);
    const auto& swing_lab = shell.hits<ui::SwingLabHits>();
    add("demo", swing_lab.demo);
    add("hardware", swing_lab.hardware);
    add("tare", swing_lab.tare);
    return rects;
}

} // namespace

QImage render(const Options& options, std::vector<NamedRect>* hits) {
    // The scratch folder lives until render returns, and everything below reads from it.
    Scratch scratch;
    const fs::path data_dir = scratch.path() / "data";
    fs::create_directories(data_dir);
    // The data folder is freshly created, so the copy never meets an existing history file.
    if (options.history) fs::copy_file(*options.history, data_dir / HISTORY_NAME);
    // Traces are added to the copied history and written back before the app reads it.
    if (!options.pressure_traces.empty()) {
        Json history = parse_json(read_text_file((data_dir / HISTORY_NAME).string()));
        store_demo_traces(history, options.pressure_traces, data_dir, scratch.path());
        atomic_write_json(data_dir / HISTORY_NAME, history);
    }
    std::optional<DemoBoards> boards;
    // The board clock starts pressure_demo seconds before now, so the run to now below plays that
    // many seconds of swinging.
    if (options.pressure_demo > 0.0) boards.emplace(scratch.path(), monotonic_seconds(), options.pressure_demo);
    if (options.index_history) fs::copy_file(*options.index_history, data_dir / INDEX_HISTORY_NAME);
    if (options.combine_history) fs::copy_file(*options.combine_history, data_dir / COMBINE_HISTORY_NAME);
    const fs::path aim_file = scratch.path() / "aim.json";
    // The aim file is written only for a nonzero offset.
    if (options.aim_offset != 0.0) save_aim_offset(options.aim_offset, aim_file);

    AppPaths paths{data_dir,
                   {},
                   options.assets.empty() ? ui::asset_dir() : options.assets,
                   bundle_dir() / "data",
                   aim_file};
    Channels channels;
    QWidget window;
    window.resize(options.width, options.height);
    // The app gets the demo manager when boards exist; otherwise it gets null.
    TarnwickDesktopApp app(window, channels, paths, boards ? &boards->manager() : nullptr);
    // The demo's frames end now, so the page sees a board that is streaming.
    if (boards) boards->run_until(monotonic_seconds(), [&app] { app.pressure().poll_pressure_stream(); });
    // Without a layout option, the app is pointed at a scratch path that this code never writes.
    app.shell().overlay_layout_file = options.layout ? *options.layout : scratch.path() / "no-layout.json";
    if (!options.dispersion_view.empty()) {
        const auto view = dispersion_view_named(options.dispersion_view);
        // A bad view name ends the render with an exception instead of drawing a default view.
        if (!view) throw std::invalid_argument("no dispersion view named " + options.dispersion_view);
        app.shell().state<ui::DispersionState>().dispersion_view_submode = *view;
    }
    app.shell().state<ui::DispersionState>().dispersion_split_by_ball = options.split_by_ball;
    if (!options.table_sort.empty()) {
        const auto column = table_column_named(options.table_sort);
        if (!column) throw std::invalid_argument("no table column named " + options.table_sort);
        app.shell().state<ui::ShotTableState>().table_sort_col = *column;
    }
    // Sorting is ascending unless descending is requested, even when no sort column is given.
    app.shell().state<ui::ShotTableState>().table_sort_asc = !options.table_descending;
    app.shell().state<ui::ShotTableState>().table_scroll_offset = options.table_scroll;
    if (!options.bag_scope.empty()) app.equipment().bag_scope = options.bag_scope;
    app.shell().state<ui::BagPageState>().bag_scroll_offset = options.bag_scroll;
    if (!options.fitting_view.empty()) {
        const auto view = fitting_view_named(options.fitting_view);
        if (!view) throw std::invalid_argument("no fitting view named " + options.fitting_view);
        app.shell().state<ui::FittingState>().fitting_submode = *view;
    }

    ui::UiState& ui = app.ui_state();
    // The mode number is cast straight to a view, so it must be a valid View value.
    ui.view_mode = static_cast<ui::View>(options.mode);
    if (options.left_handed) app.equipment().is_left_handed = *options.left_handed;
    ui.sidebar_collapsed = options.drawer_collapsed;
    // Menu names other than these two leave the menu as it is.
    if (options.menu == "session") ui.menu = ui::Menu::session;
    if (options.menu == "filter") ui.menu = ui::Menu::filter;
    if (options.select) app.store().select_shot(*options.select);
    if (options.aim_dialog) {
        // Typed the way the golfer types it: the distance, Tab, the lateral offset.
        ui::open_aim_dialog(app.shell());
        // Each character is sent as its own key press, the way typing reaches the dialog.
        auto type = [&](const std::string& text) {
            for (char c : text)
                app.shell().handle_key_press(ui::KeyPress{ui::Key::character, std::string(1, c)});
        };
        type(options.aim_distance);
        // Tab moves from the distance field to the lateral field.
        app.shell().handle_key_press(ui::KeyPress{ui::Key::tab, "\t"});
        type(options.aim_lateral);
    }
    if (!options.editor.empty()) {
        // "spec:NAME" opens the editor on the name after the five-character prefix.
        if (options.editor == "spec")
            ui::open_club_spec_editor(app.shell());
        else if (options.editor.starts_with("spec:"))
            ui::open_club_spec_editor(app.shell(), options.editor.substr(5));
        else if (options.editor == "autofill")
            ui::open_autofill_modal(app.shell());
        else if (options.editor == "custom")
            ui::open_custom_club_modal(app.shell());
        else
            throw std::invalid_argument("no editor named " + options.editor);
        // The typed text goes to whichever editor was just opened.
        for (char c : options.editor_typed)
            app.shell().handle_key_press(ui::KeyPress{ui::Key::character, std::string(1, c)});
    }
    if (options.combine_run) {
        app.combine().apply_range_combine(parse_json(read_text_file(options.combine_run->string())));
        ui.copy_feedback.reset(); // the start notice, long gone when a golfer looks at the page
    }
    // A toast is set after the combine start notice is cleared, so a requested toast still shows.
    if (!options.toast.empty()) ui.copy_feedback = options.toast;
    if (!options.banner.empty()) ui.persistence_error = options.banner;

    // The image starts black before the frame is painted onto it.
    QImage image(options.width, options.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    ui::paint_frame(painter, options.width, options.height,
                    [&](ui::Canvas& canvas) { app.draw_screen(canvas); });
    // Painting is finished before the image is returned.
    painter.end();
    // Hits are read after the frame is drawn, so they match this picture.
    if (hits) *hits = registered_rects(app.shell());
    return image;
}

} // namespace twk::snapshot
