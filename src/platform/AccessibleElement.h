#pragma once

#include <QHash>
#include <QString>

namespace tessaryn {

// An opaque handle to one accessible object: the bus name of the application that owns it and
// its object path. An application is the element at its root path. Handles are plain values;
// one whose object has gone away makes every read fail with invalidUIElement.
struct AccessibleElement {
    QString service;
    QString path;

    bool isValid() const { return !service.isEmpty() && !path.isEmpty(); }
    bool operator==(const AccessibleElement &) const = default;
};

inline size_t qHash(const AccessibleElement &e, size_t seed = 0)
{
    return qHashMulti(seed, e.service, e.path);
}

} // namespace tessaryn
