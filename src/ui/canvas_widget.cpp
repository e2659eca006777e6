/*
 * Forwards the widget's paint and input events to callbacks the application sets, each falling
 * back to doing nothing (or, for keys, to QWidget) when unset. Every paint goes through
 * paint_frame, which wraps the painter in a QtCanvas and reports a drawing exception to the
 * console instead of letting it leave the paint event.
 */
#include "ui/canvas_widget.h"

#include "core/text.h"
#include "ui/qt_canvas.h"

#include <QKeyEvent>
#include <QPainter>

namespace twk::ui {

CanvasWidget::CanvasWidget(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the background before painting, so each frame's draw callback has to cover
    // the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void paint_frame(QPainter& painter, int width, int height, const std::function<void(Canvas&)>& draw) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QtCanvas canvas(painter, width, height);
    if (!draw) return;
    try {
        draw(canvas);
    } catch (const std::exception& error) {
        console(std::string(DRAWING_ERROR) + " the frame: " + error.what());
    }
}

void CanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_frame(painter, width(), height(), on_draw);
}

void CanvasWidget::keyPressEvent(QKeyEvent* event) {
    // With no key callback, QWidget's own handler ignores the key, which lets it pass on to the
    // parent.
    if (on_key)
        on_key(event);
    else
        QWidget::keyPressEvent(event);
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (on_mouse_press) on_mouse_press(event);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (on_mouse_release) on_mouse_release(event);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    if (on_mouse_move) on_mouse_move(event);
}

void CanvasWidget::wheelEvent(QWheelEvent* event) {
    if (on_wheel) on_wheel(event);
}

} // namespace twk::ui
