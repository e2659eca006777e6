/*
 * Reads and writes picture files through Qt, converting between its images and the canvas bitmap
 * and reporting every failure as std::runtime_error.
 */
#include "ui/image_file.h"

#include "ui/qt_canvas.h"

#include <QImage>
#include <QImageReader>
#include <stdexcept>

namespace twk::ui {

Bitmap read_image_file(const std::filesystem::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    // A null image is the reader's only sign of failure; errorString then says why.
    QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error("cannot identify image file '" + path.string() +
                                 "': " + reader.errorString().toStdString());
    }
    return from_qimage(image);
}

void write_png_file(const Bitmap& bitmap, const std::filesystem::path& path) {
    QImage image = as_qimage(bitmap).copy();
    if (!image.save(QString::fromStdString(path.string()), "PNG")) {
        throw std::runtime_error("cannot write '" + path.string() + "'");
    }
}

} // namespace twk::ui
