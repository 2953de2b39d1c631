#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVariant>

namespace tessaryn {

// A list model over rows that its owner recomputes whole: setRows() compares them with the
// rows shown and announces exactly the rows and roles that changed (or inserts and removes).
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using Row = QList<QVariant>; // one value per role, in the order of the role names

    RowListModel(QList<QByteArray> roleNames, QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<Row> &rows);
    int role(const QByteArray &name) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<QByteArray> m_roleNames;
    QList<Row> m_rows;
};

} // namespace tessaryn
