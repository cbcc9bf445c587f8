#pragma once

// Bind parameters of a query: a collection of parameters, each wrapping one
// variable and offering its value as a Variant and through typed accessors.

#include "access/dbfields.h"
#include "access/dbparams.h"
#include "access/odoraStatement.h"

#include <QBuffer>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QIODevice;

namespace vn::access
{

// The data-access base's field and parameter kinds, used here unqualified.
using db::TFieldType;
using enum db::TFieldType;
using db::TParamType;
using enum db::TParamType;
using db::TBlobStreamMode;
using db::TField;
using db::TParam;
using enum db::TBlobStreamMode;

class TOciParams;
class TOciParam;

// What parameters need of a dataset of the access layer: its columns, the
// handles of its current record and the cursor it stands for. Datasets of the
// layer implement it beside the dataset base; other datasets answer through
// their fields alone.
class TOCIFieldSource
{
public:
    virtual ~TOCIFieldSource() = default;
    // Puts the dataset's cursor into a parameter already of type otCursor.
    virtual void AssignToParam(TOciParam &param) const = 0;
    // The layer type and element size of the column behind a field; false
    // when the field has no column (calculated fields).
    virtual bool FieldColumn(const TField *field, TOCIVarDataType &type, int &size) const = 0;
    // The cursor, LOB or file handle of the field in the current record;
    // null when the record has none.
    virtual void *FieldHandle(const TField *field) const = 0;
};

// A stream over one element of a parameter: its LONG text or bytes, or the
// contents of its LOB or file. The contents are read when the stream is
// made; a stream opened for writing stores them back on close().
class TOciParamStream : public QBuffer
{
public:
    TOciParamStream(TOciParam &param, int index, TBlobStreamMode mode);
    // Stores back when close() was not called; a failure there is reported
    // through the layer's exception handler, as nothing can raise here.
    ~TOciParamStream() override;
    // Stores the contents back into the element (write modes); raises when
    // that fails.
    void close() override;
    // The locator of a LOB or file element; null for LONG values.
    TOCILobLocator *Locator() const { return m_locator.get(); }
    TBlobStreamMode Mode() const { return m_mode; }
    TOciParam &Param() const { return m_param; }

private:
    void load();
    void store();
    TOciParam &m_param;
    int m_index;
    TBlobStreamMode m_mode;
    std::unique_ptr<TOCILobLocator> m_locator;
    bool m_stored = false;
};

// What a parameter collection needs of the query that owns it.
class TOciParamsOwner
{
public:
    virtual ~TOciParamsOwner() = default;
    // The query's name, put before its errors.
    virtual QString ownerName() const = 0;
    // The query data format's stored form of a Boolean.
    virtual QVariant booleanValue(bool value) const = 0;
    // Applies the query's fetch settings and data format to a new variable.
    virtual void applyToVariable(TOCIVariable &) const {}
    // The query is being designed (handle-type values read as null).
    virtual bool isDesigning() const { return false; }
};

class TOciParam
{
public:
    explicit TOciParam(TOciParams *collection);
    ~TOciParam();
    TOciParam(const TOciParam &) = delete;
    TOciParam &operator=(const TOciParam &) = delete;

    TOciParams *Collection() const { return m_collection; }
    TOCIVariable &Variable() { return *m_var; }
    int Index() const;

    // The bind name with its leading ":", and without it.
    QString OName() const { return m_var->Name; }
    void SetOName(const QString &name) { m_var->Name = name; }
    QString Name() const { return m_var->Name.mid(1); }
    void SetName(const QString &name) { m_var->Name = QLatin1Char(':') + name; }
    QString DisplayName() const;

    TOCIVarDataType ODataType() const { return m_var->DataType(); }
    void SetODataType(TOCIVarDataType type) { m_var->SetDataType(type); }
    TOCIVarType OParamType() const { return m_var->VarType(); }
    void SetOParamType(TOCIVarType type) { m_var->SetVarType(type); }
    int ODataSize() const { return m_var->DataSize(); }
    void SetODataSize(int size);
    int ArrayLen() const { return m_var->ArrayLen(); }
    void SetArrayLen(int len) { m_var->SetArrayLen(len); }
    bool IsPLSQLTable() const { return m_var->IsPLSQLTable; }
    void SetIsPLSQLTable(bool v) { m_var->IsPLSQLTable = v; }
    bool IsCaseSensitive() const { return m_var->IsCaseSensitive; }
    void SetIsCaseSensitive(bool v) { m_var->IsCaseSensitive = v; }

    TFieldType DataType() const;
    void SetDataType(TFieldType type);
    TParamType ParamType() const;
    void SetParamType(TParamType type);
    bool Bound() const { return m_bound; }

    QVariant Value() { return GetValueAt(0); }
    void SetValue(const QVariant &value) { SetValueAt(0, value); }
    QVariant GetValueAt(int index);
    void SetValueAt(int index, const QVariant &value);

    bool IsNull() { return IsNullAt(0); }
    bool IsNullAt(int index);
    // True makes element 0 null; false does nothing.
    void SetIsNull(bool isNull);
    // Sets or clears the null mark of one element, keeping its data.
    void SetIsNulls(int index, bool isNull);
    bool IsValueStored();

    QString AsString(int index = 0);
    void SetAsString(const QString &text, int index = 0);
    int AsInteger(int index = 0);
    void SetAsInteger(int value, int index = 0);
    double AsFloat(int index = 0);
    void SetAsFloat(double value, int index = 0);
    QDateTime AsDateTime(int index = 0);
    void SetAsDateTime(const QDateTime &value, int index = 0);
    QString AsMemo(int index = 0) { return AsString(index); }
    void SetAsMemo(const QString &text, int index = 0);
    void SetAsBoolean(bool value, int index = 0);
    void *AsHandle(int index = 0);

    // Copies type, name, size, array shape and (where they can be kept)
    // the values of another parameter.
    void Assign(TOciParam &source);
    // From and to a parameter of the data-access base: type, direction (when
    // this one has none), name, value and the bound mark.
    void Assign(const TParam &source);
    void AssignTo(TParam &dest);
    // A PL/SQL table takes one line per element; another parameter the
    // whole text as LONG text.
    void AssignStrings(const QStringList &lines);
    // Takes the type from the field type, then the whole stream from its
    // start: a LOB receives it through its locator, a piecewise element as
    // its value, others as text (bytes for raw and graphic kinds).
    void LoadFromStream(QIODevice &stream, TFieldType type, int index = 0);
    QStringList ToStrings();
    // A picture: the image saved in its file form (a bitmap written to a
    // buffer by the window that holds it) goes in as a graphic value.
    void AssignGraphic(QIODevice &savedImage) { LoadFromStream(savedImage, db::ftGraphic, 0); }

    // From a dataset of the layer: the parameter becomes its cursor. Other
    // datasets cannot be assigned (EConvertError).
    void Assign(const db::TDataSet &dataSet);
    // From a field: its type (index -1: and its name) and its value.
    void Assign(const TField &field) { AssignField(field, -1); }
    void AssignTo(TField &field) { field.SetValue(Value()); }
    void AssignField(const TField &field, int index);
    // With index -1 the parameter first takes its type from the field and
    // element 0 is used. An empty value takes the field's own value.
    void AssignFieldValue(const TField &field, const QVariant &value, int index);
    // Puts the cursor, LOB or file handle of a source into an element without
    // taking it over; "内部エラー($144)" for a source that holds none.
    void AssignFieldData(const TField &source, int index);
    void AssignFieldData(TOciParam &source, int index);
    void AssignFieldData(const TOciParamStream &source, int index);

    // A stream over the element: LONG for text and raw kinds, LOB or file
    // for locators; "LOB項目は読込み専用です。" for other types and for
    // writing a file.
    std::unique_ptr<TOciParamStream> CreateStream(int index, TBlobStreamMode mode);

private:
    friend class TOciParamStream;
    void storeVariant(int index, const QVariant &value);
    void ensureType(TOCIVarDataType type);
    void takeTypeFromField(const TField &field);
    void takeHandle(TOCIVarDataType type, void *handle, int index, const TOciParam *attributes,
                    const QString &errorPrefix);
    TOciParams *m_collection;
    std::unique_ptr<TOCIVariable> m_var;
    bool m_bound = false;
    // The size was chosen by SetAsString, not by the caller: it may grow.
    bool m_sizeInferred = false;
};

enum TOCIParamBindMode { pbByName, pbByNumber };

class TOciParams
{
public:
    explicit TOciParams(TOciParamsOwner *owner = nullptr);
    ~TOciParams();

    TOciParamsOwner *Owner() const { return m_owner; }
    TOCIParamBindMode ParamBindMode = pbByName;

    int Count() const { return int(m_items.size()); }
    TOciParam *Items(int index) const { return m_items.at(std::size_t(index)).get(); }
    int IndexOf(const TOciParam *param) const;
    TOciParam *Add();
    void Clear();

    TOciParam *FindParam(const QString &name) const;
    TOciParam *ParamByName(const QString &name) const;
    TOciParam *AddParam(TOCIVarDataType dataType, int size, const QString &oracleName,
                        TOCIVarType direction, bool isPLSQLTable = false,
                        bool isCaseSensitive = false);
    void AssignValues(TOciParams &other);
    void Bind(TOCIStatement *statement, bool bind);

private:
    TOciParamsOwner *m_owner;
    std::vector<std::unique_ptr<TOciParam>> m_items;
};

// Correspondences between field types and layer types.
TOCIVarDataType OCIFieldTypeToVarType(TFieldType type);
TFieldType OCIVarTypeToFieldType(TOCIVarDataType type);

} // namespace vn::access
