#pragma once

#include "dashboard/DashboardContext.h"
#include "dashboard/GeneralPageModel.h"
#include "dashboard/HotkeysPageModel.h"
#include "dashboard/SettingsObserver.h"

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

namespace tessaryn {

// The dashboard window's own state: the selected tab, the search text, the help overlay and
// the language button; and the page models. Built afresh with every window.
class DashboardModel : public SettingsObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the dashboard window controller")
    Q_PROPERTY(int selection READ selection WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool showingHelp READ isShowingHelp WRITE setShowingHelp NOTIFY showingHelpChanged)
    Q_PROPERTY(QStringList tabSymbols READ tabSymbols CONSTANT)
    Q_PROPERTY(QStringList tabTitles READ tabTitles NOTIFY isEnglishChanged)
    Q_PROPERTY(QUrl donateUrl READ donateUrl CONSTANT)
    Q_PROPERTY(bool canDonate READ canDonate CONSTANT)
    Q_PROPERTY(QString helpTitle READ helpTitle NOTIFY isEnglishChanged)
    Q_PROPERTY(QVariantList helpSections READ helpSections NOTIFY isEnglishChanged)
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY animationsEnabledChanged)
    Q_PROPERTY(tessaryn::GeneralPageModel *generalPage READ generalPage CONSTANT)
    Q_PROPERTY(tessaryn::HotkeysPageModel *hotkeysPage READ hotkeysPage CONSTANT)
public:
    enum Tab { Settings, Hotkeys, Clone, Providers, History, Privacy };
    Q_ENUM(Tab)

    struct HelpSection {
        QString title;
        QStringList items;
        QString note = {}; // a line under the items, without a bullet
    };

    DashboardModel(const DashboardContext &context, QObject *parent = nullptr);
    ~DashboardModel() override;

    int selection() const { return m_selection; }
    Q_INVOKABLE void select(int tab);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool isShowingHelp() const { return m_showingHelp; }
    void setShowingHelp(bool showing);
    QStringList tabSymbols() const;
    QStringList tabTitles() const;
    QUrl donateUrl() const { return m_donateUrl; }
    // A build without a donation address has no Donate button.
    bool canDonate() const { return m_donateUrl.isValid() && !m_donateUrl.isEmpty(); }
    QString helpTitle() const;
    QVariantList helpSections() const;
    static QList<HelpSection> helpSectionList(bool english);
    bool animationsEnabled() const { return m_animations; }
    void setAnimationsEnabled(bool enabled);

    GeneralPageModel *generalPage() const { return m_general; }
    HotkeysPageModel *hotkeysPage() const { return m_hotkeys; }

    // English becomes "zh", anything else "en"; saved at once.
    Q_INVOKABLE void toggleLanguage();
    Q_INVOKABLE void openHelp() { setShowingHelp(true); }
    Q_INVOKABLE void closeHelp() { setShowingHelp(false); }
    // Opens the donation page in the default browser; the outcome is not reported.
    Q_INVOKABLE void donate();
    // A fresh view model of the Clone, Providers, History or Permissions tab, owned by `page`.
    Q_INVOKABLE QObject *createPageModel(int tab, QObject *page);

Q_SIGNALS:
    void selectionChanged();
    void searchTextChanged();
    void showingHelpChanged();
    void animationsEnabledChanged();

private:
    DashboardContext m_context;
    int m_selection = Settings;
    QString m_searchText;
    bool m_showingHelp = false;
    bool m_animations = true;
    QUrl m_donateUrl;
    GeneralPageModel *m_general;
    HotkeysPageModel *m_hotkeys;
};

} // namespace tessaryn
