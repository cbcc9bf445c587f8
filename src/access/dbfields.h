#pragma once

#include "access/dbtypes.h"
#include "access/dbvalue.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace vn::db {

// Definition of one column as the dataset describes it, before fields exist.
class TFieldDef
{
public:
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    int FieldNo = 0; // 1-based
    TFieldAttributes Attributes = 0;
};

class TFieldDefs
{
public:
    TFieldDef &Add(const QString &name, TFieldType type, int size = 0, bool required = false);
    void Clear() { m_defs.clear(); }
    int Count() const { return int(m_defs.size()); }
    TFieldDef &Items(int index) { return *m_defs.at(size_t(index)); }
    const TFieldDef &Items(int index) const { return *m_defs.at(size_t(index)); }
    int IndexOf(const QString &name) const; // -1 when missing; without regard to case
    TFieldDef *Find(const QString &name);   // nullptr when missing

private:
    std::vector<std::unique_ptr<TFieldDef>> m_defs;
};

// One column of the current record. Values travel as QVariant in the
// field's storage form: QString for texts and memos, qint64 for integers,
// double for floats and BCD, QDateTime for dates and times, QByteArray for
// bytes and blobs, bool for Boolean.
class TField
{
public:
    explicit TField(TFieldType type = ftUnknown, int size = 0);
    virtual ~TField();
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    // Identity and description
    QString FieldName;
    int FieldNo = 0; // 1-based for data fields, 0 for calculated ones
    TFieldKind FieldKind = fkData;
    bool ReadOnly = false;
    bool Required = false;
    bool Visible = true;
    QString DisplayLabel;
    int DisplayWidth = 0;
    QString Origin;
    TProviderFlags ProviderFlags = pfInUpdate | pfInWhere;
    TAutoRefreshFlag AutoGenerateValue = arNone;
    TFieldAttributes Attributes = 0;
    QString CustomConstraint;
    QString ImportedConstraint;
    QString ConstraintErrorMessage;
    QString DefaultExpression;
    QString EditMask;
    QString DisplayFormat;

    // Lookup fields
    TDataSet *LookupDataSet = nullptr;
    QString KeyFields;
    QString LookupKeyFields;
    QString LookupResultField;

    std::function<void(TField *)> OnValidate;
    std::function<void(TField *)> OnChange;

    TFieldType DataType() const { return m_dataType; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    virtual int DataSize() const;
    virtual bool IsBlob() const { return false; }
    bool Calculated() const { return FieldKind == fkCalculated || FieldKind == fkLookup || FieldKind == fkInternalCalc; }
    QString DisplayName() const { return DisplayLabel.isEmpty() ? FieldName : DisplayLabel; }

    // The dataset that owns the field (TDataSet::AddField).
    TDataSet *DataSet() const { return m_dataSet; }
    int Index() const;
    // Moves the field to another place in its dataset's field list (values
    // stay where they are: they go by FieldNo); the dataset's controls see
    // a layout change.
    void SetIndex(int index);
    // Position in the calculated area of a record buffer, -1 for data fields.
    int CalcIndex() const { return m_calcIndex; }

    // Value of the current record (or of the record being validated).
    QVariant Value() const;
    void SetValue(const QVariant &value);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString &value);
    qint64 AsInteger() const;
    void SetAsInteger(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    QByteArray AsBytes() const;

    QVariant OldValue() const;
    QVariant NewValue() const;
    void SetNewValue(const QVariant &value);
    QVariant CurValue() const;

    // Brings a value into the field's storage form; EConvertError when it
    // does not convert, ERangeError-like EConvertError when out of range.
    virtual QVariant ConvertValue(const QVariant &value) const;
    // Text of a stored value as the field shows it.
    virtual QString FormatValue(const QVariant &value) const;

    // Calls OnValidate with the new value visible through Value().
    void Validate(const QVariant &value);
    virtual void Change();
    // Raises when the field cannot be changed now.
    void CheckReadOnly() const;

    bool IsValidating() const { return m_validating; }

private:
    friend class TDataSet;
    friend class TFields;
    TFieldType m_dataType;
    int m_size;
    TDataSet *m_dataSet = nullptr;
    int m_calcIndex = -1;
    bool m_validating = false;
    QVariant m_validatingValue;
};

class TStringField : public TField
{
public:
    explicit TStringField(int size = 20, bool fixedChar = false);
    bool FixedChar() const { return DataType() == ftFixedChar; }
    QVariant ConvertValue(const QVariant &value) const override;
    int DataSize() const override { return Size() + 1; }
};

class TWideStringField : public TStringField
{
public:
    explicit TWideStringField(int size = 20);
};

class TNumericField : public TField
{
public:
    using TField::TField;
};

class TIntegerField : public TNumericField
{
public:
    explicit TIntegerField(TFieldType type = ftInteger);
    qint64 MinValue() const { return m_min; }
    qint64 MaxValue() const { return m_max; }
    QVariant ConvertValue(const QVariant &value) const override;

protected:
    qint64 m_min;
    qint64 m_max;
};

class TSmallintField : public TIntegerField
{
public:
    TSmallintField() : TIntegerField(ftSmallint) {}
};

class TWordField : public TIntegerField
{
public:
    TWordField() : TIntegerField(ftWord) {}
};

class TAutoIncField : public TIntegerField
{
public:
    TAutoIncField() : TIntegerField(ftAutoInc) {}
};

class TLargeintField : public TIntegerField
{
public:
    TLargeintField() : TIntegerField(ftLargeint) {}
};

class TFloatField : public TNumericField
{
public:
    explicit TFloatField(TFieldType type = ftFloat) : TNumericField(type) {}
    int Precision = 15;
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value) const override;
};

class TCurrencyField : public TFloatField
{
public:
    TCurrencyField() : TFloatField(ftCurrency) {}
};

// Holds a currency value: four decimals kept exactly.
class TBCDField : public TNumericField
{
public:
    explicit TBCDField(int size = 4) : TNumericField(ftBCD, size) {}
    int Precision = 0;
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value) const override;
    int DataSize() const override { return 8; }
};

class TBooleanField : public TField
{
public:
    TBooleanField() : TField(ftBoolean) {}
    QVariant ConvertValue(const QVariant &value) const override;
};

class TDateTimeField : public TField
{
public:
    explicit TDateTimeField(TFieldType type = ftDateTime) : TField(type) {}
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value) const override;
    int DataSize() const override { return 8; }
};

class TDateField : public TDateTimeField
{
public:
    TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField
{
public:
    TTimeField() : TDateTimeField(ftTime) {}
};

class TBinaryField : public TField
{
public:
    using TField::TField;
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value) const override;
};

class TBytesField : public TBinaryField
{
public:
    explicit TBytesField(int size = 16) : TBinaryField(ftBytes, size) {}
};

class TVarBytesField : public TBinaryField
{
public:
    explicit TVarBytesField(int size = 16) : TBinaryField(ftVarBytes, size) {}
    int DataSize() const override { return Size() + 2; }
};

class TBlobField : public TField
{
public:
    explicit TBlobField(TFieldType type = ftBlob) : TField(type) {}
    bool IsBlob() const override { return true; }
    QVariant ConvertValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value) const override;
    int DataSize() const override { return 0; }
};

class TMemoField : public TBlobField
{
public:
    explicit TMemoField(TFieldType type = ftMemo) : TBlobField(type) {}
};

class TGraphicField : public TBlobField
{
public:
    TGraphicField() : TBlobField(ftGraphic) {}
};

class TDataSetField : public TField
{
public:
    TDataSetField() : TField(ftDataSet) {}
    TDataSet *NestedDataSet = nullptr;
};

class TVariantField : public TField
{
public:
    TVariantField() : TField(ftVariant) {}
};

// Creates the field class that holds values of a type.
std::unique_ptr<TField> CreateFieldOfType(TFieldType type, int size);

// The fields of a dataset, in their order. Owns them.
class TFields
{
public:
    int Count() const { return int(m_fields.size()); }
    TField *operator[](int index) const { return m_fields.at(size_t(index)).get(); }
    TField *FindField(const QString &name) const; // without regard to case
    TField *FieldByName(const QString &name) const; // "項目 '%s' が見つかりません"
    TField *FieldByNumber(int fieldNo) const;
    int IndexOf(const TField *field) const;

private:
    friend class TDataSet;
    friend class TField;
    std::vector<std::unique_ptr<TField>> m_fields;
};

} // namespace vn::db
