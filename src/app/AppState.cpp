#include "app/AppState.h"

#include "ai/AdaptivePromptLearner.h"
#include "ai/CloneService.h"
#include "ai/GatewaySettings.h"
#include "ai/PollinationsService.h"
#include "ai/SceneRouter.h"
#include "ai/TessarynAIService.h"
#include "app/StateMachineSource.h"
#include "engine/ContextCapturer.h"
#include "engine/CursorLocator.h"
#include "engine/HotkeyManager.h"
#include "engine/HotkeySlots.h"
#include "engine/InputStateMachine.h"
#include "engine/OutputWriter.h"
#include "engine/SpeechRecognizer.h"
#include "engine/WindowVideoRecorder.h"
#include "look/LookEngine.h"
#include "model/HistoryManager.h"
#include "model/StorageManager.h"
#include "overlays/FloatingInputWindowController.h"
#include "overlays/HotkeyStatusHUDWindowController.h"
#include "overlays/InputHUDViewModel.h"
#include "overlays/InputHUDWindowController.h"
#include "platform/CredentialStore.h"
#include "platform/desktop/DesktopPermissionProbe.h"

#include <QPointer>
#include <QQmlEngine>

namespace tessaryn {

namespace {
// Runs the action in a later turn of the main event loop, when the receiver still exists.
void performOnMain(QObject *receiver, std::function<void()> action)
{
    QMetaObject::invokeMethod(receiver, std::move(action), Qt::QueuedConnection);
}
} // namespace

AppState::AppState(AppPlatform platform, QObject *parent)
    : QObject(parent), m_platform(std::move(platform))
{
    AppPlatform &p = m_platform;
    // 1-7: the stores and the engine's parts.
    m_storageManager = std::make_unique<StorageManager>();
    m_hotkeyManager = std::make_unique<HotkeyManager>(p.keyboard, p.workspace);
    m_contextCapturer = std::make_unique<ContextCapturer>(p.accessibility, p.workspace, p.clipboard,
                                                          p.keys, p.screen);
    m_contextCapturer->screenshotMode = ScreenshotMode::focusedWindow;
    m_contextCapturer->screenshotQuality = 0.7;
    m_contextCapturer->maxScreenshotWidth = 1920;
    m_contextCapturer->axFailureCooldown = 0.4;
    m_contextCapturer->axFailureLogInterval = 2.0;
    m_sceneRouter = std::make_unique<SceneRouter>();
    m_outputWriter = std::make_unique<OutputWriter>(p.accessibility, p.workspace, p.clipboard,
                                                    p.keys, true, 0.1);
    m_historyManager = std::make_unique<HistoryManager>(20);
    m_speechRecognizer = std::make_unique<SpeechRecognizer>(p.speechEngine);

    // 8: the hotkeys notice (its window is made at its first showing).
    auto engine = [this] { return &qmlEngine(); };
    HotkeyStatusHUDWindowController::Options noticeOptions;
    noticeOptions.opaque = p.opaqueOverlays;
    noticeOptions.animated = p.animatedOverlays;
    m_hotkeyStatusHUDController =
        std::make_unique<HotkeyStatusHUDWindowController>(engine, noticeOptions);

    // 9-11: the gateway with the default credentials, the provider switches reconciled, the
    // provider settings and keys pushed.
    const CredentialStore &store = p.credentials;
    m_pollinationsService = std::make_unique<PollinationsService>(
        GatewaySettings::trimmedOrNone(store.value(QString::fromLatin1(CredentialStore::defaultPollinationsApiKey))),
        GatewaySettings::trimmedOrNone(store.value(QString::fromLatin1(CredentialStore::glmApiKey))),
        std::nullopt,
        store.value(QString::fromLatin1(CredentialStore::defaultNvidiaApiKey)).value_or(QString()).trimmed());
    GatewaySettings::reconcileVisionProviders(*m_storageManager);
    pushProviderSettings();
    // The store may answer after the start (or not at all): its keys reach the gateway then.
    connect(&p.credentials, &CredentialStore::loaded, this, [this] {
        const CredentialStore &keys = m_platform.credentials;
        m_pollinationsService->defaultPollinationsApiKey = GatewaySettings::trimmedOrNone(
            keys.value(QString::fromLatin1(CredentialStore::defaultPollinationsApiKey)));
        m_pollinationsService->glmApiKey =
            GatewaySettings::trimmedOrNone(keys.value(QString::fromLatin1(CredentialStore::glmApiKey)));
        m_pollinationsService->builtInNvidiaApiKey =
            keys.value(QString::fromLatin1(CredentialStore::defaultNvidiaApiKey)).value_or(QString()).trimmed();
        pushProviderSettings();
    });

    // 12-14: clone learning, the prompt learner and the pipeline.
    QString cloneBase = m_storageManager->settings().cloneApiBaseURL.trimmed();
    if (cloneBase.isEmpty())
        cloneBase = CloneService::defaultBaseURL();
    m_cloneService = std::make_unique<CloneService>(*m_pollinationsService, cloneBase);
    m_adaptivePromptLearner = std::make_unique<AdaptivePromptLearner>(
        *m_storageManager, *m_pollinationsService, *m_historyManager, 40);
    m_aiService = std::make_unique<TessarynAIService>(*m_pollinationsService, *m_sceneRouter);

    // 15-16: the state machine with its video recorder, following the speech transcript.
    m_videoRecorder = std::make_unique<WindowVideoRecorder>(*m_contextCapturer, 0.5, 24);
    m_inputStateMachine = std::make_unique<InputStateMachine>(
        *m_contextCapturer, *m_aiService, *m_outputWriter, *m_historyManager, *m_storageManager,
        *m_adaptivePromptLearner, *m_videoRecorder, p.accessibility, p.inputMethodProbe, p.keys);
    m_inputStateMachine->bindSpeechRecognizer(*m_speechRecognizer);
    m_stateSource = std::make_unique<StateMachineSource>(*m_inputStateMachine);

    // 17-18: the interaction HUD and the floating prompt.
    InputHUDWindowController::CaretProvider caret = p.caret;
    if (!caret) {
        m_cursorLocator = std::make_unique<CursorLocator>(p.accessibility);
        caret = [locator = m_cursorLocator.get()] { return locator->caretRect(); };
    }
    InputHUDWindowController::Options hudOptions;
    hudOptions.opaque = p.opaqueOverlays;
    m_inputHUDController =
        std::make_unique<InputHUDWindowController>(*m_stateSource, caret, engine, hudOptions);
    m_inputHUDController->viewModel().setAnimated(p.animatedOverlays);
    FloatingInputWindowController::Options promptOptions;
    promptOptions.opaque = p.opaqueOverlays;
    QPointer<StorageManager> storage(m_storageManager.get());
    m_floatingInputController = std::make_unique<FloatingInputWindowController>(
        *m_stateSource,
        [storage] { return storage && storage->settings().appLanguage == QLatin1String("en"); },
        caret, p.windows, engine, promptOptions);

    // 19-21: the listener drives the state machine; its hotkeys and callbacks.
    m_hotkeyManager->stateMachine = m_inputStateMachine.get();
    pushHotkeySettings();
    installHotkeyCallbacks();

    // 22: screenshots as the settings say.
    m_contextCapturer->screenshotMode = m_storageManager->currentScreenshotMode();
    m_contextCapturer->screenshotQuality = m_storageManager->settings().screenshotQuality;
    m_contextCapturer->maxScreenshotWidth = double(m_storageManager->settings().maxScreenshotWidth);

    // 23: every settings announcement becomes one of ours, one turn later.
    connect(m_storageManager.get(), &StorageManager::objectWillChange, this,
            [this] { performOnMain(this, [this] { Q_EMIT changed(); }); });
}

AppState::~AppState()
{
    // Callbacks into this object must not outlive it.
    m_hotkeyManager->stop();
    m_hotkeyManager->onVoiceHotkeyPressed = nullptr;
    m_hotkeyManager->onVoiceDictationHotkeyPressed = nullptr;
    m_hotkeyManager->onAutoReplyHotkeyPressed = nullptr;
    m_hotkeyManager->onToggleAllHotkeysPressed = nullptr;
    m_hotkeyManager->onVideoHotkeyPressed = nullptr;
    m_hotkeyManager->onFloatingInputHotkeyPressed = nullptr;
    m_floatingInputController.reset();
    m_inputHUDController.reset();
    m_hotkeyStatusHUDController.reset();
}

QQmlEngine &AppState::qmlEngine()
{
    if (!m_qmlEngine) {
        m_qmlEngine = std::make_unique<QQmlEngine>();
        configureLookEngine(*m_qmlEngine);
    }
    return *m_qmlEngine;
}

DashboardContext AppState::dashboardContext()
{
    DashboardContext context;
    context.storageManager = m_storageManager.get();
    context.hotkeyManager = m_hotkeyManager.get();
    context.contextCapturer = m_contextCapturer.get();
    context.historyManager = m_historyManager.get();
    context.pollinationsService = m_pollinationsService.get();
    context.cloneService = m_cloneService.get();
    context.credentialStore = &m_platform.credentials;
    if (!m_permissionProbe)
        m_permissionProbe = std::make_unique<DesktopPermissionProbe>();
    context.permissionProbe = m_permissionProbe.get();
    QPointer<AppState> self(this);
    context.showHotkeyStatus = [self](bool enabled) {
        if (self)
            self->m_hotkeyStatusHUDController->show(enabled);
    };
    return context;
}

void AppState::pushProviderSettings()
{
    GatewaySettings::apply(*m_pollinationsService, m_storageManager->settings(),
                           m_platform.credentials.providerKeys());
}

void AppState::pushHotkeySettings()
{
    const AppSettings &s = m_storageManager->settings();
    HotkeyManager &h = *m_hotkeyManager;
    for (const HotkeySlot &slot : hotkeySlots()) {
        h.*slot.listenerHotkey = s.*slot.hotkey;
        h.*slot.listenerEnabled = s.*slot.enabled;
    }
    h.hotkeysEnabled = s.hotkeysEnabled;
    h.voiceModifiersPressed = false;
    h.voiceDictationModifiersPressed = false;
    h.applyHotkeys();
}

void AppState::installHotkeyCallbacks()
{
    QPointer<AppState> self(this);
    auto toMachine = [self](void (InputStateMachine::*operation)()) {
        return [self, operation] {
            performOnMain(self, [self, operation] {
                if (self)
                    (self->m_inputStateMachine.get()->*operation)();
            });
        };
    };
    auto toSelf = [self](void (AppState::*action)()) {
        return [self, action] {
            performOnMain(self, [self, action] {
                if (self)
                    (self.data()->*action)();
            });
        };
    };
    HotkeyManager &h = *m_hotkeyManager;
    h.onVoiceHotkeyPressed = toMachine(&InputStateMachine::toggleVoiceInput);
    m_adaptivePromptLearner->scheduleUpdateCheck();
    h.onVoiceDictationHotkeyPressed = toMachine(&InputStateMachine::toggleVoiceDictation);
    h.onAutoReplyHotkeyPressed = toMachine(&InputStateMachine::startAutoReply);
    h.onToggleAllHotkeysPressed = toSelf(&AppState::toggleAllHotkeys);
    h.onVideoHotkeyPressed = toSelf(&AppState::toggleVideoRecording);
    h.onFloatingInputHotkeyPressed = toSelf(&AppState::toggleFloatingInput);
}

void AppState::toggleAllHotkeys()
{
    const bool enabled = !m_storageManager->settings().hotkeysEnabled;
    m_storageManager->set(&AppSettings::hotkeysEnabled, enabled);
    m_storageManager->saveSettings();
    m_hotkeyManager->hotkeysEnabled = enabled;
    m_hotkeyManager->voiceModifiersPressed = false;
    m_hotkeyManager->voiceDictationModifiersPressed = false;
    m_hotkeyManager->applyHotkeys();
    m_hotkeyStatusHUDController->show(enabled);
}

void AppState::toggleVideoRecording()
{
    using K = InputState::Kind;
    const InputState &state = m_inputStateMachine->interactionState();
    if (state.admitsStart())
        m_inputStateMachine->startVideoRecording();
    else if (state.is(K::recordingVideo))
        m_inputStateMachine->stopVideoRecording();
}

void AppState::toggleFloatingInput()
{
    m_floatingInputController->toggle();
}

bool AppState::isEnglishInterface() const
{
    return m_storageManager->settings().appLanguage == QLatin1String("en");
}

} // namespace tessaryn
