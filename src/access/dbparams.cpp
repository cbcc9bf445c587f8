/*
 * Implements parameters holding a QVariant and the ordered list that owns them: lookups by name
 * ignore case and return the first match, and copying rebuilds every parameter.
 */
#include "access/dbparams.h"

#include "access/dberrors.h"

namespace vn::db {

namespace {

// Unsigned types map like their signed ones; any other type, a null value included, gives
// ftUnknown.
TFieldType typeOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return ftString;
    case QMetaType::Int:
    case QMetaType::UInt:
        return ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftUnknown;
    }
}

} // namespace

void TParam::SetValue(const QVariant &value)
{
    m_value = value;
    Bound = true;
    // An explicit type is never replaced, so a parameter typed ftString keeps it even when given
    // an integer.
    if (DataType == ftUnknown)
        DataType = typeOfValue(value);
}

void TParam::Assign(const TParam &other)
{
    Name = other.Name;
    ParamType = other.ParamType;
    DataType = other.DataType;
    Bound = other.Bound;
    m_value = other.m_value;
}

TParam &TParams::CreateParam(TFieldType dataType, const QString &name, TParamType paramType)
{
    m_items.push_back(std::make_unique<TParam>(name, paramType, dataType));
    return *m_items.back();
}

TParam *TParams::FindParam(const QString &name) const
{
    for (const auto &p : m_items)
        if (p->Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam &TParams::ParamByName(const QString &name) const
{
    TParam *p = FindParam(name);
    // DatabaseError always throws, so a null p is never dereferenced.
    if (!p)
        DatabaseError(QStringLiteral("パラメータ '%1' が見つかりません").arg(name));
    return *p;
}

void TParams::Assign(const TParams &other)
{
    if (&other == this)
        return;
    m_items.clear();
    for (const auto &p : other.m_items) {
        auto copy = std::make_unique<TParam>();
        copy->Assign(*p);
        m_items.push_back(std::move(copy));
    }
}

void TParams::AssignValues(const TParams &other)
{
    for (const auto &p : m_items)
        if (const TParam *src = other.FindParam(p->Name)) {
            // The type is copied before SetValue, so SetValue infers one only when the source's is
            // ftUnknown. Parameters missing from other keep their values; extra ones in other are
            // ignored.
            p->DataType = src->DataType;
            p->Bound = src->Bound;
            p->SetValue(src->Value());
        }
}

bool TParams::IsEqual(const TParams &other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TParam &a = Items(i);
        const TParam &b = other.Items(i);
        // Compares by position and with case-sensitive names, unlike FindParam; Bound is not
        // compared.
        if (a.Name != b.Name || a.DataType != b.DataType || a.ParamType != b.ParamType ||
            a.Value() != b.Value())
            return false;
    }
    return true;
}

} // namespace vn::db
