#pragma once

#include "access/odoraFetch.h"
#include "access/odoraTypes.h"

#include <QString>
#include <QVariant>

namespace vn::access
{

class TOCISelectItem;

// Type-mapping and string settings of a connection (its defaults) or of a
// dataset.
class TOCIDataFormat
{
public:
    enum Flag : quint32 {
        fEnableInteger = 1 << 0,
        fEnableBCD = 1 << 1,
        fEnableNumber = 1 << 2,
        fEnableLongString = 1 << 3,
        fEnableFixedString = 1 << 4,
        fOBoolType = 1 << 5,
        fOBoolSize = 1 << 6,
        fOBoolTrue = 1 << 7,
        fOBoolFalse = 1 << 8,
        fStrsTrim = 1 << 9,
        fStrsEmpty2Null = 1 << 10,
        fDateFormat = 1 << 11,
        fDateTimeFormat = 1 << 12,
        fAssignDateFormat = 1 << 13,
        fAssignDateTimeFormat = 1 << 14,
        fEnableRequired = 1 << 15,
        fEnableTimeStampString = 1 << 16,
    };

    explicit TOCIDataFormat(TOCISettingsOwner *owner = nullptr);
    TOCIDataFormat(const TOCIDataFormat &) = delete;
    TOCIDataFormat &operator=(const TOCIDataFormat &) = delete;

    void Assign(const TOCIDataFormat &source);

    bool EnableInteger() const { return value(fEnableInteger, &TOCIDataFormat::m_enableInteger); }
    void SetEnableInteger(bool v) { setSwitch(fEnableInteger, m_enableInteger, v); }
    bool EnableBCD() const { return value(fEnableBCD, &TOCIDataFormat::m_enableBCD); }
    void SetEnableBCD(bool v) { setSwitch(fEnableBCD, m_enableBCD, v); }
    bool EnableNumber() const { return value(fEnableNumber, &TOCIDataFormat::m_enableNumber); }
    void SetEnableNumber(bool v) { setSwitch(fEnableNumber, m_enableNumber, v); }
    bool EnableLongString() const
    {
        return value(fEnableLongString, &TOCIDataFormat::m_enableLongString);
    }
    void SetEnableLongString(bool v) { setSwitch(fEnableLongString, m_enableLongString, v); }
    bool EnableFixedString() const
    {
        return value(fEnableFixedString, &TOCIDataFormat::m_enableFixedString);
    }
    void SetEnableFixedString(bool v) { setSwitch(fEnableFixedString, m_enableFixedString, v); }
    bool EnableRequired() const
    {
        return value(fEnableRequired, &TOCIDataFormat::m_enableRequired);
    }
    void SetEnableRequired(bool v) { setSwitch(fEnableRequired, m_enableRequired, v); }
    // TIMESTAMP columns as the session's text of them (to the fraction and
    // the zone) instead of date-times to the second.
    bool EnableTimeStampString() const
    {
        return value(fEnableTimeStampString, &TOCIDataFormat::m_enableTimeStampString);
    }
    void SetEnableTimeStampString(bool v)
    {
        setSwitch(fEnableTimeStampString, m_enableTimeStampString, v);
    }

    TOCIVarDataType OBoolType() const { return value(fOBoolType, &TOCIDataFormat::m_oBoolType); }
    void SetOBoolType(TOCIVarDataType v) { set(fOBoolType, m_oBoolType, v); }
    int OBoolSize() const { return value(fOBoolSize, &TOCIDataFormat::m_oBoolSize); }
    void SetOBoolSize(int v) { set(fOBoolSize, m_oBoolSize, v); }
    QVariant OBoolTrue() const { return value(fOBoolTrue, &TOCIDataFormat::m_oBoolTrue); }
    void SetOBoolTrue(const QVariant &v);
    QVariant OBoolFalse() const { return value(fOBoolFalse, &TOCIDataFormat::m_oBoolFalse); }
    void SetOBoolFalse(const QVariant &v);
    bool StrsTrim() const { return value(fStrsTrim, &TOCIDataFormat::m_strsTrim); }
    void SetStrsTrim(bool v) { set(fStrsTrim, m_strsTrim, v); }
    bool StrsEmpty2Null() const
    {
        return value(fStrsEmpty2Null, &TOCIDataFormat::m_strsEmpty2Null);
    }
    void SetStrsEmpty2Null(bool v) { set(fStrsEmpty2Null, m_strsEmpty2Null, v); }
    QString DateFormat() const { return value(fDateFormat, &TOCIDataFormat::m_dateFormat); }
    void SetDateFormat(const QString &v) { set(fDateFormat, m_dateFormat, v); }
    QString DateTimeFormat() const
    {
        return value(fDateTimeFormat, &TOCIDataFormat::m_dateTimeFormat);
    }
    void SetDateTimeFormat(const QString &v) { set(fDateTimeFormat, m_dateTimeFormat, v); }
    QString AssignDateFormat() const
    {
        return value(fAssignDateFormat, &TOCIDataFormat::m_assignDateFormat);
    }
    void SetAssignDateFormat(const QString &v) { set(fAssignDateFormat, m_assignDateFormat, v); }
    QString AssignDateTimeFormat() const
    {
        return value(fAssignDateTimeFormat, &TOCIDataFormat::m_assignDateTimeFormat);
    }
    void SetAssignDateTimeFormat(const QString &v)
    {
        set(fAssignDateTimeFormat, m_assignDateTimeFormat, v);
    }

    quint32 AssignedFlags() const { return m_flags; }
    bool IsAssigned(Flag f) const { return (m_flags & f) != 0; }

    QVariant GetOBoolValue(bool b) const { return b ? OBoolTrue() : OBoolFalse(); }
    void ApplyToSelectItem(TOCISelectItem *item) const;
    void ApplyToVariable(TOCIVariable *variable) const;

private:
    const TOCIDataFormat *parent(Flag f) const;
    template <typename T> T value(Flag f, T TOCIDataFormat::*member) const
    {
        const TOCIDataFormat *p = parent(f);
        return p ? (p->*member) : this->*member;
    }
    template <typename T> void set(Flag f, T &member, const T &v)
    {
        member = v;
        m_flags |= f;
    }
    void setSwitch(Flag f, bool &member, bool v);

    TOCISettingsOwner *m_owner;
    quint32 m_flags = 0;
    bool m_enableInteger = false;
    bool m_enableBCD = false;
    bool m_enableNumber = false;
    bool m_enableLongString = false;
    bool m_enableFixedString = false;
    TOCIVarDataType m_oBoolType = otSmallInt;
    int m_oBoolSize = 4;
    QVariant m_oBoolTrue{1};
    QVariant m_oBoolFalse{0};
    bool m_strsTrim = true;
    bool m_strsEmpty2Null = true;
    QString m_dateFormat;
    QString m_dateTimeFormat;
    QString m_assignDateFormat;
    QString m_assignDateTimeFormat;
    bool m_enableRequired = true;
    bool m_enableTimeStampString = false;
};

} // namespace vn::access
