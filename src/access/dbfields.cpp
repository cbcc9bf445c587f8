#include "access/dbfields.h"

#include "access/dbdataset.h"
#include "access/dberrors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::db {

// ---- TFieldDefs -----------------------------------------------------------

TFieldDef &TFieldDefs::Add(const QString &name, TFieldType type, int size, bool required)
{
    auto def = std::make_unique<TFieldDef>();
    def->Name = name;
    def->DataType = type;
    def->Size = size;
    def->Required = required;
    def->FieldNo = Count() + 1;
    m_defs.push_back(std::move(def));
    return *m_defs.back();
}

int TFieldDefs::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < m_defs.size(); ++i)
        if (m_defs[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TFieldDef *TFieldDefs::Find(const QString &name)
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_defs[size_t(i)].get();
}

// ---- TField ---------------------------------------------------------------

TField::TField(TFieldType type, int size) : m_dataType(type), m_size(size) {}

TField::~TField() = default;

int TField::DataSize() const
{
    switch (m_dataType) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
        return 4;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint:
        return 8;
    default:
        return m_size;
    }
}

int TField::Index() const
{
    return m_dataSet ? m_dataSet->Fields().IndexOf(this) : -1;
}

void TField::SetIndex(int index)
{
    if (!m_dataSet)
        return;
    auto &list = m_dataSet->m_fields.m_fields;
    const int from = Index();
    index = std::clamp(index, 0, int(list.size()) - 1);
    if (from < 0 || from == index)
        return;
    auto self = std::move(list[size_t(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, std::move(self));
    if (m_dataSet->Active())
        m_dataSet->DataEvent(deLayoutChange, 0);
}

QVariant TField::Value() const
{
    if (m_validating)
        return m_validatingValue;
    if (!m_dataSet)
        DatabaseError(QStringLiteral("項目 '%1' にデータセットがありません。").arg(FieldName));
    return m_dataSet->GetFieldValue(this);
}

void TField::SetValue(const QVariant &value)
{
    if (!m_dataSet)
        DatabaseError(QStringLiteral("項目 '%1' にデータセットがありません。").arg(FieldName));
    m_dataSet->SetFieldValue(this,
                             VarIsNull(value) ? QVariant() : m_dataSet->DataConvert(this, value, true));
}

bool TField::IsNull() const
{
    return VarIsNull(Value());
}

QString TField::AsString() const
{
    return FormatValue(Value());
}

void TField::SetAsString(const QString &value)
{
    // An empty text clears every field but a text field.
    if (value.isEmpty() && m_dataType != ftString && m_dataType != ftFixedChar &&
        m_dataType != ftWideString && m_dataType != ftMemo)
        SetValue(QVariant());
    else
        SetValue(value);
}

qint64 TField::AsInteger() const { return VarToInt(Value()); }
void TField::SetAsInteger(qint64 value) { SetValue(value); }
double TField::AsFloat() const { return VarToFloat(Value()); }
void TField::SetAsFloat(double value) { SetValue(value); }
TDateTime TField::AsDateTime() const { return VarToDateTime(Value()); }
void TField::SetAsDateTime(TDateTime value) { SetValue(DateTimeToQt(value)); }
bool TField::AsBoolean() const { return VarToBool(Value()); }
void TField::SetAsBoolean(bool value) { SetValue(value); }

QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return VarToStr(v).toUtf8();
}

QVariant TField::OldValue() const
{
    return m_dataSet ? m_dataSet->GetStateFieldValue(dsOldValue, this) : QVariant();
}

QVariant TField::NewValue() const
{
    return m_dataSet ? m_dataSet->GetStateFieldValue(dsNewValue, this) : QVariant();
}

void TField::SetNewValue(const QVariant &value)
{
    if (m_dataSet)
        m_dataSet->SetStateFieldValue(dsNewValue, this, value);
}

QVariant TField::CurValue() const
{
    return m_dataSet ? m_dataSet->GetStateFieldValue(dsCurValue, this) : QVariant();
}

QVariant TField::ConvertValue(const QVariant &value) const
{
    return value;
}

QString TField::FormatValue(const QVariant &value) const
{
    return VarToStr(value);
}

void TField::Validate(const QVariant &value)
{
    if (!OnValidate)
        return;
    // While OnValidate runs, the field reads as the value about to be stored.
    const bool wasValidating = m_validating;
    const QVariant previous = m_validatingValue;
    m_validating = true;
    m_validatingValue = value;
    try {
        OnValidate(this);
    } catch (...) {
        m_validating = wasValidating;
        m_validatingValue = previous;
        throw;
    }
    m_validating = wasValidating;
    m_validatingValue = previous;
}

void TField::Change()
{
    if (OnChange)
        OnChange(this);
}

void TField::CheckReadOnly() const
{
    if (ReadOnly)
        DatabaseError(QStringLiteral("項目 '%1' は変更できません。").arg(DisplayName()));
}

// ---- typed fields ---------------------------------------------------------

TStringField::TStringField(int size, bool fixedChar) : TField(fixedChar ? ftFixedChar : ftString, size) {}

QVariant TStringField::ConvertValue(const QVariant &value) const
{
    return VarToStr(value);
}

TWideStringField::TWideStringField(int size) : TStringField(size)
{
}

namespace {

struct IntRange
{
    qint64 min;
    qint64 max;
};

IntRange rangeOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
        return {-32768, 32767};
    case ftWord:
        return {0, 65535};
    case ftInteger:
    case ftAutoInc:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    default:
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    }
}

} // namespace

TIntegerField::TIntegerField(TFieldType type) : TNumericField(type)
{
    const IntRange r = rangeOf(type);
    m_min = r.min;
    m_max = r.max;
}

QVariant TIntegerField::ConvertValue(const QVariant &value) const
{
    qint64 n;
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        const std::optional<qint64> rounded = RoundToInteger(d);
        if (!rounded)
            throw EConvertError(QStringLiteral("値 %1 は範囲外です (%2 - %3)。")
                                    .arg(d).arg(m_min).arg(m_max));
        n = *rounded;
    } else {
        n = VarToInt(value);
    }
    if (n < m_min || n > m_max)
        throw EConvertError(QStringLiteral("値 %1 は範囲外です (%2 - %3)。").arg(n).arg(m_min).arg(m_max));
    return n;
}

QVariant TFloatField::ConvertValue(const QVariant &value) const
{
    return VarToFloat(value);
}

QString TFloatField::FormatValue(const QVariant &value) const
{
    if (VarIsNull(value))
        return {};
    const double d = value.toDouble();
    // The words the server writes for a binary float's special values, and
    // reads back in any case.
    if (std::isnan(d))
        return QStringLiteral("Nan");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    return QString::number(d, 'g', Precision);
}

QVariant TBCDField::ConvertValue(const QVariant &value) const
{
    // Currency keeps four decimals; round there so that sums stay exact. An
    // amount the 64-bit currency cannot hold is refused rather than wrapped.
    const double d = VarToFloat(value);
    const std::optional<qint64> scaled = RoundToInteger(d * 10000.0);
    if (!scaled)
        throw EConvertError(QStringLiteral("値 %1 は通貨型の範囲外です。").arg(d));
    return double(*scaled) / 10000.0;
}

QString TBCDField::FormatValue(const QVariant &value) const
{
    if (VarIsNull(value))
        return {};
    // Four decimals at most, without trailing zeros.
    QString text = QString::number(value.toDouble(), 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QVariant TBooleanField::ConvertValue(const QVariant &value) const
{
    return VarToBool(value);
}

QVariant TDateTimeField::ConvertValue(const QVariant &value) const
{
    QDateTime dt = value.typeId() == QMetaType::QDateTime ? WallClock(value.toDateTime())
                                                          : DateTimeToQt(VarToDateTime(value));
    if (DataType() == ftDate)
        dt.setTime(QTime(0, 0));
    return dt;
}

QString TDateTimeField::FormatValue(const QVariant &value) const
{
    if (VarIsNull(value))
        return {};
    const QDateTime dt = value.toDateTime();
    switch (DataType()) {
    case ftDate:
        return dt.date().toString(QStringLiteral("yyyy/MM/dd"));
    case ftTime:
        return dt.time().toString(QStringLiteral("HH:mm:ss"));
    default:
        return VarToStr(value);
    }
}

QVariant TBinaryField::ConvertValue(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QByteArray)
        return value;
    return VarToStr(value).toUtf8();
}

QString TBinaryField::FormatValue(const QVariant &value) const
{
    if (VarIsNull(value))
        return {};
    return QString::fromLatin1(value.toByteArray().toHex().toUpper());
}

QVariant TBlobField::ConvertValue(const QVariant &value) const
{
    if (DataType() == ftMemo || DataType() == ftFmtMemo || DataType() == ftOraClob)
        return value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                       : VarToStr(value);
    if (value.typeId() == QMetaType::QByteArray)
        return value;
    return VarToStr(value).toUtf8();
}

QString TBlobField::FormatValue(const QVariant &value) const
{
    if (VarIsNull(value))
        return {};
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return QString::fromUtf8(value.toByteArray());
}

std::unique_ptr<TField> CreateFieldOfType(TFieldType type, int size)
{
    switch (type) {
    case ftString:
        return std::make_unique<TStringField>(size);
    case ftFixedChar:
        return std::make_unique<TStringField>(size, true);
    case ftWideString:
        return std::make_unique<TWideStringField>(size);
    case ftSmallint:
        return std::make_unique<TSmallintField>();
    case ftInteger:
        return std::make_unique<TIntegerField>();
    case ftWord:
        return std::make_unique<TWordField>();
    case ftAutoInc:
        return std::make_unique<TAutoIncField>();
    case ftLargeint:
        return std::make_unique<TLargeintField>();
    case ftBoolean:
        return std::make_unique<TBooleanField>();
    case ftFloat:
        return std::make_unique<TFloatField>();
    case ftCurrency:
        return std::make_unique<TCurrencyField>();
    case ftBCD:
        return std::make_unique<TBCDField>(size);
    case ftDate:
        return std::make_unique<TDateField>();
    case ftTime:
        return std::make_unique<TTimeField>();
    case ftDateTime:
        return std::make_unique<TDateTimeField>();
    case ftBytes:
        return std::make_unique<TBytesField>(size);
    case ftVarBytes:
        return std::make_unique<TVarBytesField>(size);
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        return std::make_unique<TMemoField>(type);
    case ftGraphic:
        return std::make_unique<TGraphicField>();
    case ftBlob:
    case ftTypedBinary:
    case ftOraBlob:
    case ftParadoxOle:
    case ftDBaseOle:
        return std::make_unique<TBlobField>(type);
    case ftDataSet:
        return std::make_unique<TDataSetField>();
    case ftVariant:
        return std::make_unique<TVariantField>();
    default:
        return std::make_unique<TField>(type, size);
    }
}

// ---- TFields --------------------------------------------------------------

TField *TFields::FindField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField *TFields::FieldByName(const QString &name) const
{
    TField *f = FindField(name);
    if (!f)
        DatabaseError(QStringLiteral("項目 '%1' が見つかりません").arg(name));
    return f;
}

TField *TFields::FieldByNumber(int fieldNo) const
{
    for (const auto &f : m_fields)
        if (f->FieldNo == fieldNo)
            return f.get();
    return nullptr;
}

int TFields::IndexOf(const TField *field) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].get() == field)
            return int(i);
    return -1;
}

} // namespace vn::db
