#pragma once

#include "engine/InputState.h"
#include "model/AppSettings.h"
#include "model/HotkeyConfig.h"
#include "model/KeyPositions.h"
#include "platform/GlobalKeyboard.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>


namespace tessaryn {

class InputStateMachine;
class Workspace;

enum class PermissionType { accessibility };

// The hotkey listener's start failure. Printed as "permissionDenied(accessibility)", followed
// by the keyboard's reason when it gave one.
class TessarynError : public std::runtime_error {
public:
    enum class Case { permissionDenied };
    TessarynError(Case errorCase, PermissionType permission, QString reason = {});

    Case errorCase() const { return m_case; }
    PermissionType permission() const { return m_permission; }
    QString reason() const { return m_reason; }
    QString description() const;

private:
    Case m_case;
    PermissionType m_permission;
    QString m_reason;
};

// The global hotkey listener: recognises the configured hotkeys and modifier chords in every
// application, starts, commits and cancels interactions, swallows the presses it acts on and
// feeds every other key-down to the keystroke buffer while text listening runs. Main thread;
// the swallow-or-pass answer for a grabbed press is given on the keyboard's thread from a
// copy of the fields and of the machine's state published by the main thread, and the action
// then runs on the main thread in the order the keys came.
//
// The fields below are plain: the composition root and the dashboard write them, and the
// listener picks the new values up at the next event (and within a quarter second for the
// grabs).
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<double()>; // seconds, monotonic

    // clock: nullptr for the steady clock.
    explicit HotkeyManager(GlobalKeyboard &keyboard, Workspace &workspace, Clock clock = {},
                           QObject *parent = nullptr);
    ~HotkeyManager() override;

    // The built-in hotkeys are those of the default settings.
    HotkeyConfig toggleHotkey = builtIn().toggleHotkey;
    bool toggleHotkeyEnabled = builtIn().toggleHotkeyEnabled;
    HotkeyConfig voiceHotkey = builtIn().voiceHotkey;
    bool voiceHotkeyEnabled = builtIn().voiceHotkeyEnabled;
    HotkeyConfig voiceDictationHotkey = builtIn().voiceDictationHotkey;
    bool voiceDictationHotkeyEnabled = builtIn().voiceDictationHotkeyEnabled;
    HotkeyConfig cancelHotkey = builtIn().cancelHotkey;
    bool cancelHotkeyEnabled = builtIn().cancelHotkeyEnabled;
    HotkeyConfig autoReplyHotkey = builtIn().autoReplyHotkey;
    bool autoReplyHotkeyEnabled = builtIn().autoReplyHotkeyEnabled;
    HotkeyConfig toggleAllHotkeysHotkey = builtIn().toggleAllHotkeysHotkey;
    bool toggleAllHotkeysHotkeyEnabled = builtIn().toggleAllHotkeysHotkeyEnabled;
    HotkeyConfig videoHotkey = builtIn().videoHotkey;
    bool videoHotkeyEnabled = builtIn().videoHotkeyEnabled;
    HotkeyConfig floatingInputHotkey = builtIn().floatingInputHotkey;
    bool floatingInputHotkeyEnabled = builtIn().floatingInputHotkeyEnabled;
    // Fixed: the grave-accent key without modifiers, always on.
    HotkeyConfig quickAskHotkey{KeyPositions::grave, 0};
    bool quickAskHotkeyEnabled = true;
    bool hotkeysEnabled = builtIn().hotkeysEnabled;
    double lastToggleHotkeyTime = 0; // seconds of the listener's clock
    double floatingInputSuppressionInterval = 0.2;

    QPointer<InputStateMachine> stateMachine;

    std::function<void()> onVoiceHotkeyPressed;
    std::function<void()> onVoiceHotkeyReleased; // never called
    std::function<void()> onVoiceDictationHotkeyPressed;
    std::function<void()> onVoiceDictationHotkeyReleased; // never called
    std::function<void()> onAutoReplyHotkeyPressed;
    std::function<void()> onToggleAllHotkeysPressed;
    std::function<void()> onVideoHotkeyPressed;
    std::function<void()> onFloatingInputHotkeyPressed;

    bool voiceModifiersPressed = false;
    bool voiceDictationModifiersPressed = false;

    // Grabs the hotkeys and starts observing the keyboard. Throws
    // TessarynError(permissionDenied, accessibility) when the keyboard cannot be reached.
    void start();
    void stop();
    bool isStarted() const;
    // Grabs and publishes what the fields above now say: every writer of those fields (and of
    // stateMachine) calls it once after its writes.
    void applyHotkeys();
    // Hotkeys another program holds; each is also named in one log line when found.
    QStringList unavailableHotkeys() const;

    // The names under which the hotkeys are grabbed, and reported when they cannot be.
    static constexpr const char *textInputName = "Text Input";
    static constexpr const char *videoName = "Window Video";
    static constexpr const char *floatingInputName = "Floating Input";
    static constexpr const char *quickAskName = "Quick Ask";
    static constexpr const char *cancelName = "Cancel";
    static constexpr const char *autoReplyName = "Auto Reply";
    static constexpr const char *voiceName = "Voice Input";
    static constexpr const char *voiceDictationName = "Voice Dictation";
    static constexpr const char *toggleAllName = "Toggle All Hotkeys";

    // ---- The dispatch, a pure function of its inputs ----

    enum class Action {
        none,                // nothing acted: the key passes
        keyDown,             // nothing acted; the key passes and feeds the keystroke buffer
        toggleAllHotkeys,
        video,
        startTextInput,
        commitTextInput,
        textIgnoredVoice,
        textIgnoredVideo,
        textIgnoredProcessing,
        floatingSuppressed,  // swallowed without effect
        floatingInput,
        cancelInteraction,
        cancelProcessing,
        autoReply,
        voice,
        voiceDictation,
    };

    struct Hotkeys {
        HotkeyConfig toggle, voice, voiceDictation, cancel, autoReply, toggleAll, video, floating,
            quickAsk;
        bool toggleEnabled = true, voiceEnabled = true, voiceDictationEnabled = true,
             cancelEnabled = true, autoReplyEnabled = true, toggleAllEnabled = true,
             videoEnabled = true, floatingEnabled = true, quickAskEnabled = true;
        bool hotkeysEnabled = true;
        double floatingInputSuppressionInterval = 0.2;
        bool operator==(const Hotkeys &) const = default;
    };

    struct DispatchInput {
        uint16_t keyCode = 0;
        uint64_t modifiers = 0;
        bool machinePresent = true;
        InputState::Kind state = InputState::Kind::idle;
        bool selfActive = false;           // Tessaryn is the active application
        double secondsSinceTextPress = 1e9;
    };

    struct Dispatch {
        Action action = Action::none;
        bool swallow = false;
        // The interaction state the action leads to, for the next decision.
        std::optional<InputState::Kind> nextState;
    };

    static Dispatch dispatch(const Hotkeys &hotkeys, const DispatchInput &input);
    // The hotkeys with those that could not be grabbed switched off: a hotkey another program
    // holds does not act here (both programs would act on one press) until a later grab of it
    // succeeds.
    static Hotkeys withoutUnavailable(Hotkeys hotkeys, const QStringList &unavailable);
    static bool matches(const HotkeyConfig &hotkey, bool enabled, uint16_t keyCode, uint64_t modifiers);

    // Modifier chords: true when the change completed or released a chord. A chord fires when
    // its modifiers were all held and are released with no other key pressed meanwhile.
    bool handleModifierChange(const ModifierChange &change);

    // The fields as the dispatch reads them.
    Hotkeys currentHotkeys() const;

Q_SIGNALS:
    void unavailableHotkeysChanged(const QStringList &names);

private:
    struct Shared;
    static const AppSettings &builtIn();

    void onKeyPressed(const KeyEvent &event);
    void perform(Action action, const KeyEvent &event);
    void publishState();
    double now() const;

    GlobalKeyboard &m_keyboard;
    Workspace &m_workspace;
    Clock m_clock;
    std::shared_ptr<Shared> m_shared; // read by the keyboard's decider thread
    bool m_started = false;
    std::optional<Hotkeys> m_grabbed;
    QStringList m_unavailable; // as the keyboard last reported it
    // Actions run one after another: one that is still running (waiting for a snapshot) when
    // the next key comes has that key's action queued behind it.
    QList<std::pair<Action, KeyEvent>> m_pending;
    bool m_performing = false;
    QPointer<InputStateMachine> m_watchedMachine;
    QMetaObject::Connection m_machineConnection;
};

} // namespace tessaryn
