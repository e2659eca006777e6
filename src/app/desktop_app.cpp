/*
 * Adapts the base application to the desktop. It builds the shell over the base's shared services
 * and turns Qt key, click and wheel events into shell calls. It also hands the shell window
 * actions for fullscreen, closing, opening links and the clipboard. The base constructor has
 * already created the canvas, so this constructor can attach handlers to it and ask for a first
 * paint. Drawing goes wholly to the shell, in place of the base's background, toast and banner.
 */
#include "app/desktop_app.h"

#include "core/user_data.h"
#include "ui/canvas_widget.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <stdexcept>

namespace twk {

namespace {

// The lambdas hold root by reference, so the window must outlive the shell that keeps them.
ui::WindowActions window_actions(QWidget& root) {
    ui::WindowActions actions;
    actions.set_fullscreen = [&root](bool on) {
        if (on)
            root.showFullScreen();
        else
            root.showNormal();
    };
    actions.close_window = [&root] { root.close(); };
    actions.open_url = [](const std::string& url) {
        // A failure to open the link is raised as an exception rather than ignored.
        if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) {
            throw std::runtime_error("no web browser could open " + url);
        }
    };
    actions.set_clipboard = [](const std::string& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr) throw std::runtime_error("no clipboard");
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
        QCoreApplication::processEvents();
    };
    return actions;
}

} // namespace

ui::KeyPress TarnwickDesktopApp::key_press_of(const QKeyEvent& event) {
    using ui::Key;
    // Every key starts as a character carrying its typed text; only the cases below rename it.
    ui::KeyPress key{Key::character, event.text().toStdString()};
    const int code = event.key();
    switch (code) {
    case Qt::Key_Escape:
        key.key = Key::escape;
        break;
    case Qt::Key_Return:
        key.key = Key::enter;
        break;
    case Qt::Key_Enter:
        key.key = Key::keypad_enter;
        break;
    case Qt::Key_Tab:
        key.key = Key::tab;
        break;
    case Qt::Key_Backspace:
        key.key = Key::backspace;
        break;
    default:
        // F1 to F12 map onto consecutive values from Key::f1, e.g. F3 becomes f1 + 2. F13 to F35,
        // empty text and control characters below 0x20 become Key::other, so they never arrive as
        // typed text.
        if (code >= Qt::Key_F1 && code <= Qt::Key_F12)
            key.key = static_cast<Key>(static_cast<int>(Key::f1) + (code - Qt::Key_F1));
        else if ((code > Qt::Key_F12 && code <= Qt::Key_F35) || key.character.empty() ||
                 static_cast<unsigned char>(key.character[0]) < 0x20)
            key.key = Key::other;
        break;
    }
    return key;
}

TarnwickDesktopApp::TarnwickDesktopApp(QWidget& root, Channels& channels, AppPaths paths,
                                       PressureManager* pressure, overlay::OBSState* overlay)
    : TarnwickApp(root, channels, std::move(paths), pressure, overlay),
      shell_(ui::ShellModel{ui_, store_, history_, equipment_, equipment_manager_, aim_, player_index_,
                            combine_, statistics_, channels_, host_, &pressure_},
             window_actions(root_), paths_.assets_dir) {
    // These override the base constructor's 270 width and whatever view it left.
    ui_.sidebar_width = 300;
    ui_.view_mode = ui::View::overview;
    root_.setCursor(Qt::ArrowCursor);
    // This title replaces the longer one set by the base constructor.
    root_.setWindowTitle(QString("Tarnwick Dozizazerid Azuvud %1").arg(APP_VERSION));

    canvas_->on_key = [this](QKeyEvent* event) { shell_.handle_key_press(key_press_of(*event)); };
    canvas_->on_mouse_press = [this](QMouseEvent* event) {
        // Only the left button reaches the shell.
        if (event->button() != Qt::LeftButton) return;
        shell_.handle_mouse_press(event->position().x(), event->position().y());
    };
    canvas_->on_wheel = [this](QWheelEvent* event) {
        const int delta = event->angleDelta().y();
        if (delta == 0) return;
        // Wheel up (positive delta) becomes -1 and wheel down +1, one step per event whatever the
        // delta's size.
        shell_.handle_scroll_delta(delta > 0 ? -1 : 1, event->position().x());
    };
    // Drags, releases and plain motion change nothing: no control can be dragged.
    canvas_->on_mouse_move = [](QMouseEvent*) {};
    canvas_->on_mouse_release = [](QMouseEvent*) {};
    // The first paint is requested once every handler is attached.
    redraw();
}

void TarnwickDesktopApp::draw_screen(ui::Canvas& canvas) {
    shell_.draw_screen(canvas);
}

} // namespace twk
