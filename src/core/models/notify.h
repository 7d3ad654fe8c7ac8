#pragma once

#include <utility>

namespace vxgo {

// Stores `value` in `field` and emits `object`'s `signal` only when it
// differs, so a property's bindings re-evaluate only when it changed.
template <typename Object, typename Field, typename Value>
bool assignAndNotify(Object* object, void (Object::*signal)(), Field& field, Value&& value) {
    if (field == value) return false;
    field = std::forward<Value>(value);
    emit(object->*signal)();
    return true;
}

}  // namespace vxgo
