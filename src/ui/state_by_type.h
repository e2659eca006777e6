#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace twk::ui {

// One value of each type, made on first use: how a page or a dialog keeps its own state
// without the shell knowing its type. The type is the key, so two pages cannot share a slot
// by accident.
class StateByType {
public:
    template <class T> T& get() {
        Slot& slot = slots_[std::type_index(typeid(T))];
        if (!slot.value) {
            slot.value = std::make_shared<T>();
            slot.reset = [](void* value) { *static_cast<T*>(value) = T{}; };
        }
        return *static_cast<T*>(slot.value.get());
    }

    // Puts every value back as it was made.
    void reset_all() {
        for (auto& [type, slot] : slots_)
            slot.reset(slot.value.get());
    }

private:
    struct Slot {
        std::shared_ptr<void> value;
        void (*reset)(void*) = nullptr;
    };
    std::unordered_map<std::type_index, Slot> slots_;
};

} // namespace twk::ui
