#pragma once

#include "ui/canvas.h"

#include <filesystem>

namespace twk::ui {

// Reads a picture file (PNG and the other formats Qt knows) as a straight-alpha bitmap.
// Throws std::runtime_error naming the file when it cannot be read or decoded.
Bitmap read_image_file(const std::filesystem::path& path);

// Writes a bitmap as PNG; throws when it cannot.
void write_png_file(const Bitmap& bitmap, const std::filesystem::path& path);

} // namespace twk::ui
