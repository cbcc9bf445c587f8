#pragma once

#include "access/dbtypes.h"
#include "access/dbvalue.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace vn::db {

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A named parameter value of the platform's form, exchanged with the access
// layer's own parameters and used by master-detail links.
class TParam
{
public:
    TParam() = default;
    TParam(const QString &name, TParamType paramType, TFieldType dataType = ftUnknown)
        : Name(name), ParamType(paramType), DataType(dataType) {}

    QString Name;
    TParamType ParamType = ptUnknown;
    TFieldType DataType = ftUnknown;
    bool Bound = false;

    QVariant Value() const { return m_value; }
    // Setting a value binds the parameter and, while its type is unknown,
    // takes the type from the value.
    void SetValue(const QVariant &value);
    bool IsNull() const { return VarIsNull(m_value); }
    void Clear() { m_value = QVariant(); }

    QString AsString() const { return VarToStr(m_value); }
    void SetAsString(const QString &v) { DataType = ftString; SetValue(v); }
    qint64 AsInteger() const { return VarToInt(m_value); }
    void SetAsInteger(qint64 v) { DataType = ftInteger; SetValue(v); }
    double AsFloat() const { return VarToFloat(m_value); }
    void SetAsFloat(double v) { DataType = ftFloat; SetValue(v); }
    TDateTime AsDateTime() const { return VarToDateTime(m_value); }
    void SetAsDateTime(TDateTime v) { DataType = ftDateTime; SetValue(DateTimeToQt(v)); }

    void Assign(const TParam &other);

private:
    QVariant m_value;
};

class TParams
{
public:
    TParams() = default;
    TParams(const TParams &other) { Assign(other); }
    TParams &operator=(const TParams &other) { Assign(other); return *this; }

    int Count() const { return int(m_items.size()); }
    TParam &Items(int index) { return *m_items.at(size_t(index)); }
    const TParam &Items(int index) const { return *m_items.at(size_t(index)); }
    TParam &CreateParam(TFieldType dataType, const QString &name, TParamType paramType);
    TParam *FindParam(const QString &name) const; // without regard to case
    // "パラメータ '%s' が見つかりません" when missing.
    TParam &ParamByName(const QString &name) const;
    void Clear() { m_items.clear(); }
    void Assign(const TParams &other);
    // Copies the values of same-named parameters from `other`.
    void AssignValues(const TParams &other);
    bool IsEqual(const TParams &other) const;

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};

} // namespace vn::db
