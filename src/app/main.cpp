#include "app/command_line.h"
#include "app/desktop_app.h"
#include "app/window_geometry.h"
#include "core/channels.h"
#include "core/console_log.h"
#include "core/text.h"
#include "overlay/obs_server.h"
#include "overlay/obs_state.h"
#include "sources/gspro/supervisor.h"
#include "sources/nova/link.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {

std::atomic<bool> interrupted{false};

void on_interrupt(int) {
    interrupted = true;
}

// Qt's own warnings go through standard error like every other line, so they reach the log.
void forward_qt_message(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::cerr << message.toStdString() + "\n" << std::flush;
}

void place_window(QWidget& window) {
    QSize screen(1920, 1080);
    if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
    const twk::WindowGeometry g = twk::window_geometry(screen.width(), screen.height());
    window.setMinimumSize(twk::MIN_WINDOW_WIDTH, twk::MIN_WINDOW_HEIGHT);
    window.resize(g.width, g.height);
    window.move(g.x, g.y);
}

// The overlays listen on every interface at 9321. TWK_OVERLAY_BIND and TWK_OVERLAY_PORT (0 for
// any free port) move them, so tests and a second copy of the program keep out of each other's way.
twk::overlay::ServerOptions overlay_server_options() {
    twk::overlay::ServerOptions options;
    if (const char* bind = std::getenv("TWK_OVERLAY_BIND"); bind != nullptr && *bind != '\0')
        options.bind_address = bind;
    if (const char* port = std::getenv("TWK_OVERLAY_PORT"); port != nullptr && *port != '\0') {
        char* end = nullptr;
        const unsigned long value = std::strtoul(port, &end, 10);
        if (*end == '\0' && value <= 65535)
            options.port = static_cast<std::uint16_t>(value);
        else
            twk::console(std::string("[!] Ignoring TWK_OVERLAY_PORT=") + port + ": not a port number");
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    // The log goes first, so every later console line lands in it.
    const std::optional<std::string> log_file = twk::session_log::install();

    // Shared with the worker threads for the life of the process.
    static twk::Channels channels;

    std::vector<std::string> arguments(argv + 1, argv + argc);
    const twk::CommandLineResult command = twk::parse_command_line(arguments);
    if (!command.options) {
        std::cout << command.out << std::flush;
        std::cerr << command.err << std::flush;
        return command.exit_status;
    }
    if (log_file) twk::console("[+] Logging to " + *log_file);

    // The one balance-board manager of the process: it opens a board (or waits for one) on its
    // own thread from now on, before the window exists.
    static twk::PressureManager pressure_manager;
    // The overlay server's state, next to it: the layout file is made here, and the manager's
    // live frames go out to the overlays from now on.
    twk::overlay::OBSStateOptions overlay_options;
    overlay_options.pressure_manager = &pressure_manager;
    static twk::overlay::OBSState obs_state(std::move(overlay_options));
    pressure_manager.set_broadcast([](const twk::Json& message) { obs_state.broadcast(message); });

    // Worker threads start here, in this order: the Nova link, the GSPro supervisor, the
    // overlay server.
    twk::start_nova_link(channels, twk::shot_source_settings());
    twk::start_gspro_worker(channels, twk::shot_source_settings());
    twk::overlay::launch_obs_server_thread(obs_state, overlay_server_options());

    qInstallMessageHandler(forward_qt_message);
    QApplication application(argc, argv);
    QWidget window;
    place_window(window);

    twk::TarnwickDesktopApp app(window, channels, twk::AppPaths::for_this_run(), &pressure_manager, &obs_state);
    window.show();

    // Ctrl+C in the terminal closes the window like its close button.
    std::signal(SIGINT, on_interrupt);
    QTimer interrupt_watch;
    QObject::connect(&interrupt_watch, &QTimer::timeout, &window, [&window] {
        if (interrupted.exchange(false)) window.close();
    });
    interrupt_watch.start(100);

    const int status = application.exec();
    std::cout.flush();
    std::cerr.flush();
    // Worker threads are daemons: the process ends here whatever they are doing, without
    // running destructors that they might still depend on.
    std::quick_exit(status);
}
