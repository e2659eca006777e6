/*
 * Picks the interface and display font families once per process from the families the font
 * database reports installed. The display font falls back to the interface font, so the first call
 * to display_font also resolves ui_font.
 */
#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <initializer_list>

namespace twk::ui {

namespace {
// Names are compared without regard to case, and the match comes back spelled as in the preferred
// list rather than as the database lists it.
std::string first_installed(std::initializer_list<const char*> preferred, const std::string& fallback) {
    const QStringList families = QFontDatabase::families();
    for (const char* family : preferred) {
        if (families.contains(QString::fromUtf8(family), Qt::CaseInsensitive)) return family;
    }
    return fallback;
}
} // namespace

const std::string& ui_font() {
    static const std::string family = first_installed({"Inter", "Noto Sans", "DejaVu Sans", "Liberation Sans",
                                                       "Cantarell", "Segoe UI", "Helvetica Neue", "Arial"},
                                                      "Helvetica");
    return family;
}

const std::string& display_font() {
    static const std::string family =
        first_installed({"Avenir Next", "Inter", "SF Pro Text", "SF Pro Display", "Segoe UI Variable Text",
                         "Segoe UI", "Helvetica Neue", "Arial"},
                        ui_font());
    return family;
}

} // namespace twk::ui
