#pragma once

#include <QString>
#include <QVariant>

// Field and parameter kinds of the data-access base that the layer's
// datasets, fields and parameters share.

namespace vn::access
{

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
};

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A parameter of the data-access base, as master-detail links and providers
// hand them around.
class TParam
{
public:
    QString Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptUnknown;
    QVariant Value;
    bool Bound = false;

    void Clear() { Value = QVariant(); }
    bool IsNull() const { return !Value.isValid() || Value.metaType().id() == QMetaType::Nullptr; }
};

} // namespace vn::access
