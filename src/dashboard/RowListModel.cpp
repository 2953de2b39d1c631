#include "dashboard/RowListModel.h"

namespace tessaryn {

RowListModel::RowListModel(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames))
{
}

int RowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int column = role - (Qt::UserRole + 1);
    const Row &row = m_rows.at(index.row());
    if (column < 0 || column >= row.size())
        return {};
    return row.at(column);
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roleNames.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roleNames.at(i));
    return names;
}

int RowListModel::role(const QByteArray &name) const
{
    const int i = int(m_roleNames.indexOf(name));
    return i < 0 ? -1 : Qt::UserRole + 1 + i;
}

void RowListModel::setRows(const QList<Row> &rows)
{
    const int common = int(std::min(rows.size(), m_rows.size()));
    for (int r = 0; r < common; ++r) {
        QList<int> changed;
        for (int c = 0; c < rows.at(r).size(); ++c)
            if (c >= m_rows.at(r).size() || rows.at(r).at(c) != m_rows.at(r).at(c))
                changed.append(Qt::UserRole + 1 + c);
        if (changed.isEmpty())
            continue;
        m_rows[r] = rows.at(r);
        Q_EMIT dataChanged(index(r), index(r), changed);
    }
    if (rows.size() > m_rows.size()) {
        beginInsertRows({}, common, int(rows.size()) - 1);
        for (int r = common; r < rows.size(); ++r)
            m_rows.append(rows.at(r));
        endInsertRows();
        Q_EMIT countChanged();
    } else if (rows.size() < m_rows.size()) {
        beginRemoveRows({}, common, int(m_rows.size()) - 1);
        m_rows.resize(common);
        endRemoveRows();
        Q_EMIT countChanged();
    }
}

} // namespace tessaryn
