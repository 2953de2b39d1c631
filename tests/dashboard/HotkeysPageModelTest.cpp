#include "PageModelFixture.h"

#include "dashboard/HotkeyChord.h"
#include "dashboard/HotkeysPageModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace tessaryn;

namespace {


// X keycodes of a PC keyboard (evdev + 8).
constexpr int xJ = 44, xReturn = 36, xTab = 23, xSpace = 65, xGrave = 49, xBackSpace = 22, xEscape = 9,
              x1 = 10, xF1 = 67, xF5 = 71, xLeft = 113, xControlL = 37, xSuperL = 133, xShiftL = 50, xL = 46;

class HotkeysPageModelTest : public test::PageModelFixture {
protected:
    QVariant cell(HotkeysPageModel &page, int row, const char *role)
    {
        return page.cards()->data(page.cards()->index(row), page.cards()->role(role));
    }
    bool anyListenerSwitchOn()
    {
        for (const HotkeyCard &card : hotkeyCards())
            if (listener.*card.listenerEnabled)
                return true;
        return listener.hotkeysEnabled || listener.quickAskHotkeyEnabled;
    }
};

constexpr int textInput = 0, floatingInput = 1, hotkeysToggle = 2, video = 3, voiceInput = 4, voiceDictation = 5,
              autoReply = 6, interrupt = 7;

} // namespace

TEST_F(HotkeysPageModelTest, TheGlobalSwitchSavesCopiesClearsTheChordsAndShowsTheNotice)
{
    HotkeysPageModel page(context);
    QAbstractItemModelTester tester(page.cards(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy changed(&page, &HotkeysPageModel::hotkeysEnabledChanged);
    for (bool enabled : {false, true}) {
        listener.voiceModifiersPressed = listener.voiceDictationModifiersPressed = true;
        page.setHotkeysEnabled(enabled);
        EXPECT_EQ(saved().hotkeysEnabled, enabled);
        EXPECT_EQ(listener.hotkeysEnabled, enabled);
        EXPECT_FALSE(listener.voiceModifiersPressed);
        EXPECT_FALSE(listener.voiceDictationModifiersPressed);
        settle();
        EXPECT_EQ(page.hotkeysEnabled(), enabled);
    }
    EXPECT_EQ(hudShown, (std::vector<bool>{false, true}));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(HotkeysPageModelTest, EachCardSwitchAndHotkeyIsSavedAndCopiedUnderItsOwnName)
{
    HotkeysPageModel page(context);
    for (int row = 0; row < hotkeyCards().size(); ++row) {
        const HotkeyCard &card = hotkeyCards().at(row);
        listener.voiceModifiersPressed = listener.voiceDictationModifiersPressed = true;
        page.setCardEnabled(row, false);
        EXPECT_FALSE(saved().*card.enabled) << row;
        EXPECT_FALSE(listener.*card.listenerEnabled) << row;
        // Only the voice switches let go of their held chord.
        EXPECT_EQ(listener.voiceModifiersPressed, row != voiceInput) << row;
        EXPECT_EQ(listener.voiceDictationModifiersPressed, row != voiceDictation) << row;

        const HotkeyConfig chord(uint16_t(10 + row), ModifierFlag::control | ModifierFlag::shift);
        listener.voiceModifiersPressed = true;
        page.setCardHotkey(row, chord.keyCode, qint64(chord.modifiers));
        EXPECT_EQ(saved().*card.hotkey, chord) << row;
        EXPECT_EQ(listener.*card.listenerHotkey, chord) << row;
        EXPECT_TRUE(listener.voiceModifiersPressed); // a new hotkey clears nothing
        settle();
        EXPECT_FALSE(cell(page, row, "isEnabled").toBool());
        EXPECT_EQ(cell(page, row, "keyLabel").toString(), chord.displayString());
    }
    EXPECT_TRUE(hudShown.empty());
}

TEST_F(HotkeysPageModelTest, SilenceTimeoutsAreLimitedAndNeverReachTheListener)
{
    HotkeysPageModel page(context);
    const struct {
        const char *typed;
        bool stored;
        double value;
    } cases[] = {{"0.2", true, 0.5}, {"45", true, 30}, {"0.5", true, 0.5}, {"30", true, 30},
                 {"3.5", true, 3.5}, {"abc", false, 3.5}, {"", false, 3.5}, {"nan", false, 3.5},
                 {"inf", false, 3.5}};
    const HotkeyManager::Hotkeys before = listener.currentHotkeys();
    for (const auto &c : cases) {
        EXPECT_EQ(page.commitTimeout(voiceInput, QString::fromLatin1(c.typed)), c.stored) << c.typed;
        EXPECT_EQ(storage.settings().voiceInputSilenceTimeoutSeconds, c.value) << c.typed;
        EXPECT_EQ(saved().voiceInputSilenceTimeoutSeconds, c.value) << c.typed;
    }
    page.commitTimeout(voiceDictation, QStringLiteral("12"));
    EXPECT_EQ(saved().voiceDictationSilenceTimeoutSeconds, 12);
    EXPECT_FALSE(page.commitTimeout(textInput, QStringLiteral("5")));
    EXPECT_EQ(listener.currentHotkeys(), before);
    settle();
    EXPECT_EQ(cell(page, voiceInput, "timeoutText").toString(), QStringLiteral("3.5"));
    EXPECT_EQ(cell(page, voiceInput, "timeoutToolTip").toString(), QStringLiteral("Auto stop after 3.5s of silence"));
    EXPECT_EQ(cell(page, voiceDictation, "timeoutText").toString(), QStringLiteral("12"));
    EXPECT_FALSE(cell(page, textInput, "hasTimeout").toBool());
}

TEST_F(HotkeysPageModelTest, RestoreDefaultsPutsBackTheHotkeysOnlyAndSavesThem)
{
    HotkeysPageModel page(context);
    storage.update([](AppSettings &s) {
        s.toggleHotkey = HotkeyConfig(1, ModifierFlag::control);
        s.cancelHotkeyEnabled = false;
        s.voiceInputSilenceTimeoutSeconds = 9;
        s.hotkeysEnabled = false;
        s.appLanguage = QStringLiteral("zh");
        s.enableOllamaVision = true;
        s.screenshotMode = QStringLiteral("none");
    });
    listener.voiceModifiersPressed = listener.voiceDictationModifiersPressed = true;
    int before = announcements;
    page.restoreDefaults();
    EXPECT_EQ(announcements - before, 19);

    const AppSettings record = saved();
    const AppSettings &d = AppSettings::defaults();
    for (const HotkeyCard &card : hotkeyCards()) {
        EXPECT_EQ(record.*card.hotkey, d.*card.hotkey);
        EXPECT_EQ(record.*card.enabled, d.*card.enabled);
        EXPECT_EQ(listener.*card.listenerHotkey, d.*card.hotkey);
        EXPECT_EQ(listener.*card.listenerEnabled, d.*card.enabled);
    }
    EXPECT_EQ(record.voiceInputSilenceTimeoutSeconds, 2.0);
    EXPECT_TRUE(record.hotkeysEnabled);
    EXPECT_TRUE(listener.hotkeysEnabled);
    EXPECT_EQ(record.appLanguage, QStringLiteral("zh"));
    EXPECT_TRUE(record.enableOllamaVision);
    EXPECT_EQ(record.screenshotMode, QStringLiteral("none"));
    EXPECT_FALSE(listener.voiceModifiersPressed);
    EXPECT_FALSE(listener.voiceDictationModifiersPressed);
    EXPECT_EQ(hudShown, std::vector<bool>{true});
}

TEST_F(HotkeysPageModelTest, TheRecorderStoresTheChordAfterTheKeyEventAndSilencesTheListenerMeanwhile)
{
    HotkeysPageModel page(context);
    page.toggleRecording(textInput);
    settle();
    EXPECT_TRUE(cell(page, textInput, "isRecording").toBool());
    EXPECT_EQ(cell(page, textInput, "keyLabel").toString(), QStringLiteral("Press keys..."));
    EXPECT_FALSE(anyListenerSwitchOn());
    EXPECT_TRUE(storage.settings().hotkeysEnabled); // the settings are not touched

    // Command alone on a card that needs a key: passed on, recording goes on.
    EXPECT_FALSE(page.keyPressed(textInput, xSuperL, 0));
    EXPECT_TRUE(page.isRecording(textInput));

    // Command, option, shift and J; the lock bits of the state never count.
    EXPECT_TRUE(page.keyPressed(textInput, xJ, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier));
    EXPECT_TRUE(page.isRecording(textInput)); // stored on a later turn
    EXPECT_EQ(storage.settings().toggleHotkey, AppSettings::defaults().toggleHotkey);
    settle();
    const HotkeyConfig expected(38, ModifierFlag::command | ModifierFlag::option | ModifierFlag::shift);
    EXPECT_EQ(saved().toggleHotkey, expected);
    EXPECT_EQ(listener.toggleHotkey, expected);
    EXPECT_FALSE(page.isRecording(textInput));
    EXPECT_EQ(cell(page, textInput, "keyLabel").toString(), QStringLiteral("⌥⇧⌘J"));
    EXPECT_TRUE(listener.toggleHotkeyEnabled);
    EXPECT_TRUE(listener.hotkeysEnabled);
    EXPECT_TRUE(listener.quickAskHotkeyEnabled);
}

TEST_F(HotkeysPageModelTest, AKeyWithoutModifierIsRefusedWithAReasonExceptFunctionKeys)
{
    HotkeysPageModel page(context);
    page.toggleRecording(textInput);
    for (int key : {xEscape, xReturn, xTab, xSpace, xL, x1}) {
        EXPECT_TRUE(page.keyPressed(textInput, key, 0)) << key; // swallowed
        settle();
        EXPECT_TRUE(page.isRecording(textInput)) << key;
        EXPECT_EQ(cell(page, textInput, "hint").toString(), QStringLiteral("Hold ⌃, ⌥, ⇧ or ⌘ with this key"));
    }
    EXPECT_EQ(saved().toggleHotkey, AppSettings::defaults().toggleHotkey);
    EXPECT_TRUE(page.keyPressed(textInput, xF5, 0));
    settle();
    EXPECT_EQ(saved().toggleHotkey, HotkeyConfig(96, 0));
    EXPECT_FALSE(page.isRecording(textInput));
    EXPECT_TRUE(cell(page, textInput, "hint").toString().isEmpty());
}

TEST_F(HotkeysPageModelTest, TheInterruptCardTakesABareKeyItsOwnDefaultAmongThem)
{
    HotkeysPageModel page(context);
    const struct {
        int x11;
        HotkeyConfig stored;
        const char *label;
    } cases[] = {{xReturn, {36, 0}, "↩"}, {xEscape, {53, 0}, "⎋"}};
    for (const auto &c : cases) {
        page.toggleRecording(interrupt);
        EXPECT_TRUE(page.keyPressed(interrupt, c.x11, 0)) << c.label;
        settle();
        EXPECT_FALSE(page.isRecording(interrupt)) << c.label;
        EXPECT_EQ(saved().cancelHotkey, c.stored) << c.label;
        EXPECT_EQ(listener.cancelHotkey, c.stored) << c.label;
        EXPECT_EQ(cell(page, interrupt, "keyLabel").toString(), QString::fromUtf8(c.label));
        EXPECT_TRUE(cell(page, interrupt, "hint").toString().isEmpty()) << c.label;
    }
}

TEST_F(HotkeysPageModelTest, KeyCodeZeroIsTheAKeyOnEveryCardButTheVoiceChords)
{
    HotkeysPageModel page(context);
    EXPECT_EQ(cell(page, autoReply, "keyLabel").toString(), QStringLiteral("⌥⇧⌘A"));
    EXPECT_EQ(cell(page, voiceInput, "keyLabel").toString(), QStringLiteral("⌃⌥"));
    EXPECT_EQ(cell(page, voiceDictation, "keyLabel").toString(), QStringLiteral("⌃⇧"));
    page.setCardHotkey(textInput, 0, qint64(ModifierFlag::control));
    page.setCardHotkey(voiceInput, 0, 0);
    settle();
    EXPECT_EQ(cell(page, textInput, "keyLabel").toString(), QStringLiteral("⌃A"));
    EXPECT_EQ(cell(page, voiceInput, "keyLabel").toString(), QStringLiteral("Not Set"));
}

TEST_F(HotkeysPageModelTest, ACardSaysItsHotkeyIsTakenUntilALaterGrabSucceeds)
{
    keyboard.setTakenHotkeys({QStringLiteral("Auto Reply"), QStringLiteral("Cancel")});
    listener.start();
    HotkeysPageModel page(context);
    const auto taken = [&] {
        QList<int> rows;
        for (int row = 0; row < hotkeyCards().size(); ++row)
            if (!cell(page, row, "takenText").toString().isEmpty())
                rows.append(row);
        return rows;
    };
    EXPECT_EQ(taken(), (QList<int>{autoReply, interrupt}));
    EXPECT_EQ(cell(page, autoReply, "takenText").toString(), QStringLiteral("Taken by another program"));
    storage.update([](AppSettings &s) { s.appLanguage = QStringLiteral("zh"); });
    settle();
    EXPECT_EQ(cell(page, interrupt, "takenText").toString(), QStringLiteral("已被其他程序占用"));

    // The other program lets go of Escape; the grab after the next change succeeds.
    keyboard.setTakenHotkeys({QStringLiteral("Auto Reply")});
    page.setCardHotkey(autoReply, 1, qint64(ModifierFlag::control)); // still taken under its name
    keyboard.setModifiers(ModifierFlag::shift);
    settle();
    EXPECT_EQ(taken(), QList<int>{autoReply});
    keyboard.setTakenHotkeys({});
    page.setCardHotkey(autoReply, 2, qint64(ModifierFlag::control));
    keyboard.setModifiers(0);
    settle();
    EXPECT_EQ(taken(), QList<int>{});
    listener.stop();
}

TEST_F(HotkeysPageModelTest, SwitchingACardOffEndsItsRecordingWithNothingStored)
{
    HotkeysPageModel page(context);
    page.toggleRecording(video);
    page.toggleRecording(floatingInput);
    page.setCardEnabled(video, false);
    settle();
    EXPECT_FALSE(page.isRecording(video));
    EXPECT_NE(cell(page, video, "keyLabel").toString(), QStringLiteral("Press keys..."));
    EXPECT_FALSE(listener.hotkeysEnabled); // the other card still records
    page.setCardEnabled(floatingInput, false);
    settle();
    EXPECT_FALSE(page.isRecording(floatingInput));
    EXPECT_TRUE(listener.hotkeysEnabled);
    EXPECT_TRUE(listener.toggleHotkeyEnabled);
    EXPECT_TRUE(listener.quickAskHotkeyEnabled);
    EXPECT_FALSE(listener.videoHotkeyEnabled);
    EXPECT_FALSE(listener.floatingInputHotkeyEnabled);
    EXPECT_EQ(saved().videoHotkey, AppSettings::defaults().videoHotkey);
    EXPECT_FALSE(page.keyPressed(video, xJ, Qt::ControlModifier));
}

TEST_F(HotkeysPageModelTest, VoiceCardsRecordAChordOfModifiersAtThePress)
{
    HotkeysPageModel page(context);
    page.toggleRecording(voiceInput);
    // Control goes down; X reports the state from before the press, so its own bit is added.
    EXPECT_TRUE(page.keyPressed(voiceInput, xControlL, 0));
    page.keyPressed(voiceInput, xShiftL, Qt::ControlModifier); // before the first one is stored
    settle();
    EXPECT_EQ(saved().voiceHotkey, HotkeyConfig(0, ModifierFlag::control));
    EXPECT_EQ(cell(page, voiceInput, "keyLabel").toString(), QStringLiteral("⌃"));
}

TEST_F(HotkeysPageModelTest, ASecondClickStopsWithoutStoringAndRecordersAreIndependent)
{
    HotkeysPageModel page(context);
    page.toggleRecording(textInput);
    page.toggleRecording(hotkeysToggle);
    EXPECT_TRUE(page.isRecording(textInput));
    EXPECT_TRUE(page.isRecording(hotkeysToggle));
    page.toggleRecording(textInput);
    EXPECT_FALSE(page.isRecording(textInput));
    EXPECT_FALSE(anyListenerSwitchOn()); // the other card still records
    EXPECT_FALSE(page.keyPressed(textInput, xJ, Qt::ControlModifier));
    page.toggleRecording(hotkeysToggle);
    settle();
    EXPECT_EQ(storage.settings().toJson(), AppSettings().toJson());
    EXPECT_TRUE(listener.toggleHotkeyEnabled && listener.hotkeysEnabled && listener.quickAskHotkeyEnabled);

    // A card switched off while recording stays off in the listener afterwards.
    page.toggleRecording(textInput);
    page.setCardEnabled(hotkeysToggle, false);
    page.stopAllRecording();
    EXPECT_FALSE(listener.toggleAllHotkeysHotkeyEnabled);
    EXPECT_TRUE(listener.toggleHotkeyEnabled);
}

TEST_F(HotkeysPageModelTest, ClosingThePageWhileRecordingGivesTheListenerBack)
{
    {
        HotkeysPageModel page(context);
        page.toggleRecording(textInput);
        EXPECT_FALSE(listener.hotkeysEnabled);
    }
    EXPECT_TRUE(listener.hotkeysEnabled);
    EXPECT_TRUE(listener.toggleHotkeyEnabled);
    EXPECT_TRUE(listener.quickAskHotkeyEnabled);
}

TEST(HotkeyChord, KeysAndModifiersGiveTheStoredHotkeyAndItsDisplay)
{
    const struct {
        int x11;
        Qt::KeyboardModifiers modifiers;
        const char *display;
    } cases[] = {
        {xJ, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier, "⌥⇧⌘J"},
        {xReturn, Qt::ControlModifier, "⌃↩"},
        {xTab, Qt::AltModifier, "⌥⇥"},
        {xSpace, Qt::ControlModifier, "⌃Space"},
        {xGrave, Qt::ControlModifier, "⌃`"},
        {xBackSpace, Qt::MetaModifier, "⌘⌫"},
        {xEscape, Qt::ShiftModifier, "⇧⎋"},
        {x1, Qt::ControlModifier, "⌃Key18"},
        {xF1, Qt::NoModifier, "Key122"},
        {xLeft, Qt::ControlModifier | Qt::ShiftModifier, "⌃⇧Key123"},
    };
    for (const auto &c : cases) {
        const HotkeyChord chord = HotkeyChord::read(uint32_t(c.x11), c.modifiers, false);
        ASSERT_EQ(chord.outcome, HotkeyChord::Outcome::store) << c.x11;
        EXPECT_EQ(chord.hotkey.displayString(), QString::fromUtf8(c.display)) << c.x11;
        EXPECT_EQ(chord.hotkey.modifiers & ~ModifierFlag::mask, 0u);
    }
    // A key with no stored position is refused; a lone modifier passes on cards that need a key.
    EXPECT_EQ(HotkeyChord::read(255, Qt::ControlModifier, false).reason, HotkeyChord::Reason::unknownKey);
    EXPECT_EQ(HotkeyChord::read(xShiftL, Qt::NoModifier, false).outcome, HotkeyChord::Outcome::pass);
    EXPECT_EQ(HotkeyChord::read(xShiftL, Qt::NoModifier, true).hotkey, HotkeyConfig(0, ModifierFlag::shift));
}
