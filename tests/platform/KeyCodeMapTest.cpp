#include "model/HotkeyConfig.h"
#include "model/KeyPositions.h"
#include "platform/x11/KeyCodeMap.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <memory>

using namespace tessaryn;

namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap *k) const { xkb_keymap_unref(k); }
};

std::unique_ptr<xkb_keymap, KeymapDeleter> usKeymap()
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    return std::unique_ptr<xkb_keymap, KeymapDeleter>(keymap);
}

QString keysymName(xkb_keymap *keymap, uint32_t x11Keycode)
{
    const xkb_keysym_t *syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, x11Keycode, 0, 0, &syms) < 1)
        return {};
    char name[64];
    xkb_keysym_get_name(syms[0], name, sizeof name);
    return QString::fromLatin1(name);
}

} // namespace

// Every stored key code lands on the key of the same position: checked against the symbols
// that a US layout puts there.
TEST(KeyCodeMap, KeyPositionsMatchTheUsLayout)
{
    auto keymap = usKeymap();
    ASSERT_TRUE(keymap) << "xkeyboard-config data missing";

    // The letters, named by the hotkey display table.
    int letters = 0;
    for (uint16_t code = 0; code < 128; ++code) {
        const QString name = HotkeyConfig::keyName(code);
        if (name.size() != 1 || !name.at(0).isLetter())
            continue;
        const auto x11 = KeyPositions::x11FromKeyCode(code);
        ASSERT_TRUE(x11) << code;
        EXPECT_EQ(keysymName(keymap.get(), *x11), name.toLower()) << "key code " << code;
        ++letters;
    }
    EXPECT_EQ(letters, 26);

    const struct {
        uint16_t code;
        const char *keysym;
    } cases[] = {
        {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"}, {26, "7"}, {28, "8"},
        {25, "9"}, {29, "0"}, {27, "minus"}, {24, "equal"}, {33, "bracketleft"},
        {30, "bracketright"}, {41, "semicolon"}, {39, "apostrophe"}, {42, "backslash"},
        {43, "comma"}, {47, "period"}, {44, "slash"}, {50, "grave"}, {36, "Return"}, {48, "Tab"},
        {49, "space"}, {51, "BackSpace"}, {53, "Escape"}, {117, "Delete"}, {115, "Home"},
        {119, "End"}, {116, "Prior"}, {121, "Next"}, {123, "Left"}, {124, "Right"},
        {125, "Down"}, {126, "Up"}, {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"},
        {96, "F5"}, {97, "F6"}, {98, "F7"}, {100, "F8"}, {101, "F9"}, {109, "F10"},
        {103, "F11"}, {111, "F12"}, {76, "KP_Enter"}, {75, "KP_Divide"}, {67, "KP_Multiply"},
        {78, "KP_Subtract"}, {69, "KP_Add"}, {56, "Shift_L"}, {60, "Shift_R"},
        {59, "Control_L"}, {62, "Control_R"}, {58, "Alt_L"}, {55, "Super_L"}, {57, "Caps_Lock"},
    };
    for (const auto &c : cases) {
        const auto x11 = KeyPositions::x11FromKeyCode(c.code);
        ASSERT_TRUE(x11) << c.code;
        EXPECT_EQ(keysymName(keymap.get(), *x11), QString::fromLatin1(c.keysym)) << "key code " << c.code;
    }
}

TEST(KeyCodeMap, TranslatesBothWaysAndRefusesUnknownCodes)
{
    for (uint16_t code = 0; code < 256; ++code) {
        const auto evdev = KeyPositions::evdevFromKeyCode(code);
        if (!evdev)
            continue;
        EXPECT_EQ(KeyPositions::keyCodeFromEvdev(*evdev), code);
        EXPECT_EQ(KeyPositions::x11FromKeyCode(code), uint32_t(*evdev) + 8);
        EXPECT_EQ(KeyPositions::keyCodeFromX11(*evdev + 8), code);
    }
    EXPECT_EQ(KeyPositions::x11FromKeyCode(37), 46u); // L
    EXPECT_EQ(KeyPositions::x11FromKeyCode(0), 38u);  // A
    for (uint16_t unknown : {52, 63, 66, 127, 200})
        EXPECT_FALSE(KeyPositions::evdevFromKeyCode(unknown)) << unknown;
    EXPECT_FALSE(KeyPositions::keyCodeFromX11(3));
    EXPECT_FALSE(KeyPositions::keyCodeFromX11(0x1FFFF));
}

TEST(KeyCodeMap, MapsModifiersThroughTheModifierMap)
{
    using M = KeyCodeMap;
    const auto standard = M::standardModifiers;
    const struct {
        unsigned state;
        M::X11Modifiers map;
        uint64_t flags;
    } cases[] = {
        {M::shiftMask, standard, ModifierFlag::shift},
        {M::controlMask | M::mod1Mask, standard, ModifierFlag::control | ModifierFlag::option},
        {M::mod4Mask | M::mod1Mask | M::shiftMask, standard,
         ModifierFlag::command | ModifierFlag::option | ModifierFlag::shift},
        // Locks never count.
        {M::lockMask | M::mod2Mask, standard, 0},
        // Alt on Mod5 and Super on Mod3: the lookup decides, not the usual bits.
        {1u << 7, {1u << 7, 1u << 5, M::mod2Mask}, ModifierFlag::option},
        {1u << 5, {1u << 7, 1u << 5, M::mod2Mask}, ModifierFlag::command},
        {M::mod1Mask, {1u << 7, 1u << 5, M::mod2Mask}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(M::flagsFromX11State(c.state, c.map), c.flags) << c.state;
        EXPECT_EQ(M::flagsFromX11State(*M::x11StateFromFlags(c.flags, c.map), c.map), c.flags);
    }
    EXPECT_EQ(M::x11StateFromFlags(0x1A0000, standard), M::mod4Mask | M::mod1Mask | M::shiftMask);
    // A keyboard without Super cannot grab command hotkeys.
    EXPECT_FALSE(M::x11StateFromFlags(ModifierFlag::command, {M::mod1Mask, 0, M::mod2Mask}));
    EXPECT_EQ(M::lockVariants(standard),
              (QList<unsigned>{0, M::lockMask, M::mod2Mask, M::lockMask | M::mod2Mask}));
    EXPECT_EQ(M::lockVariants({M::mod1Mask, M::mod4Mask, 0}), (QList<unsigned>{0, M::lockMask}));
}
