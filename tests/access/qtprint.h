/*
 * Defines gtest PrintTo overloads inside Qt's namespace, where argument-dependent lookup finds
 * them, so failing assertions show QString and QVariant values readably.
 */
#pragma once

#include <QString>
#include <QVariant>

#include <ostream>

// Readable gtest output for Qt values.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << (v.typeName() ? v.typeName() : "invalid") << '(' << v.toString().toStdString() << ')';
}
QT_END_NAMESPACE
