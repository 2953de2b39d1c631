#pragma once

#include "app/AppPlatform.h"
#include "support/FakeAccessibility.h"
#include "support/FakeClipboard.h"
#include "support/FakeCredentialStore.h"
#include "support/FakeGlobalKeyboard.h"
#include "support/FakeInputMethodProbe.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeScreenCapture.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeWindowActivator.h"
#include "support/FakeWorkspace.h"
#include "support/WaitFor.h"

#include "model/AppSettings.h"
#include "model/StorageManager.h"

namespace tessaryn::test {

// The composition root's desktop, all in memory. Stored settings and keys are set before the
// AppState is built.
struct AppFixture {
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    FakeKeySynthesizer keys;
    FakeScreenCapture screen;
    FakeGlobalKeyboard keyboard;
    FakeInputMethodProbe inputMethods;
    FakeCredentialStore credentials;
    FakeWindowActivator windows;
    std::shared_ptr<FakeSpeechEngine> speech = std::make_shared<FakeSpeechEngine>();

    // Writes settings as a previous run would have saved them.
    static void storeSettings(const std::function<void(AppSettings &)> &change)
    {
        StorageManager storage;
        storage.update(change);
        storage.saveSettings();
    }
    void storeKeys(const QHash<QString, QString> &entries)
    {
        credentials.entries = entries;
        waitForTask(credentials.load());
    }
    AppPlatform platform()
    {
        if (!credentials.isLoaded())
            waitForTask(credentials.load());
        AppPlatform p{accessibility, workspace, clipboard, keys, screen, keyboard,
                      inputMethods, credentials, windows, speech};
        p.caret = []() -> QCoro::Task<std::optional<QRectF>> { co_return QRectF(100, 100, 2, 18); };
        p.animatedOverlays = false;
        return p;
    }
};

} // namespace tessaryn::test
