#include "engine/HotkeyManager.h"

#include "engine/HotkeySlots.h"
#include "engine/InputStateMachine.h"
#include "model/Log.h"
#include "platform/Workspace.h"

#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <deque>
#include <mutex>

namespace tessaryn {

using Kind = InputState::Kind;

TessarynError::TessarynError(Case errorCase, PermissionType permission, QString reason)
    : std::runtime_error(QStringLiteral("permissionDenied(accessibility)%1")
                             .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)
                             .toStdString())
    , m_case(errorCase)
    , m_permission(permission)
    , m_reason(std::move(reason))
{
}

QString TessarynError::description() const { return QString::fromStdString(what()); }

namespace {

void log(const QString &text) { Log::tagged("Hotkey", text); }

bool isOneOf(Kind kind, std::initializer_list<Kind> kinds)
{
    for (const Kind k : kinds) {
        if (k == kind)
            return true;
    }
    return false;
}

bool isTextAction(HotkeyManager::Action action)
{
    using A = HotkeyManager::Action;
    return action == A::startTextInput || action == A::commitTextInput || action == A::textIgnoredVoice
        || action == A::textIgnoredVideo || action == A::textIgnoredProcessing;
}

} // namespace

// What the keyboard's thread reads and writes: the published fields and state, and the
// decisions it took that the main thread has not carried out yet.
struct HotkeyManager::Shared {
    struct Decided {
        uint16_t keyCode = 0;
        uint64_t modifiers = 0;
        uint64_t timestampMs = 0;
        Action action = Action::none;
        double decidedAt = 0;
    };

    std::mutex mutex;
    Hotkeys hotkeys;
    bool machinePresent = false;
    Kind state = Kind::idle; // the machine's state, advanced by decisions not yet carried out
    bool selfActive = false;
    double lastTextPress = -1e9;
    std::deque<Decided> decided;
    Clock clock;

    KeyDisposition decide(const KeyEvent &event)
    {
        std::lock_guard lock(mutex);
        const double now = clock();
        DispatchInput input;
        input.keyCode = event.keyCode;
        input.modifiers = event.modifiers;
        input.machinePresent = machinePresent;
        input.state = state;
        input.selfActive = selfActive;
        input.secondsSinceTextPress = now - lastTextPress;
        const Dispatch d = dispatch(hotkeys, input);
        if (isTextAction(d.action))
            lastTextPress = now;
        if (d.nextState)
            state = *d.nextState;
        decided.push_back({event.keyCode, event.modifiers, event.timestampMs, d.action, now});
        while (decided.size() > 64)
            decided.pop_front();
        return d.swallow ? KeyDisposition::swallow : KeyDisposition::pass;
    }
};

HotkeyManager::HotkeyManager(GlobalKeyboard &keyboard, Workspace &workspace, Clock clock, QObject *parent)
    : QObject(parent)
    , m_keyboard(keyboard)
    , m_workspace(workspace)
    , m_clock(std::move(clock))
    , m_shared(std::make_shared<Shared>())
{
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
    m_shared->clock = m_clock;
    // Whether Tessaryn itself is active is published with the hotkeys (the quick-ask key acts
    // only while it is not): one of its windows gaining or losing the focus publishes it again.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] {
            if (m_started)
                applyHotkeys();
        });
    connect(&m_keyboard, &GlobalKeyboard::keyPressed, this, [this](const KeyEvent &event) {
        if (m_started)
            onKeyPressed(event);
    });
    connect(&m_keyboard, &GlobalKeyboard::modifiersChanged, this, [this](const ModifierChange &change) {
        if (!m_started)
            return;
        // The modifiers of a hotkey go down before its key: fields written since are grabbed
        // in time for it.
        applyHotkeys();
        handleModifierChange(change);
    });
    connect(&m_keyboard, &GlobalKeyboard::unavailableHotkeysChanged, this, [this](const QStringList &names) {
        m_unavailable = names;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->hotkeys = withoutUnavailable(currentHotkeys(), m_unavailable);
        }
        Q_EMIT unavailableHotkeysChanged(names);
    });
}

HotkeyManager::~HotkeyManager()
{
    if (m_started)
        stop();
}

double HotkeyManager::now() const { return m_clock(); }

const AppSettings &HotkeyManager::builtIn()
{
    static const AppSettings defaults;
    return defaults;
}

void HotkeyManager::start()
{
    if (m_started)
        return;
    m_keyboard.setDecider([shared = m_shared](const KeyEvent &event) { return shared->decide(event); });
    m_grabbed.reset();
    applyHotkeys();
    QString reason;
    if (!m_keyboard.start(&reason))
        throw TessarynError(TessarynError::Case::permissionDenied, PermissionType::accessibility, reason);
    m_started = true;
    if (m_unavailable != m_keyboard.unavailableHotkeys()) {
        m_unavailable = m_keyboard.unavailableHotkeys();
        applyHotkeys();
    }
}

void HotkeyManager::stop()
{
    if (m_keyboard.isRunning())
        m_keyboard.stop();
    m_keyboard.setDecider({});
    m_started = false;
}

bool HotkeyManager::isStarted() const { return m_started; }

QStringList HotkeyManager::unavailableHotkeys() const { return m_keyboard.unavailableHotkeys(); }

HotkeyManager::Hotkeys HotkeyManager::currentHotkeys() const
{
    Hotkeys h;
    for (const HotkeySlot &slot : hotkeySlots()) {
        h.*slot.publishedHotkey = this->*slot.listenerHotkey;
        h.*slot.publishedEnabled = this->*slot.listenerEnabled;
    }
    h.quickAsk = quickAskHotkey;
    h.quickAskEnabled = quickAskHotkeyEnabled;
    h.hotkeysEnabled = hotkeysEnabled;
    h.floatingInputSuppressionInterval = floatingInputSuppressionInterval;
    return h;
}

// ---- Matching and dispatch ----

bool HotkeyManager::matches(const HotkeyConfig &hotkey, bool enabled, uint16_t keyCode, uint64_t modifiers)
{
    return enabled && keyCode == hotkey.keyCode
        && (modifiers & ModifierFlag::mask) == (hotkey.modifiers & ModifierFlag::mask);
}

HotkeyManager::Dispatch HotkeyManager::dispatch(const Hotkeys &h, const DispatchInput &in)
{
    const auto is = [&](const HotkeyConfig &hotkey, bool enabled) {
        return matches(hotkey, enabled, in.keyCode, in.modifiers);
    };
    const Kind s = in.state;
    // A key pressed with Alt held types nothing here (menu mnemonics, window shortcuts), like
    // Ctrl and Super chords; AltGr is another modifier and keeps its characters.
    const bool types = !(in.modifiers & ModifierFlag::option);
    const Dispatch unmatched{types && isOneOf(s, {Kind::listening, Kind::recordingVideo}) ? Action::keyDown
                                                                                          : Action::none,
                             false, std::nullopt};
    if (!in.machinePresent)
        return {Action::none, false, std::nullopt};
    if (is(h.toggleAll, h.toggleAllEnabled))
        return {Action::toggleAllHotkeys, true, std::nullopt};
    if (!h.hotkeysEnabled)
        return unmatched;
    if (is(h.video, h.videoEnabled) && !isOneOf(s, {Kind::listening, Kind::listeningVoice, Kind::processing}))
        return {Action::video, true, std::nullopt};
    if (is(h.toggle, h.toggleEnabled)) {
        switch (s) {
        case Kind::idle:
        case Kind::completed:
        case Kind::error: return {Action::startTextInput, true, Kind::listening};
        case Kind::listening: return {Action::commitTextInput, true, Kind::processing};
        case Kind::listeningVoice: return {Action::textIgnoredVoice, true, std::nullopt};
        case Kind::recordingVideo: return {Action::textIgnoredVideo, true, std::nullopt};
        case Kind::processing: return {Action::textIgnoredProcessing, true, std::nullopt};
        }
    }
    const bool suppressed = in.secondsSinceTextPress < h.floatingInputSuppressionInterval;
    if (is(h.floating, h.floatingEnabled)) {
        if (suppressed)
            return {Action::floatingSuppressed, true, std::nullopt};
        if (!isOneOf(s, {Kind::listening, Kind::listeningVoice, Kind::recordingVideo, Kind::processing}))
            return {Action::floatingInput, true, std::nullopt};
    }
    if (is(h.quickAsk, h.quickAskEnabled) && !in.selfActive)
        return {suppressed ? Action::floatingSuppressed : Action::floatingInput, true, std::nullopt};
    if (is(h.cancel, h.cancelEnabled)) {
        if (isOneOf(s, {Kind::listening, Kind::listeningVoice, Kind::recordingVideo}))
            return {Action::cancelInteraction, true, Kind::idle};
        if (s == Kind::processing)
            return {Action::cancelProcessing, true, Kind::idle};
    }
    if (is(h.autoReply, h.autoReplyEnabled) && isOneOf(s, {Kind::idle, Kind::completed, Kind::error}))
        return {Action::autoReply, true, std::nullopt};
    if (h.voice.keyCode != 0 && is(h.voice, h.voiceEnabled))
        return {Action::voice, true, std::nullopt};
    if (h.voiceDictation.keyCode != 0 && is(h.voiceDictation, h.voiceDictationEnabled))
        return {Action::voiceDictation, true, std::nullopt};
    return unmatched;
}

HotkeyManager::Hotkeys HotkeyManager::withoutUnavailable(Hotkeys h, const QStringList &unavailable)
{
    if (unavailable.contains(QLatin1String(quickAskName)))
        h.quickAskEnabled = false;
    for (const HotkeySlot &slot : hotkeySlots())
        if (unavailable.contains(QLatin1String(slot.listenerName)))
            h.*slot.publishedEnabled = false;
    return h;
}

// ---- Events on the main thread ----

void HotkeyManager::onKeyPressed(const KeyEvent &event)
{
    applyHotkeys();
    Action action = Action::none;
    if (event.hotkey) {
        if (event.isRepeat)
            return; // a held hotkey is one press
        std::optional<Shared::Decided> decided;
        {
            std::lock_guard lock(m_shared->mutex);
            auto &queue = m_shared->decided;
            while (!queue.empty()) {
                const Shared::Decided front = queue.front();
                queue.pop_front();
                if (front.keyCode == event.keyCode && front.timestampMs == event.timestampMs) {
                    decided = front;
                    break;
                }
            }
        }
        if (decided && event.disposition == KeyDisposition::swallow) {
            action = decided->action;
        } else if (event.disposition == KeyDisposition::pass) {
            // The press reached the application (nothing acted, or no decision came in time).
            action = (decided && decided->action == Action::keyDown) ? Action::keyDown : Action::none;
            if (!decided && stateMachine && !(event.modifiers & ModifierFlag::option)
                && isOneOf(stateMachine->interactionState().kind, {Kind::listening, Kind::recordingVideo}))
                action = Action::keyDown;
        }
    } else {
        // Not grabbed: observed only. A hotkey written since the last grab still acts.
        DispatchInput input;
        input.keyCode = event.keyCode;
        input.modifiers = event.modifiers;
        input.machinePresent = bool(stateMachine);
        input.state = stateMachine ? stateMachine->interactionState().kind : Kind::idle;
        input.selfActive = m_shared->selfActive;
        input.secondsSinceTextPress = now() - lastToggleHotkeyTime;
        const Dispatch d = dispatch(withoutUnavailable(currentHotkeys(), m_unavailable), input);
        action = (event.isRepeat && d.swallow) ? Action::none : d.action;
    }
    m_pending.append({action, event});
    if (m_performing)
        return; // a call below is still running (it waits for a snapshot): queue behind it
    m_performing = true;
    while (!m_pending.isEmpty()) {
        const auto [next, nextEvent] = m_pending.takeFirst();
        perform(next, nextEvent);
    }
    m_performing = false;
    publishState();
}

void HotkeyManager::perform(Action action, const KeyEvent &event)
{
    const auto call = [](const std::function<void()> &callback) {
        if (callback)
            callback();
    };
    if (isTextAction(action))
        lastToggleHotkeyTime = now();
    InputStateMachine *m = stateMachine.data();
    switch (action) {
    case Action::none:
    case Action::floatingSuppressed:
        return;
    case Action::keyDown:
        if (m)
            m->handleKeyDown(event);
        return;
    case Action::toggleAllHotkeys: call(onToggleAllHotkeysPressed); return;
    case Action::video: call(onVideoHotkeyPressed); return;
    case Action::startTextInput:
        log(QStringLiteral("Starting text listening"));
        if (m)
            m->startTextInput();
        return;
    case Action::commitTextInput:
        log(QStringLiteral("Committing text input"));
        if (m)
            m->commitTextInput();
        return;
    case Action::textIgnoredVoice: log(QStringLiteral("Ignored - voice mode active")); return;
    case Action::textIgnoredVideo: log(QStringLiteral("Ignored - video mode active")); return;
    case Action::textIgnoredProcessing: log(QStringLiteral("Ignored while processing")); return;
    case Action::floatingInput: call(onFloatingInputHotkeyPressed); return;
    case Action::cancelInteraction:
        if (m)
            m->cancelInteraction();
        return;
    case Action::cancelProcessing:
        if (m)
            m->cancelProcessing();
        return;
    case Action::autoReply: call(onAutoReplyHotkeyPressed); return;
    case Action::voice: call(onVoiceHotkeyPressed); return;
    case Action::voiceDictation: call(onVoiceDictationHotkeyPressed); return;
    }
}

bool HotkeyManager::handleModifierChange(const ModifierChange &change)
{
    if (!hotkeysEnabled)
        return false;
    const uint64_t flags = change.modifiers;
    bool result = false;
    const auto chord = [&](const HotkeyConfig &hotkey, bool enabled, bool &pressed, const QString &line,
                           const std::function<void()> &callback) {
        const uint64_t required = hotkey.modifiers & ModifierFlag::mask;
        if (!enabled || hotkey.keyCode != 0 || required == 0)
            return;
        if ((flags & required) == required) {
            if (!pressed) {
                pressed = true;
                result = true;
            }
            return;
        }
        if (!pressed)
            return;
        pressed = false;
        result = true;
        // Held and let go with nothing typed meanwhile: the chord itself, not part of a
        // shortcut such as Ctrl+Alt+T.
        if (change.keyPressedWhileHeld)
            return;
        log(line);
        if (callback)
            callback();
    };
    chord(voiceHotkey, voiceHotkeyEnabled, voiceModifiersPressed,
          QStringLiteral("Voice hotkey pressed (Control+Option)"), onVoiceHotkeyPressed);
    chord(voiceDictationHotkey, voiceDictationHotkeyEnabled, voiceDictationModifiersPressed,
          QStringLiteral("Voice dictation hotkey pressed"), onVoiceDictationHotkeyPressed);
    return result;
}

// ---- Publishing to the keyboard's thread ----

void HotkeyManager::applyHotkeys()
{
    const Hotkeys h = currentHotkeys();
    if (!m_grabbed || *m_grabbed != h) {
        QList<HotkeyGrab> grabs;
        const auto add = [&](const char *name, const HotkeyConfig &hotkey, bool enabled) {
            if (enabled)
                grabs.append({QString::fromLatin1(name), HotkeyConfig(hotkey.keyCode, hotkey.relevantModifiers())});
        };
        add(toggleAllName, h.toggleAll, h.toggleAllEnabled);
        if (h.hotkeysEnabled) {
            add(textInputName, h.toggle, h.toggleEnabled);
            add(videoName, h.video, h.videoEnabled);
            add(floatingInputName, h.floating, h.floatingEnabled);
            add(quickAskName, h.quickAsk, h.quickAskEnabled);
            add(cancelName, h.cancel, h.cancelEnabled);
            add(autoReplyName, h.autoReply, h.autoReplyEnabled);
            add(voiceName, h.voice, h.voiceEnabled && h.voice.keyCode != 0);
            add(voiceDictationName, h.voiceDictation, h.voiceDictationEnabled && h.voiceDictation.keyCode != 0);
        }
        m_keyboard.setHotkeys(grabs);
        m_grabbed = h;
    }
    if (m_watchedMachine != stateMachine) {
        QObject::disconnect(m_machineConnection);
        m_watchedMachine = stateMachine;
        if (stateMachine)
            m_machineConnection = connect(stateMachine.data(), &InputStateMachine::interactionStateChanged,
                                          this, [this] { publishState(); });
    }
    const bool selfActive = m_workspace.isSelfActive();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->hotkeys = withoutUnavailable(h, m_unavailable);
        m_shared->selfActive = selfActive;
    }
    publishState();
}

void HotkeyManager::publishState()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->machinePresent = bool(stateMachine);
    // A decision whose key never arrived here (answered too late) is dropped after a while.
    const double now = m_clock();
    while (!m_shared->decided.empty() && now - m_shared->decided.front().decidedAt > 2.0)
        m_shared->decided.pop_front();
    // While decisions wait to be carried out, the state they lead to stands.
    if (m_shared->decided.empty() && !m_performing)
        m_shared->state = stateMachine ? stateMachine->interactionState().kind : Kind::idle;
}

} // namespace tessaryn
