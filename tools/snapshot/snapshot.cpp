#include "snapshot.h"

#include "analytics/aim.h"
#include "app/desktop_app.h"
#include "core/atomic_file.h"
#include "ui/assets.h"
#include "ui/canvas_widget.h"

#include <QPainter>
#include <cstdlib>
#include <stdexcept>

namespace twk::snapshot {

namespace fs = std::filesystem;

namespace {

// A scratch folder that goes away with the snapshot.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "twk-snapshot-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

} // namespace

QImage render(const Options& options) {
    Scratch scratch;
    const fs::path data_dir = scratch.path() / "data";
    fs::create_directories(data_dir);
    if (options.history) fs::copy_file(*options.history, data_dir / HISTORY_NAME);
    const fs::path aim_file = scratch.path() / "aim.json";
    if (options.aim_offset != 0.0) save_aim_offset(options.aim_offset, aim_file);

    AppPaths paths{data_dir,
                   {},
                   options.assets.empty() ? ui::asset_dir() : options.assets,
                   bundle_dir() / "data",
                   aim_file};
    Channels channels;
    QWidget window;
    window.resize(options.width, options.height);
    TarnwickDesktopApp app(window, channels, paths);

    UiState& ui = app.ui_state();
    ui.view_mode = options.mode;
    if (options.left_handed) app.equipment().is_left_handed = *options.left_handed;
    ui.sidebar_collapsed = options.drawer_collapsed;
    ui.show_session_dropdown = options.menu == "session";
    ui.show_filter_dropdown = options.menu == "filter";
    if (options.select) app.store().select_shot(*options.select);
    if (options.aim_dialog) {
        app.aim().open_measure_dialog();
        for (char c : options.aim_distance)
            app.aim().measure_dialog_key("", std::string(1, c));
        app.aim().activate_measure_field("lateral");
        for (char c : options.aim_lateral)
            app.aim().measure_dialog_key("", std::string(1, c));
    }
    if (!options.toast.empty()) ui.copy_feedback = options.toast;
    if (!options.banner.empty()) ui.persistence_error = options.banner;

    QImage image(options.width, options.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    ui::paint_frame(painter, options.width, options.height,
                    [&](ui::Canvas& canvas) { app.draw_screen(canvas); });
    painter.end();
    return image;
}

} // namespace twk::snapshot
