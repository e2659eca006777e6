#include "app/desktop_app.h"

#include "core/user_data.h"

namespace twk {

TarnwickDesktopApp::TarnwickDesktopApp(QWidget& root, Channels& channels, AppPaths paths)
    : TarnwickApp(root, channels, std::move(paths)) {
    ui_.sidebar_width = 300;
    ui_.view_mode = 9;
    root_.setCursor(Qt::ArrowCursor);
    root_.setWindowTitle(QString("Tarnwick Dozizazerid Azuvud %1").arg(APP_VERSION));
    redraw();
}

} // namespace twk
