#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace tessaryn {

enum class InputMethodFramework { none, ibus, fcitx5 };

// The input method of the session as far as it can be seen from outside an application:
// which framework runs, its current input method, and whether it is active: an input method
// that composes text, or a plain keyboard layout that does not type ASCII letters. Whether a composition is open at this moment belongs
// to the focused application's input context and cannot be read here.
struct InputMethodStatus {
    InputMethodFramework framework = InputMethodFramework::none;
    QString inputMethod;
    bool active = false;
    bool operator==(const InputMethodStatus &) const = default;
};

class InputMethodProbe {
public:
    virtual ~InputMethodProbe() = default;

    // Asks the running framework; bounded, never fails (nothing answering gives none).
    virtual QCoro::Task<InputMethodStatus> status() = 0;

    QCoro::Task<bool> isInputMethodActive()
    {
        const InputMethodStatus s = co_await status();
        co_return s.active;
    }
};

} // namespace tessaryn
