#include "dashboard/DashboardModel.h"

#include "dashboard/GeneralPageModel.h"
#include "dashboard/HotkeysPageModel.h"
#include "model/StorageManager.h"

#include <QDesktopServices>

#ifndef TESSARYN_DONATE_URL
#define TESSARYN_DONATE_URL ""
#endif

namespace tessaryn {

namespace {

QList<TextPair> dashboardTexts()
{
    return {
        {"tabSettings", QStringLiteral("Settings"), QStringLiteral("设置")},
        {"tabHotkeys", QStringLiteral("Hotkeys"), QStringLiteral("快捷键")},
        {"tabClone", QStringLiteral("Clone"), QStringLiteral("克隆")},
        {"tabProviders", QStringLiteral("Providers"), QStringLiteral("服务提供商")},
        {"tabHistory", QStringLiteral("History"), QStringLiteral("历史记录")},
        {"tabPrivacy", QStringLiteral("Permissions"), QStringLiteral("权限")},
        {"searchPlaceholder", QStringLiteral("Search settings"), QStringLiteral("搜索设置")},
        {"languageButton", QStringLiteral("中文"), QStringLiteral("EN")},
        {"languageTooltip", QStringLiteral("Switch to Chinese"), QStringLiteral("切换到英文")},
        {"donate", QStringLiteral("Donate"), QStringLiteral("赞助")},
        {"donateTooltip", QStringLiteral("Support Tessaryn"), QStringLiteral("支持 Tessaryn")},
        {"helpTooltip", QStringLiteral("Help"), QStringLiteral("帮助")},
        {"active", QStringLiteral("Active"), QStringLiteral("已激活")},
        {"done", QStringLiteral("Done"), QStringLiteral("完成")},
    };
}

constexpr const char *tabKeys[] = {"tabSettings", "tabHotkeys", "tabClone", "tabProviders", "tabHistory", "tabPrivacy"};

} // namespace

DashboardModel::DashboardModel(const DashboardContext &context, QObject *parent)
    : SettingsObserver(context.storageManager, dashboardTexts(), parent),
      m_context(context),
      m_donateUrl(context.donateUrl.value_or(QUrl(QStringLiteral(TESSARYN_DONATE_URL)))),
      m_general(new GeneralPageModel(context, this)),
      m_hotkeys(new HotkeysPageModel(context, this))
{
}

DashboardModel::~DashboardModel() = default;

void DashboardModel::select(int tab)
{
    if (tab < Settings || tab > Privacy || tab == m_selection)
        return;
    m_selection = tab;
    Q_EMIT selectionChanged();
}

void DashboardModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void DashboardModel::setShowingHelp(bool showing)
{
    if (showing == m_showingHelp)
        return;
    m_showingHelp = showing;
    Q_EMIT showingHelpChanged();
}

void DashboardModel::setAnimationsEnabled(bool enabled)
{
    if (enabled == m_animations)
        return;
    m_animations = enabled;
    Q_EMIT animationsEnabledChanged();
}

QStringList DashboardModel::tabSymbols() const
{
    return {QStringLiteral("bolt.fill"), QStringLiteral("keyboard.fill"),
            QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("square.stack.3d.up.fill"),
            QStringLiteral("clock.fill"), QStringLiteral("shield.fill")};
}

QStringList DashboardModel::tabTitles() const
{
    QStringList titles;
    for (const char *key : tabKeys)
        titles.append(texts().text(key));
    return titles;
}

void DashboardModel::toggleLanguage()
{
    StorageManager *store = storage();
    if (!store)
        return;
    const bool english = isEnglishInterface(store->settings().appLanguage);
    store->set(&AppSettings::appLanguage, english ? QStringLiteral("zh") : QStringLiteral("en"));
    store->saveSettings();
}

void DashboardModel::donate()
{
    if (canDonate())
        QDesktopServices::openUrl(m_donateUrl);
}

QString DashboardModel::helpTitle() const
{
    return isEnglish() ? QStringLiteral("How to Use Tessaryn") : QStringLiteral("如何使用 Tessaryn");
}

QList<DashboardModel::HelpSection> DashboardModel::helpSectionList(bool english)
{
    if (english) {
        return {
            {QStringLiteral("🚀 Quick Start"),
             {QStringLiteral("Download and install Tessaryn"),
              QStringLiteral("Grant permissions (Accessibility, Screen Recording)"),
              QStringLiteral("Press hotkey to activate Tessaryn anywhere")}},
            {QStringLiteral("⌨️ Default Shortcuts"),
             {QStringLiteral("⌘ + ⌥ + ⇧ + L — Text Input Mode"), QStringLiteral("⌃ + ⌥ — Voice Input Mode"),
              QStringLiteral("⌃ + ⇧ — Voice Dictation"), QStringLiteral("⌘ + ⌥ + ⇧ + A — Auto Reply"),
              QStringLiteral("Esc — Cancel operation")},
             QStringLiteral("On Linux, ⌘ is the Super key and ⌥ is Alt (⌃ is Ctrl, ⇧ is Shift).")},
            {QStringLiteral("💡 Tips"),
             {QStringLiteral("Type your prompt and press Enter to generate"),
              QStringLiteral("Select text first for context-aware responses"),
              QStringLiteral("Use '画' or 'draw' to generate images")}},
        };
    }
    return {
        {QStringLiteral("🚀 快速开始"),
         {QStringLiteral("下载并安装 Tessaryn"), QStringLiteral("授予权限（辅助功能、屏幕录制）"),
          QStringLiteral("按下快捷键在任意位置激活 Tessaryn")}},
        {QStringLiteral("⌨️ 默认快捷键"),
         {QStringLiteral("⌘ + ⌥ + ⇧ + L — 文本输入模式"), QStringLiteral("⌃ + ⌥ — 语音输入模式"),
          QStringLiteral("⌃ + ⇧ — 语音听写"), QStringLiteral("⌘ + ⌥ + ⇧ + A — 自动回复"),
          QStringLiteral("Esc — 取消操作")},
         QStringLiteral("在 Linux 上，⌘ 为 Super 键，⌥ 为 Alt 键（⌃ 为 Ctrl 键，⇧ 为 Shift 键）。")},
        {QStringLiteral("💡 使用技巧"),
         {QStringLiteral("输入提示词后按回车生成"), QStringLiteral("先选中文本可获得上下文感知的回复"),
          QStringLiteral("使用「画」或「draw」来生成图片")}},
    };
}

QVariantList DashboardModel::helpSections() const
{
    QVariantList list;
    for (const HelpSection &section : helpSectionList(isEnglish()))
        list.append(QVariantMap{{QStringLiteral("title"), section.title},
                                {QStringLiteral("items"), section.items},
                                {QStringLiteral("note"), section.note}});
    return list;
}

} // namespace tessaryn
