#pragma once

#include "ui/canvas.h"
#include "ui/key.h"
#include "ui/ui_state.h"

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace twk::ui {

class Shell;

// The setup page's full-screen dialogs.
enum class Modal { pairing, board_assign };

// A menu or dialog. The order of the alternatives and of each enum's values is the order in
// which open layers take input: the pairing and board-assignment dialogs, the editor dialogs,
// then the menus. They are drawn the other way round, so the one that takes input first is on
// top.
using LayerId = std::variant<Modal, Dialog, Menu>;

// Whether a page or layer draws with its own colours or inside the page palette.
enum class Palette { own, page };

struct Layer {
    LayerId id;
    std::function<void(Canvas&, Shell&)> draw{};
    // A click while the layer is the first open one; true when the point was on the layer. A
    // click elsewhere closes the layers that close on an outside click; the click goes no
    // further either way.
    std::function<bool(Shell&, double x, double y)> click{};
    // Set for layers that take every key while open; the others let keys reach the shortcuts.
    std::function<void(Shell&, const KeyPress&)> key{};
    bool closes_on_outside_click = false;
    Palette palette = Palette::own;
};

// Every menu and dialog the window can show, registered once.
class LayerStack {
public:
    // Throws when a layer with that id is registered already.
    void add(Layer layer);
    const Layer* find(const LayerId& id) const;

private:
    std::map<LayerId, Layer> layers_;
};

bool is_open(const UiState& ui, const LayerId& id);
void open_layer(UiState& ui, const LayerId& id);
void close_layer(UiState& ui, const LayerId& id);
// The open layers, in the order they take input.
std::vector<LayerId> open_layers(const UiState& ui);
// Closes every menu and dialog.
void close_menus_and_modals(UiState& ui);
// "club menu", "aim-measure dialog": how messages name a layer.
std::string layer_name(const LayerId& id);

// The menus and dialogs of the window, each from its own file.
void register_layers(LayerStack& layers);

} // namespace twk::ui
