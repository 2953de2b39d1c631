// The view models of the pages that are made afresh at each showing of their tab.
#include "dashboard/ClonePageModel.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/HistoryPageModel.h"
#include "dashboard/PermissionsPageModel.h"
#include "dashboard/ProvidersPageModel.h"

namespace tessaryn {

QObject *DashboardModel::createPageModel(int tab, QObject *page)
{
    QObject *model = nullptr;
    switch (tab) {
    case Clone:
        model = new ClonePageModel(m_context, page);
        break;
    case Providers:
        model = new ProvidersPageModel(m_context, page);
        break;
    case History:
        model = new HistoryPageModel(m_context, page);
        break;
    case Privacy:
        model = new PermissionsPageModel(m_context, page);
        break;
    default:
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

} // namespace tessaryn
