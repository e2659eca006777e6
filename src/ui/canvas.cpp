#include "ui/canvas.h"

namespace twk::ui {

size_t character_count(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

} // namespace twk::ui
