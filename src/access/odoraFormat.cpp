#include "access/odoraFormat.h"

#include "access/odora.h"
#include "access/odoraStatement.h"

namespace vn::access
{

TOCIDataFormat::TOCIDataFormat(TOCISettingsOwner *owner)
    : m_owner(owner), m_dateFormat(QStringLiteral("dd.mm.yyyy")),
      m_dateTimeFormat(QStringLiteral("dd.mm.yyyy hh:nn:ss")),
      m_assignDateFormat(QStringLiteral("dd.mm.yyyy")),
      m_assignDateTimeFormat(QStringLiteral("dd.mm.yyyy hh24:mi:ss"))
{
}

const TOCIDataFormat *TOCIDataFormat::parent(Flag f) const
{
    if (!m_owner || IsAssigned(f))
        return nullptr;
    return m_owner->InheritedDataFormat();
}

void TOCIDataFormat::setSwitch(Flag f, bool &member, bool v)
{
    const bool changed = member != v || !IsAssigned(f);
    member = v;
    m_flags |= f;
    if (changed && m_owner)
        m_owner->DataFormatChanged();
}

void TOCIDataFormat::SetOBoolTrue(const QVariant &v)
{
    m_oBoolTrue = v;
    m_flags |= fOBoolTrue;
}

void TOCIDataFormat::SetOBoolFalse(const QVariant &v)
{
    m_oBoolFalse = v;
    m_flags |= fOBoolFalse;
}

void TOCIDataFormat::Assign(const TOCIDataFormat &s)
{
    if (&s == this)
        return;
    if (s.IsAssigned(fEnableInteger))
        SetEnableInteger(s.m_enableInteger);
    if (s.IsAssigned(fEnableBCD))
        SetEnableBCD(s.m_enableBCD);
    if (s.IsAssigned(fEnableNumber))
        SetEnableNumber(s.m_enableNumber);
    if (s.IsAssigned(fEnableLongString))
        SetEnableLongString(s.m_enableLongString);
    if (s.IsAssigned(fEnableFixedString))
        SetEnableFixedString(s.m_enableFixedString);
    if (s.IsAssigned(fOBoolType))
        SetOBoolType(s.m_oBoolType);
    if (s.IsAssigned(fOBoolSize))
        SetOBoolSize(s.m_oBoolSize);
    if (s.IsAssigned(fOBoolTrue))
        SetOBoolTrue(s.m_oBoolTrue);
    if (s.IsAssigned(fOBoolFalse))
        SetOBoolFalse(s.m_oBoolFalse);
    if (s.IsAssigned(fStrsTrim))
        SetStrsTrim(s.m_strsTrim);
    if (s.IsAssigned(fStrsEmpty2Null))
        SetStrsEmpty2Null(s.m_strsEmpty2Null);
    if (s.IsAssigned(fDateFormat))
        SetDateFormat(s.m_dateFormat);
    if (s.IsAssigned(fDateTimeFormat))
        SetDateTimeFormat(s.m_dateTimeFormat);
    if (s.IsAssigned(fAssignDateFormat))
        SetAssignDateFormat(s.m_assignDateFormat);
    if (s.IsAssigned(fAssignDateTimeFormat))
        SetAssignDateTimeFormat(s.m_assignDateTimeFormat);
    if (s.IsAssigned(fEnableRequired))
        SetEnableRequired(s.m_enableRequired);
    if (s.IsAssigned(fEnableTimeStampString))
        SetEnableTimeStampString(s.m_enableTimeStampString);
}

void TOCIDataFormat::ApplyToSelectItem(TOCISelectItem *item) const
{
    item->Switches.EnableInteger = EnableInteger();
    item->Switches.EnableBCD = EnableBCD();
    item->Switches.EnableNumber = EnableNumber();
    item->Switches.EnableLongString = EnableLongString();
    item->Switches.EnableFixedString = EnableFixedString();
    item->Switches.EnableRequired = EnableRequired();
    item->Switches.EnableTimeStampString = EnableTimeStampString();
}

void TOCIDataFormat::ApplyToVariable(TOCIVariable *variable) const
{
    variable->StrsTrim = StrsTrim();
    variable->StrsEmpty2Null = StrsEmpty2Null();
    variable->SetLongStrings(EnableLongString());
}

} // namespace vn::access
