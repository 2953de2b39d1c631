#pragma once

#include "platform/InputMethodProbe.h"

namespace tessaryn::test {

// An input-method probe that reports what the test set.
class FakeInputMethodProbe : public InputMethodProbe {
public:
    InputMethodStatus current;
    int queries = 0;

    void setActive(bool active, const QString &inputMethod = QStringLiteral("pinyin"))
    {
        current = {active ? InputMethodFramework::fcitx5 : InputMethodFramework::none,
                   active ? inputMethod : QString(), active};
    }

    QCoro::Task<InputMethodStatus> status() override
    {
        ++queries;
        co_return current;
    }
};

} // namespace tessaryn::test
