/*
 * Registers each menu and dialog once in a LayerStack, and reads or changes which layers are open
 * through UiState. UiState holds two flags for the modals, one optional dialog and one optional
 * menu, so at most one dialog and one menu are open at a time. Each function dispatches on the
 * LayerId alternative through a visitor built from lambdas.
 */
#include "ui/layers.h"

#include "ui/aim_dialog.h"
#include "ui/autofill_dialog.h"
#include "ui/custom_club_dialog.h"
#include "ui/drawer_menus.h"
#include "ui/spec_editor.h"

#include <stdexcept>

namespace twk::ui {

namespace {

// Joins the lambdas into one visitor whose call operators overload by argument type.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

} // namespace

void register_layers(LayerStack& layers) {
    layers.add(aim_dialog_layer());
    layers.add(spec_editor_layer());
    layers.add(autofill_dialog_layer());
    layers.add(custom_club_dialog_layer());
    layers.add(session_menu_layer());
    layers.add(filter_menu_layer());
}

void LayerStack::add(Layer layer) {
    // The id is copied first because layer is moved into emplace and the error message still needs
    // it. A duplicate id throws instead of replacing the earlier layer.
    const LayerId id = layer.id;
    if (!layers_.emplace(id, std::move(layer)).second)
        throw std::logic_error("the " + layer_name(id) + " is registered twice");
}

const Layer* LayerStack::find(const LayerId& id) const {
    const auto found = layers_.find(id);
    // Null for an id that was never registered.
    return found == layers_.end() ? nullptr : &found->second;
}

bool is_open(const UiState& ui, const LayerId& id) {
    // Any Modal other than pairing is read as the board-assignment flag.
    return std::visit(
        Overloaded{
            [&](Modal modal) { return modal == Modal::pairing ? ui.pairing_open : ui.board_assign_open; },
            [&](Dialog dialog) { return ui.dialog == dialog; },
            [&](Menu menu) { return ui.menu == menu; },
        },
        id);
}

void open_layer(UiState& ui, const LayerId& id) {
    // Opening a dialog or a menu replaces whichever one was open.
    std::visit(
        Overloaded{
            [&](Modal modal) { (modal == Modal::pairing ? ui.pairing_open : ui.board_assign_open) = true; },
            [&](Dialog dialog) { ui.dialog = dialog; },
            [&](Menu menu) { ui.menu = menu; },
        },
        id);
}

void close_layer(UiState& ui, const LayerId& id) {
    // The check stops a close of a dialog or menu that is not the open one from resetting a
    // different one that is.
    if (!is_open(ui, id)) return;
    std::visit(
        Overloaded{
            [&](Modal modal) { (modal == Modal::pairing ? ui.pairing_open : ui.board_assign_open) = false; },
            [&](Dialog) { ui.dialog.reset(); },
            [&](Menu) { ui.menu.reset(); },
        },
        id);
}

std::vector<LayerId> open_layers(const UiState& ui) {
    std::vector<LayerId> open;
    // The list is built in the order modals, dialog, menu, which is the order in which layers take
    // input.
    if (ui.pairing_open) open.emplace_back(Modal::pairing);
    if (ui.board_assign_open) open.emplace_back(Modal::board_assign);
    if (ui.dialog) open.emplace_back(*ui.dialog);
    if (ui.menu) open.emplace_back(*ui.menu);
    return open;
}

void close_menus_and_modals(UiState& ui) {
    // The loop runs over a copy of the open list, so closing layers does not disturb the
    // iteration.
    for (const LayerId& id : open_layers(ui))
        close_layer(ui, id);
}

std::string layer_name(const LayerId& id) {
    return std::visit(Overloaded{
                          [](Modal modal) -> std::string {
                              return modal == Modal::pairing ? "pairing dialog" : "board-assignment dialog";
                          },
                          [](Dialog dialog) -> std::string {
                              switch (dialog) {
                              case Dialog::aim:
                                  return "aim-measure dialog";
                              case Dialog::spec_editor:
                                  return "club-spec editor";
                              case Dialog::autofill:
                                  return "bag auto-fill dialog";
                              case Dialog::custom_club:
                                  return "custom-club dialog";
                              }
                              // A dialog or menu value outside the enum is named by its number.
                              return "dialog " + std::to_string(static_cast<int>(dialog));
                          },
                          [](Menu menu) -> std::string {
                              switch (menu) {
                              case Menu::session:
                                  return "session menu";
                              case Menu::filter:
                                  return "club-filter menu";
                              case Menu::tools:
                                  return "tools menu";
                              case Menu::club:
                                  return "club menu";
                              }
                              return "menu " + std::to_string(static_cast<int>(menu));
                          },
                      },
                      id);
}

} // namespace twk::ui
