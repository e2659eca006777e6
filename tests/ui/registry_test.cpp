// A page and a dialog added from this file alone, driven through the shell's own drawing and
// input handling: nothing in the shell knows them.
#include "shell_fixture.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::Rect;

constexpr auto SCRATCH_VIEW = static_cast<ui::View>(40);
constexpr auto SCRATCH_DIALOG = static_cast<ui::Dialog>(40);

struct ScratchPageState {
    int scrolled = 0;
    std::vector<std::string> events;
};
struct ScratchPageHits {
    std::optional<Rect> button;
};
struct ScratchDialogHits {
    std::optional<Rect> box;
};

ui::Page scratch_page() {
    return ui::Page{
        .view = SCRATCH_VIEW,
        .name = "Scratch page",
        .draw =
            [](ui::PageContext& page) {
                const Rect button{page.offset_x + 100, 300, page.offset_x + 200, 340};
                page.canvas.rectangle(button.x1, button.y1, button.x2, button.y2, "#123456");
                page.canvas.text(button.x1, button.y1, "Scratch button", ui::Font{"Inter", 9}, "#FFFFFF");
                page.shell.hits<ScratchPageHits>().button = button;
            },
        .click =
            [](ui::Shell& shell, double x, double y) {
                if (!ui::is_hit(shell.hits<ScratchPageHits>().button, x, y)) return false;
                shell.state<ScratchPageState>().events.push_back("button");
                return true;
            },
        .scroll =
            [](ui::Shell& shell, int step) {
                shell.state<ScratchPageState>().scrolled += step;
                return true;
            },
        .key =
            [](ui::Shell& shell, const ui::KeyPress& key) {
                if (key.character != "x") return false;
                shell.state<ScratchPageState>().events.push_back("key x");
                return true;
            }};
}

ui::Layer scratch_dialog(std::vector<std::string>& events) {
    return ui::Layer{
        .id = SCRATCH_DIALOG,
        .draw =
            [](ui::Canvas& canvas, ui::Shell& shell) {
                const Rect box{500, 300, 900, 600};
                canvas.rectangle(box.x1, box.y1, box.x2, box.y2, "#654321");
                canvas.text(700, 450, "Scratch dialog", ui::Font{"Inter", 9}, "#FFFFFF");
                shell.hits<ScratchDialogHits>().box = box;
            },
        .click =
            [&events](ui::Shell& shell, double x, double y) {
                if (!ui::is_hit(shell.hits<ScratchDialogHits>().box, x, y)) return false;
                events.push_back("dialog click");
                return true;
            },
        .key = [&events](ui::Shell&,
                         const ui::KeyPress& key) { events.push_back("dialog key " + key.character); },
        .closes_on_outside_click = true};
}

TEST(Registry, APageAddedFromOneFileDrawsAndTakesClicksKeysAndTheWheel) {
    ShellFixture f;
    f.shell.pages().add(scratch_page());
    f.shell.set_mode(SCRATCH_VIEW);
    const ui::RecordingCanvas canvas = f.draw();
    ASSERT_NE(canvas.find_text("Scratch button"), nullptr);
    EXPECT_EQ(canvas.find_text("Scratch button")->x1, 300 + 100); // right of the open drawer
    auto& state = f.shell.state<ScratchPageState>();

    f.click(450, 320);
    f.click(450, 400); // beside the button: nothing
    f.key("", "x");
    f.key("", "y"); // not the page's: a shortcut no page takes does nothing
    f.key("", "s"); // the page lets the shortcuts have the rest
    EXPECT_TRUE(f.ui.sidebar_collapsed);
    EXPECT_EQ(state.events, (std::vector<std::string>{"button", "key x"}));

    // The page frame moved with the drawer; the button's rectangle came with the new frame.
    f.click(450, 320);
    EXPECT_EQ(state.events.size(), 2u);
    f.click(92 + 150, 320);
    EXPECT_EQ(state.events.size(), 3u);

    f.shell.handle_scroll_delta(+1, 800);
    f.shell.handle_scroll_delta(+1, 800);
    f.shell.handle_scroll_delta(-1, 800);
    EXPECT_EQ(state.scrolled, 1);

    // Another page's rectangles are gone once it is no longer drawn.
    f.shell.set_mode(ui::View::overview);
    f.draw();
    EXPECT_FALSE(f.shell.hits<ScratchPageHits>().button);

    // A view has one page.
    EXPECT_THROW(f.shell.pages().add(scratch_page()), std::logic_error);
}

TEST(Registry, ADialogAddedFromOneFileIsDrawnOnTopAndTakesInputFirst) {
    ShellFixture f;
    std::vector<std::string> events;
    f.shell.layers().add(scratch_dialog(events));
    f.add_shots(3);
    ui::open_layer(f.ui, SCRATCH_DIALOG);
    f.ui.menu = ui::Menu::session;

    // Drawn over the page and over the open menu.
    const ui::RecordingCanvas canvas = f.draw();
    const auto& calls = canvas.calls();
    const auto position = [&](const std::string& text) {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].kind == "text" && calls[i].text == text) return i;
        }
        return calls.size();
    };
    ASSERT_LT(position("Scratch dialog"), calls.size());
    EXPECT_LT(position("Rename session"), position("Scratch dialog"));

    // It takes every key, Escape and page shortcuts included, and clicks inside its box; a
    // click outside closes it without reaching what lies below (a drawer card).
    f.key("", "4");
    f.key("Escape");
    f.click(700, 450);
    EXPECT_EQ(events, (std::vector<std::string>{"dialog key 4", "dialog key ", "dialog click"}));
    EXPECT_EQ(f.ui.view_mode, ui::View::overview);
    EXPECT_TRUE(f.actions.empty());
    const int selected = f.store.selected_shot_index();
    f.click(150, 350);
    EXPECT_FALSE(ui::is_open(f.ui, SCRATCH_DIALOG));
    EXPECT_EQ(f.store.selected_shot_index(), selected);
    // The session menu below it was not closed by that click: it now has its turn.
    EXPECT_EQ(f.ui.menu, ui::Menu::session);

    EXPECT_THROW(f.shell.layers().add(scratch_dialog(events)), std::logic_error);
}

TEST(Registry, AnOpenDialogWithoutALayerIsReportedAndTheWindowStillCloses) {
    ShellFixture f;
    ui::open_layer(f.ui, SCRATCH_DIALOG);
    const std::string drawing = testing::console_of([&] { f.draw(); });
    EXPECT_NE(drawing.find(std::string(ui::DRAWING_ERROR) + " the dialog 40: "), std::string::npos)
        << drawing;

    const std::string keys = testing::console_of([&] { f.shell.handle_key_press(ui::key_named("Escape")); });
    EXPECT_EQ(keys, "[!] The dialog 40 was open with nothing registered to show it; closed\n");
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_EQ(f.actions, std::vector<std::string>{"close"});

    // A click likewise goes on to what lies below: here the rail.
    ui::open_layer(f.ui, ui::Modal::pairing);
    f.draw();
    testing::console_of([&] { f.shell.handle_mouse_press(32, 139 + 20); });
    EXPECT_FALSE(f.ui.pairing_open);
    EXPECT_EQ(f.ui.view_mode, ui::View::club_studio);
}

} // namespace
} // namespace twk
