#pragma once

#include "platform/KeySynthesizer.h"

#include <QList>

#include <functional>

namespace tessaryn::test {

// Records the actions sent; onSend lets a test play the target application.
class FakeKeySynthesizer : public KeySynthesizer {
public:
    QList<KeyAction> sent;
    bool available = true;
    std::function<void(KeyAction)> onSend;

    bool send(KeyAction action) override
    {
        if (!available)
            return false;
        sent.append(action);
        if (onSend)
            onSend(action);
        return true;
    }
    qsizetype count(KeyAction action) const { return sent.count(action); }
};

} // namespace tessaryn::test
