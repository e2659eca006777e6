/*
 * Declares QtPrompts, which meets the host's Prompts interface with Qt dialogs. A forward
 * declaration of QWidget keeps Qt widget headers out of the includers.
 */
#pragma once

#include "core/host.h"

class QWidget;

namespace twk::ui {

// The user's answers through Qt dialogs over the main window.
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent) : parent_(parent) {}

    std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                          const std::string& initial) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    void show_error(const std::string& title, const std::string& text) override;
    void show_info(const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> ask_save_file(const SaveFileRequest& request) override;
    void edit_text(const std::string& title, const std::string& initial,
                   std::function<void(const std::string&)> on_save) override;

private:
    // Not owned; it becomes the parent of every dialog, and with null the dialogs become top-level
    // windows.
    QWidget* parent_;
};

} // namespace twk::ui
