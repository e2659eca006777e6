/*
 * Answers the host's prompts with standard Qt dialogs placed over the parent widget. Text, yes-no,
 * message and save-file prompts are modal and return when the user answers. Cancelling gives
 * nullopt or false. edit_text instead opens a non-modal tool window and returns at once; its
 * callback runs later, when Save is pressed.
 */
#include "ui/qt_prompts.h"

#include "ui/fonts.h"
#include "ui/qt_canvas.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace twk::ui {

namespace {
QString q(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

std::optional<std::string> QtPrompts::ask_string(const std::string& title, const std::string& prompt,
                                                 const std::string& initial) {
    bool accepted = false;
    // accepted stays false on Cancel, which keeps a cancelled prompt apart from an accepted empty
    // answer.
    const QString answer =
        QInputDialog::getText(parent_, q(title), q(prompt), QLineEdit::Normal, q(initial), &accepted);
    if (!accepted) return std::nullopt;
    return answer.toStdString();
}

bool QtPrompts::ask_yes_no(const std::string& title, const std::string& text) {
    // No is the default button, and only an explicit Yes returns true.
    return QMessageBox::question(parent_, q(title), q(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void QtPrompts::show_error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent_, q(title), q(text));
}

void QtPrompts::show_info(const std::string& title, const std::string& text) {
    QMessageBox::information(parent_, q(title), q(text));
}

std::optional<std::filesystem::path> QtPrompts::ask_save_file(const SaveFileRequest& request) {
    QStringList filters;
    // Each file type becomes a Qt filter "label (pattern)", and the filters are joined with ";;",
    // the separator Qt's file dialog expects.
    for (const auto& [label, pattern] : request.file_types)
        filters << q(label + " (" + pattern + ")");
    QFileDialog dialog(parent_, q(request.title), q((request.folder / request.initial_name).string()),
                       filters.join(";;"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    std::string suffix = request.default_extension;
    // Qt wants the suffix without its dot: ".png" becomes "png" and is added when the user types
    // no extension.
    if (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
    dialog.setDefaultSuffix(q(suffix));
    // Returns the first selected file; a dismissed dialog or an empty selection gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

void QtPrompts::edit_text(const std::string& title, const std::string& initial,
                          std::function<void(const std::string&)> on_save) {
    // The window is parented, stays on top, and is deleted by Qt when closed, so nothing keeps a
    // pointer to it after this call returns.
    auto* window = new QDialog(parent_, Qt::Tool | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(q(title));
    window->resize(420, 260);

    auto* editor = new QPlainTextEdit(window);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setFont(to_qfont(Font{ui_font(), 10}));
    editor->setPlainText(q(initial));

    auto* cancel = new QPushButton("Cancel", window);
    auto* save = new QPushButton("Save", window);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);

    auto* layout = new QVBoxLayout(window);
    layout->addWidget(editor);
    layout->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::close);
    // on_save moves into the slot, which is bound to the window and so dropped when the window is
    // deleted. Cancel closes the window without calling it.
    QObject::connect(save, &QPushButton::clicked, window, [window, editor, on_save = std::move(on_save)] {
        on_save(editor->toPlainText().toStdString());
        window->close();
    });
    window->show();
    editor->setFocus();
}

} // namespace twk::ui
