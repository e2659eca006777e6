#pragma once

// The real application on the offscreen platform with a review history, driven by Qt key,
// mouse and wheel events sent to its canvas widget, so the desktop's event translation and the
// shell's order of handling are both on the path.
#include "app/desktop_app.h"
#include "snapshot.h"
#include "support/test_support.h"
#include "ui/canvas_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace twk::testing {

namespace fs = std::filesystem;

struct PagesWindow {
    TempDir dir;
    Channels channels;
    QWidget window;
    std::unique_ptr<TarnwickDesktopApp> app;

    explicit PagesWindow(const Json& history = snapshot::review_history("full-bag-balls")) {
        fs::create_directories(dir / "data/tarnwick");
        testing::write_file(dir / "data/tarnwick" / HISTORY_NAME, dump_json(history));
        testing::write_file(dir / "layout.json", dump_json(snapshot::review_history("divot-layout")));
        window.resize(1600, 900);
        app = std::make_unique<TarnwickDesktopApp>(
            window, channels,
            AppPaths{dir / "data/tarnwick", {}, dir / "assets", dir / "tables", dir / "config/aim.json"});
        app->shell().overlay_layout_file = dir / "layout.json";
    }
    ui::Shell& shell() { return app->shell(); }
    ui::View view() { return app->ui_state().view_mode; }
    std::string history_text() { return testing::read_file(dir / "data/tarnwick" / HISTORY_NAME); }

    // Paints the window, as the event loop would before the golfer sees anything to click.
    void paint() { (void)window.grab(); }
    void key(int code, const QString& text = {}) {
        paint();
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(&app->canvas_widget(), &event);
    }
    void click(const std::optional<ui::Rect>& rect) {
        ASSERT_TRUE(rect.has_value());
        const QPointF at((rect->x1 + rect->x2) / 2, (rect->y1 + rect->y2) / 2);
        QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&app->canvas_widget(), &event);
    }
    // One wheel notch at (x, y): up is away from the golfer.
    void wheel(double x, double y, bool up) {
        paint();
        const QPointF at(x, y);
        QWheelEvent event(at, at, QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&app->canvas_widget(), &event);
    }
};

} // namespace twk::testing
