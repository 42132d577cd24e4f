#pragma once
// The one compare-and-notify step of every observable property: assign, and emit only on a change.
#include <utility>

namespace Observable {

// Sets `field` to `value` and emits `changed` of `object` when the two differ; returns whether it did.
template <class Object, class T, class U>
bool set(Object* object, T& field, U&& value, void (Object::*changed)()) {
    if (field == value) return false;
    field = std::forward<U>(value);
    (object->*changed)();
    return true;
}

} // namespace Observable
