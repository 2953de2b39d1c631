#pragma once

#include "platform/Workspace.h"

namespace tessaryn::test {

// The frontmost application as the test sets it.
class FakeWorkspace : public Workspace {
public:
    std::optional<FrontmostApplication> frontmost;
    bool selfActive = false;
    int frontmostCalls = 0;

    std::optional<FrontmostApplication> frontmostApplication() override
    {
        ++frontmostCalls;
        return frontmost;
    }
    bool isSelfActive() override { return selfActive; }

    // A typical application: pid 4242, id "org.example.Editor", name "Editor", window 0x400001.
    static FrontmostApplication editor();
};

} // namespace tessaryn::test
