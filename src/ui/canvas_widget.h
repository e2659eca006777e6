#pragma once

#include <QPainter>
#include <QWidget>
#include <functional>

namespace twk::ui {

class Canvas;

// Paints a whole frame through the canvas interface: the window and offscreen snapshots both
// come here, so they draw alike.
void paint_frame(QPainter& painter, int width, int height, const std::function<void(Canvas&)>& draw);

// The one widget that fills the window. It owns no state: every paint asks the application
// to draw the whole screen onto it, and input is handed on as it arrives.
class CanvasWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasWidget(QWidget* parent = nullptr);

    std::function<void(Canvas&)> on_draw;
    std::function<void(QKeyEvent*)> on_key;
    std::function<void(QMouseEvent*)> on_mouse_press;
    std::function<void(QMouseEvent*)> on_mouse_release;
    std::function<void(QMouseEvent*)> on_mouse_move;
    std::function<void(QWheelEvent*)> on_wheel;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Tab is a shortcut of the application, not a move to another widget.
    bool focusNextPrevChild(bool) override { return false; }
};

} // namespace twk::ui
