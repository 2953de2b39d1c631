#pragma once

#include "app/AppPlatform.h"
#include "dashboard/DashboardContext.h"

#include <QObject>

#include <memory>

class QQmlEngine;

namespace tessaryn {

class AdaptivePromptLearner;
class CloneService;
class ContextCapturer;
class CursorLocator;
class FloatingInputWindowController;
class HistoryManager;
class HotkeyManager;
class HotkeyStatusHUDWindowController;
class InputHUDWindowController;
class InputStateMachine;
class OutputWriter;
class PermissionProbe;
class PollinationsService;
class SceneRouter;
class SpeechRecognizer;
class StateMachineSource;
class StorageManager;
class TessarynAIService;
class WindowVideoRecorder;

// The composition root: builds one of every service and heads-up window controller in a fixed
// order, pushes the stored settings and keys into the services that keep copies, wires the
// hotkey listener to the state machine with its six callbacks, and announces every settings
// change as its own one turn later. Lives for the whole run; main thread.
class AppState : public QObject {
    Q_OBJECT
public:
    explicit AppState(AppPlatform platform, QObject *parent = nullptr);
    ~AppState() override;

    StorageManager &storageManager() { return *m_storageManager; }
    HotkeyManager &hotkeyManager() { return *m_hotkeyManager; }
    ContextCapturer &contextCapturer() { return *m_contextCapturer; }
    SceneRouter &sceneRouter() { return *m_sceneRouter; }
    OutputWriter &outputWriter() { return *m_outputWriter; }
    HistoryManager &historyManager() { return *m_historyManager; }
    SpeechRecognizer *speechRecognizer() { return m_speechRecognizer.get(); }
    AdaptivePromptLearner &adaptivePromptLearner() { return *m_adaptivePromptLearner; }
    PollinationsService &pollinationsService() { return *m_pollinationsService; }
    TessarynAIService &aiService() { return *m_aiService; }
    CloneService &cloneService() { return *m_cloneService; }
    InputStateMachine &inputStateMachine() { return *m_inputStateMachine; }
    InputHUDWindowController &inputHUDController() { return *m_inputHUDController; }
    FloatingInputWindowController &floatingInputController() { return *m_floatingInputController; }
    HotkeyStatusHUDWindowController &hotkeyStatusHUDController() { return *m_hotkeyStatusHUDController; }
    CredentialStore &credentialStore() { return m_platform.credentials; }
    const AppPlatform &platform() const { return m_platform; }

    // The one QML engine of every window, made at its first use.
    QQmlEngine &qmlEngine();
    bool hasQmlEngine() const { return m_qmlEngine != nullptr; }

    // What the dashboard reaches.
    DashboardContext dashboardContext();

    // The hotkey actions (run one turn after their hotkey).
    void toggleAllHotkeys();
    void toggleVideoRecording();
    void toggleFloatingInput();
    // English exactly when the setting appLanguage is "en".
    bool isEnglishInterface() const;

    // Copies the hotkeys and their switches from the settings into the listener.
    void pushHotkeySettings();
    // Applies the provider settings and keys to the gateway.
    void pushProviderSettings();

Q_SIGNALS:
    // One turn after every change announcement of the settings store.
    void changed();

private:
    void installHotkeyCallbacks();

    AppPlatform m_platform;
    std::unique_ptr<QQmlEngine> m_qmlEngine; // destroyed last of the windows' parts
    std::unique_ptr<StorageManager> m_storageManager;
    std::unique_ptr<HotkeyManager> m_hotkeyManager;
    std::unique_ptr<ContextCapturer> m_contextCapturer;
    std::unique_ptr<SceneRouter> m_sceneRouter;
    std::unique_ptr<OutputWriter> m_outputWriter;
    std::unique_ptr<HistoryManager> m_historyManager;
    std::unique_ptr<SpeechRecognizer> m_speechRecognizer;
    std::unique_ptr<AdaptivePromptLearner> m_adaptivePromptLearner;
    std::unique_ptr<PollinationsService> m_pollinationsService;
    std::unique_ptr<TessarynAIService> m_aiService;
    std::unique_ptr<CloneService> m_cloneService;
    std::unique_ptr<WindowVideoRecorder> m_videoRecorder;
    std::unique_ptr<InputStateMachine> m_inputStateMachine;
    std::unique_ptr<StateMachineSource> m_stateSource;
    std::unique_ptr<CursorLocator> m_cursorLocator;
    std::unique_ptr<HotkeyStatusHUDWindowController> m_hotkeyStatusHUDController;
    std::unique_ptr<InputHUDWindowController> m_inputHUDController;
    std::unique_ptr<FloatingInputWindowController> m_floatingInputController;
    std::unique_ptr<PermissionProbe> m_permissionProbe; // made with the first dashboard
};

} // namespace tessaryn
