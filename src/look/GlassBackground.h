#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

namespace tessaryn {

// The glass of the dashboard without a blur behind it (the starfield under it is opaque and
// dark): a dark tint, a faint white diagonal gradient, on cards an accent wash, a 1-point
// stroke and a soft shadow outside. The item paints its shadow into `shadowMargin` beyond
// the glass on every side, so lay it out with negative margins of that size.
class GlassBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(bool highlighted READ isHighlighted WRITE setHighlighted NOTIFY changed)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY changed)
    Q_PROPERTY(qreal shadowMargin READ shadowMargin NOTIFY changed)
public:
    enum Kind { Panel, Card, Field, Keycap, Sidebar, Bar };
    Q_ENUM(Kind)

    // What a kind paints, in colours with their final opacity.
    struct Recipe {
        QColor tint;
        QColor gradientStart, gradientEnd;
        bool verticalGradient = false;
        QColor washStart, washEnd; // invalid: no wash
        QColor strokeStart, strokeEnd; // invalid: no stroke
        QColor shadow; // invalid: no shadow
        qreal shadowRadius = 0, shadowX = 0, shadowY = 0;
    };
    static Recipe recipe(Kind kind, bool highlighted, bool active);

    explicit GlassBackground(QQuickItem *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    qreal cornerRadius() const { return m_radius; }
    void setCornerRadius(qreal radius);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    qreal shadowMargin() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    void changedLook();
    const QImage &shadowImage(const QSizeF &glass, const Recipe &recipe);

    Kind m_kind = Card;
    qreal m_radius = 18;
    bool m_highlighted = false;
    bool m_active = false;
    QImage m_shadow;
    QString m_shadowKey;
};

} // namespace tessaryn
