#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace tessaryn {

// Whether the desktop is dark or light: the colour-scheme preference of the desktop portal
// (org.freedesktop.appearance color-scheme) when it states one, else the lightness of the
// application palette the platform theme gave. Follows changes of either. Main thread only.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QObject *parent = nullptr);

    bool isDark() const;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void takePortalValue(const QVariant &value);

    // The portal's preference: true dark, false light; none without portal or preference.
    std::optional<bool> m_portalDark;
};

} // namespace tessaryn
