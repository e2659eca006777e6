#pragma once

#include "app/tarnwick_app.h"

namespace twk {

// The application as the program runs it: the base application with the desktop's own
// renderers and hit geometry.
class TarnwickDesktopApp : public TarnwickApp {
public:
    TarnwickDesktopApp(QWidget& root, Channels& channels, AppPaths paths);
};

} // namespace twk
