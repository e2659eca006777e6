#pragma once

#include "app/tarnwick_app.h"
#include "ui/shell.h"

class QKeyEvent;

namespace twk {

// The application as the program runs it: the base application with the desktop's own shell
// (rail, header, drawer, menus, dialogs and page dispatch) and its input routing.
class TarnwickDesktopApp : public TarnwickApp {
public:
    TarnwickDesktopApp(QWidget& root, Channels& channels, AppPaths paths, PressureManager* pressure = nullptr,
                       overlay::OBSState* overlay = nullptr);

    void draw_screen(ui::Canvas& canvas) override;
    ui::Shell& shell() { return shell_; }

    // The key as the shell matches it: a name for Escape, Return, the keypad Enter, Tab,
    // BackSpace and the function keys, and the character typed.
    static ui::KeyPress key_press_of(const QKeyEvent& event);

private:
    ui::Shell shell_;
};

} // namespace twk
