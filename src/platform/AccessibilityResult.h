#pragma once

#include "platform/AccessibilityError.h"

#include <optional>
#include <utility>

namespace tessaryn {

// The answer of one accessibility read: an error code and, on success, a value that may still
// be absent (the element has no such value). A failed read never carries a value.
template <typename T>
struct AccessibilityResult {
    AccessibilityError error = AccessibilityError::success;
    std::optional<T> value;

    static AccessibilityResult of(T v) { return {AccessibilityError::success, std::move(v)}; }
    static AccessibilityResult empty() { return {AccessibilityError::success, std::nullopt}; }
    static AccessibilityResult failed(AccessibilityError e) { return {e, std::nullopt}; }

    bool ok() const { return error == AccessibilityError::success; }
    bool hasValue() const { return ok() && value.has_value(); }
    explicit operator bool() const { return hasValue(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

} // namespace tessaryn
