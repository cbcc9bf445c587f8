#include "access/odoraParams.h"

#include "access/dbdataset.h"
#include "access/odoramsg.h"

#include <QIODevice>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vn::access
{

namespace
{

constexpr int kStringSizeFloor = 1024;

} // namespace

TOCIVarDataType OCIFieldTypeToVarType(TFieldType type)
{
    switch (type) {
    case ftString:
        return otString;
    case ftSmallint:
        return otSmallInt;
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return otInteger;
    case ftFloat:
        return otFloat;
    case ftCurrency:
    case ftBCD:
        return otBCD;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return otDateTime;
    case ftBytes:
    case ftVarBytes:
        return otRaw;
    case ftBlob:
        return otLongRaw;
    case ftMemo:
        return otLong;
    case ftCursor:
        return otCursor;
    case ftFixedChar:
        return otChar;
    case ftDataSet:
        return otNestedDataSet;
    case ftOraBlob:
        return otBLOB;
    case ftOraClob:
        return otCLOB;
    default:
        return otUnknown;
    }
}

TFieldType OCIVarTypeToFieldType(TOCIVarDataType type)
{
    switch (type) {
    case otUnknown:
        return ftUnknown;
    case otSmallInt:
        return ftSmallint;
    case otInteger:
        return ftInteger;
    case otFloat:
        return ftFloat;
    case otBCD:
        return ftBCD;
    case otNumber:
    case otString:
    case otROWID:
        return ftString;
    case otChar:
        return ftFixedChar;
    case otRaw:
        return ftVarBytes;
    case otDateTime:
        return ftDateTime;
    case otLong:
        return ftMemo;
    case otLongRaw:
        return ftBlob;
    case otCursor:
        return ftCursor;
    case otNestedDataSet:
        return ftDataSet;
    case otCLOB:
    case otCFile:
        return ftOraClob;
    case otBLOB:
    case otBFile:
        return ftOraBlob;
    }
    return ftUnknown;
}

// ---------------------------------------------------------------------------
// TOciParam

TOciParam::TOciParam(TOciParams *collection)
    : m_collection(collection), m_var(std::make_unique<TOCIVariable>())
{
    if (collection && collection->Owner())
        collection->Owner()->applyToVariable(*m_var);
}

TOciParam::~TOciParam() = default;

int TOciParam::Index() const
{
    return m_collection ? m_collection->IndexOf(this) : -1;
}

QString TOciParam::DisplayName() const
{
    const QString name = Name();
    return name.isEmpty() ? QStringLiteral("TOciParam%1").arg(Index()) : name;
}

void TOciParam::SetODataSize(int size)
{
    m_var->SetDataSize(size);
    m_sizeInferred = false;
}

TFieldType TOciParam::DataType() const
{
    return OCIVarTypeToFieldType(ODataType());
}

void TOciParam::SetDataType(TFieldType type)
{
    m_var->SetDataType(OCIFieldTypeToVarType(type));
}

TParamType TOciParam::ParamType() const
{
    switch (OParamType()) {
    case odIn:
        return ptInput;
    case odInOut:
        return ptInputOutput;
    case odOut:
    case odRet: {
        const QString upper = Name().toUpper();
        if (upper == QLatin1String("RESULT") || upper.startsWith(QLatin1String("RESULT$")))
            return ptResult;
        return ptOutput;
    }
    default:
        return ptUnknown;
    }
}

void TOciParam::SetParamType(TParamType type)
{
    switch (type) {
    case ptInput:
        m_var->SetVarType(odIn);
        break;
    case ptOutput:
    case ptResult:
        m_var->SetVarType(odOut);
        break;
    case ptInputOutput:
        m_var->SetVarType(odInOut);
        break;
    case ptUnknown:
        m_var->SetVarType(odUnknown);
        break;
    }
}

bool TOciParam::IsNullAt(int index)
{
    const TOCIVarDataType type = ODataType();
    if (type == otUnknown)
        return true;
    if (OCIIsHandleType(type) && m_collection && m_collection->Owner() &&
        m_collection->Owner()->isDesigning())
        return true;
    // A handle element exists only once the variable is bound to a statement.
    if (OCIIsHandleType(type) && !m_var->Statement())
        return true;
    return m_var->IsNullAt(index);
}

void TOciParam::SetIsNull(bool isNull)
{
    if (isNull && ODataType() != otUnknown)
        m_var->SetData(0, nullptr, 0);
}

void TOciParam::SetIsNulls(int index, bool isNull)
{
    m_var->SetIsNull(index, isNull);
}

bool TOciParam::IsValueStored()
{
    return m_bound && !IsNull();
}

QVariant TOciParam::GetValueAt(int index)
{
    if (IsNullAt(index))
        return OCINullVariant();
    const TOCIVarDataType type = ODataType();
    if (type == otCursor || OCIIsLobType(type))
        layerError(msg::ParamHandleValue);
    if (type == otNestedDataSet)
        return QVariant();
    return m_var->GetValue(index);
}

// A text stored into a string whose size this parameter chose itself grows
// the size instead of failing; the other elements keep their values.
void TOciParam::storeVariant(int index, const QVariant &value)
{
    const TOCIVarDataType type = ODataType();
    if (m_sizeInferred && type == otString && value.metaType().id() == QMetaType::QString) {
        const int bytes = int(value.toString().toUtf8().size());
        if (bytes > ODataSize()) {
            std::vector<QVariant> kept;
            for (int i = 0; i < ArrayLen(); ++i)
                kept.push_back(i == index ? QVariant() : m_var->GetValue(i));
            m_var->SetDataSize(std::max(bytes + 1, kStringSizeFloor));
            for (int i = 0; i < ArrayLen(); ++i)
                if (i != index)
                    m_var->SetValue(i, kept[std::size_t(i)]);
        }
    }
    m_var->SetValue(index, value);
}

void TOciParam::ensureType(TOCIVarDataType type)
{
    if (ODataType() != type) {
        m_var->SetDataType(type);
        m_sizeInferred = false;
    }
}

void TOciParam::SetValueAt(int index, const QVariant &value)
{
    QVariant v = value;
    const bool emptyOrNull = OCIIsEmpty(v) || OCIIsNull(v);
    TOCIVarDataType type = ODataType();
    if (type != otUnknown && !emptyOrNull) {
        if (type == otCursor || OCIIsLobType(type))
            layerError(msg::ParamHandleValue);
        if (!OCIVariantType(type).isValid())
            layerError(msg::ParamUnstorable);
        v = OCIVarAsType(v, type);
    }

    if (!emptyOrNull) {
        switch (v.metaType().id()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::SChar:
        case QMetaType::Char:
            if (type == otUnknown)
                ensureType(otSmallInt);
            break;
        case QMetaType::Int:
            if (type == otUnknown)
                ensureType(otInteger);
            break;
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            if (type == otUnknown)
                ensureType(otInteger);
            v = OCIVarAsType(v, otInteger);
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            if (type == otUnknown)
                ensureType(otFloat);
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            if (type == otUnknown)
                ensureType(otDateTime);
            break;
        case QMetaType::QString:
            if (type == otUnknown) {
                ensureType(otString);
                m_var->SetDataSize(std::max(int(v.toString().toUtf8().size()) + 1, 255));
                m_sizeInferred = true;
            }
            break;
        case QMetaType::QByteArray:
            if (type == otUnknown) {
                ensureType(otRaw);
                m_var->SetDataSize(std::max(int(v.toByteArray().size()), 1));
            }
            break;
        case QMetaType::Bool: {
            TOciParamsOwner *owner = m_collection ? m_collection->Owner() : nullptr;
            if (!owner)
                layerError(msg::ParamUnstorable);
            SetValueAt(index, owner->booleanValue(v.toBool()));
            return;
        }
        default:
            if (v.metaType() == QMetaType::fromType<TCurrency>()) {
                if (type == otUnknown)
                    ensureType(otBCD);
                break;
            }
            layerError(msg::ParamUnstorable);
        }
    }

    m_bound = !OCIIsEmpty(value);
    type = ODataType();
    if (emptyOrNull) {
        if (type != otUnknown && type != otCursor && !OCIIsLobType(type))
            m_var->SetData(index, nullptr, 0);
        return;
    }
    storeVariant(index, v);
}

QString TOciParam::AsString(int index)
{
    if (IsNullAt(index))
        return QString();
    const QVariant v = GetValueAt(index);
    return OCIVarAsType(v, otString).toString();
}

int TOciParam::AsInteger(int index)
{
    if (IsNullAt(index))
        return 0;
    return OCIVarAsType(GetValueAt(index), otInteger).toInt();
}

double TOciParam::AsFloat(int index)
{
    if (IsNullAt(index))
        return 0.0;
    return OCIVarAsType(GetValueAt(index), otFloat).toDouble();
}

QDateTime TOciParam::AsDateTime(int index)
{
    if (IsNullAt(index))
        return QDateTime();
    return OCIVarAsType(GetValueAt(index), otDateTime).toDateTime();
}

void TOciParam::SetAsString(const QString &text, int index)
{
    const int bytes = int(text.toUtf8().size());
    if (ODataType() == otUnknown) {
        m_var->SetDataType(otString);
        m_var->SetDataSize(std::max(bytes + 1, kStringSizeFloor));
        m_sizeInferred = true;
    } else if (ODataType() != otString && ODataType() != otChar) {
        ensureType(otString);
    }
    m_bound = true;
    storeVariant(index, text);
}

void TOciParam::SetAsInteger(int value, int index)
{
    ensureType(otInteger);
    m_bound = true;
    m_var->SetValue(index, value);
}

void TOciParam::SetAsFloat(double value, int index)
{
    ensureType(otFloat);
    m_bound = true;
    m_var->SetValue(index, value);
}

void TOciParam::SetAsDateTime(const QDateTime &value, int index)
{
    ensureType(otDateTime);
    m_bound = true;
    m_var->SetValue(index, value.isValid() ? QVariant(value) : OCINullVariant());
}

void TOciParam::SetAsMemo(const QString &text, int index)
{
    ensureType(otLong);
    m_bound = true;
    m_var->SetValue(index, text);
}

void TOciParam::SetAsBoolean(bool value, int index)
{
    // Without a query there is no stored form of a Boolean: refuse rather
    // than silently store nothing.
    SetValueAt(index, QVariant(value));
}

void *TOciParam::AsHandle(int index)
{
    if (!OCIIsHandleType(ODataType()))
        layerError(msg::ParamNotHandle);
    return m_var->GetHandleAt(index);
}

void TOciParam::Assign(TOciParam &source)
{
    if (&source == this)
        return;
    m_var->SetDataType(source.ODataType());
    if (OParamType() == odUnknown)
        m_var->SetVarType(source.OParamType());
    m_var->Name = source.OName();
    m_var->SetDataSize(source.ODataSize());
    m_var->SetArrayLen(source.ArrayLen());
    m_var->IsPLSQLTable = source.IsPLSQLTable();
    m_var->IsCaseSensitive = source.IsCaseSensitive();
    m_bound = source.m_bound;
    m_sizeInferred = source.m_sizeInferred;

    const TOCIVarDataType type = ODataType();
    const TOCIVarType dir = OParamType();
    const bool longOrLob = OCIIsLongType(type) || OCIIsLobType(type);
    if ((dir == odUnknown || dir == odIn || dir == odInOut) && type != otUnknown &&
        type != otCursor && (ODataSize() >= 1 || OCIIsLongType(type)) && ArrayLen() >= 1 &&
        !longOrLob) {
        for (int i = 0; i < ArrayLen(); ++i) {
            const void *p = nullptr;
            int len = 0;
            if (source.m_var->GetDataAddress(i, p, len))
                m_var->SetData(i, p, len);
            else
                m_var->SetData(i, nullptr, 0);
        }
    }
}

void TOciParam::Assign(const TParam &source)
{
    SetDataType(source.DataType);
    if (OParamType() == odUnknown)
        SetParamType(source.ParamType);
    SetName(source.Name);
    if (source.IsNull()) {
        if (ODataType() != otUnknown && !OCIIsHandleType(ODataType()))
            m_var->SetData(0, nullptr, 0);
    } else {
        SetValueAt(0, source.Value());
    }
    m_bound = source.Bound;
}

void TOciParam::AssignTo(TParam &dest)
{
    dest.DataType = DataType();
    if (IsNull())
        dest.Clear();
    else
        dest.SetValue(Value());
    dest.Bound = m_bound;
    dest.Name = Name();
    if (dest.ParamType == ptUnknown)
        dest.ParamType = ParamType();
}

void TOciParam::LoadFromStream(QIODevice &stream, TFieldType type, int index)
{
    // A picture has no layer type of its own; its bytes go in as LONG RAW
    // rather than through text, which would spoil them.
    if (type == db::ftGraphic || type == db::ftTypedBinary)
        m_var->SetDataType(otLongRaw);
    else
        SetDataType(type);
    if (!stream.isSequential())
        stream.seek(0);
    const QByteArray content = stream.readAll();
    const TOCIVarDataType t = ODataType();
    if (t == otCLOB || t == otBLOB) {
        m_bound = true;
        std::unique_ptr<TOciParamStream> lob = CreateStream(index, bmWrite);
        lob->write(content);
        lob->close();
        return;
    }
    if (m_var->Dynamic()) {
        m_bound = true;
        char *value =
            static_cast<char *>(std::malloc(std::size_t(std::max<qsizetype>(content.size(), 1))));
        if (!value)
            throw std::bad_alloc();
        std::memcpy(value, content.constData(), std::size_t(content.size()));
        m_var->SetDataOwned(index, value, int(content.size()));
        return;
    }
    if (t == otRaw || t == otLongRaw)
        SetValueAt(index, content);
    else
        SetValueAt(index, QString::fromUtf8(content));
}

// ---------------------------------------------------------------------------
// Fields

void TOciParam::takeTypeFromField(const TField &field)
{
    SetArrayLen(1);
    m_sizeInferred = false;
    TOCIVarDataType columnType = otUnknown;
    int columnSize = 0;
    const auto *source = dynamic_cast<const TOCIFieldSource *>(field.DataSet());
    if (field.DataType() == db::ftFixedChar) {
        m_var->SetDataType(otChar);
        m_var->SetDataSize(field.Size());
    } else if (field.DataType() == db::ftMemo && field.Size() >= 256) {
        m_var->SetDataType(otString);
        m_var->SetDataSize(field.Size());
    } else if (source && field.FieldNo > 0 && source->FieldColumn(&field, columnType, columnSize)) {
        m_var->SetDataType(columnType);
        m_var->SetDataSize(columnSize);
    } else {
        SetDataType(field.DataType());
        const TOCIVarDataType t = ODataType();
        if (OCIIsTextLikeType(t))
            m_var->SetDataSize(field.DataSize());
        // A field counts characters; its text may take more bytes than that.
        m_sizeInferred = t == otString;
    }
    const TOCIVarDataType t = ODataType();
    if (t != otUnknown && !OCIIsHandleType(t))
        for (int i = 0; i < ArrayLen(); ++i)
            m_var->SetData(i, nullptr, 0);
}

void TOciParam::Assign(const db::TDataSet &dataSet)
{
    const auto *layer = dynamic_cast<const TOCIFieldSource *>(&dataSet);
    if (!layer)
        throw EConvertError(QStringLiteral("%1 を TOciParam に代入できません").arg(dataSet.Name));
    m_var->SetDataType(otCursor);
    layer->AssignToParam(*this);
}

void TOciParam::AssignField(const TField &field, int index)
{
    AssignFieldValue(field, QVariant(), index);
    SetName(field.FieldName);
}

void TOciParam::AssignFieldValue(const TField &field, const QVariant &value, int index)
{
    if (index == -1) {
        takeTypeFromField(field);
        index = 0;
    }
    const TOCIVarDataType t = ODataType();
    const bool lob = t == otCLOB || t == otBLOB;
    if (!OCIIsEmpty(value) && !lob) {
        SetValueAt(index, value);
        m_bound = true;
        return;
    }
    const bool longValue = OCIIsLongType(t) || lob;
    const bool layerBlob =
        field.IsBlob() && field.DataSet() && dynamic_cast<const TOCIFieldSource *>(field.DataSet());
    if (longValue && (layerBlob || lob)) {
        // Long values travel through streams, not through one Variant.
        QByteArray content;
        if (!OCIIsEmpty(value)) {
            content = OCIVarAsType(value, otLongRaw).toByteArray();
        } else if (field.DataSet()) {
            std::unique_ptr<QIODevice> in =
                field.DataSet()->CreateBlobStream(const_cast<TField *>(&field), bmRead);
            content = in->readAll();
        } else {
            content = field.AsBytes();
        }
        m_bound = true;
        if (lob) {
            std::unique_ptr<TOciParamStream> out = CreateStream(index, bmWrite);
            out->write(content);
            out->close();
        } else if (t == otLongRaw) {
            storeVariant(index, content);
        } else {
            storeVariant(index, QString::fromUtf8(content));
        }
        return;
    }
    const QVariant own = field.Value();
    SetValueAt(index, db::VarIsNull(own) ? OCINullVariant() : own);
    m_bound = true;
}

void TOciParam::takeHandle(TOCIVarDataType type, void *handle, int index,
                           const TOciParam *attributes, const QString &errorPrefix)
{
    const bool suitable = type == otCursor || OCIIsLobType(type);
    if (!suitable || !handle || (index != -1 && type != ODataType())) {
        QString text = QString::fromUtf8(msg::ParamBadFieldData);
        if (!errorPrefix.isEmpty())
            text = errorPrefix + QStringLiteral(": ") + text;
        OCIDBError(text);
    }
    if (index == -1) {
        m_var->SetDataType(type);
        if (attributes) {
            m_var->SetDataSize(attributes->ODataSize());
            m_var->IsCaseSensitive = attributes->IsCaseSensitive();
        }
        SetArrayLen(1);
        index = 0;
    }
    m_var->SetDataExternal(index, handle);
    m_bound = true;
}

void TOciParam::AssignFieldData(const TField &source, int index)
{
    const auto *layer = dynamic_cast<const TOCIFieldSource *>(source.DataSet());
    TOCIVarDataType type = otUnknown;
    int size = 0;
    void *handle = nullptr;
    if (layer && layer->FieldColumn(&source, type, size))
        handle = layer->FieldHandle(&source);
    takeHandle(type, handle, index, nullptr, source.DataSet() ? source.DataSet()->Name : QString());
}

void TOciParam::AssignFieldData(TOciParam &source, int index)
{
    const TOCIVarDataType type = source.ODataType();
    void *handle = nullptr;
    if ((type == otCursor || OCIIsLobType(type)) && !source.IsNull())
        handle = source.AsHandle(0);
    takeHandle(type, handle, index, &source, QString());
}

void TOciParam::AssignFieldData(const TOciParamStream &source, int index)
{
    TOCILobLocator *locator = source.Locator();
    takeHandle(locator ? source.Param().ODataType() : otUnknown,
               locator ? locator->Handle : nullptr, index, &source.Param(), QString());
}

std::unique_ptr<TOciParamStream> TOciParam::CreateStream(int index, TBlobStreamMode mode)
{
    switch (ODataType()) {
    case otString:
    case otChar:
    case otRaw:
    case otLong:
    case otLongRaw:
    case otROWID:
    case otCLOB:
    case otBLOB:
        break;
    case otCFile:
    case otBFile:
        // Files are read only by nature.
        if (mode == bmRead)
            break;
        [[fallthrough]];
    default:
        layerError(msg::LobReadOnly);
    }
    return std::make_unique<TOciParamStream>(*this, index, mode);
}

// ---------------------------------------------------------------------------
// TOciParamStream

TOciParamStream::TOciParamStream(TOciParam &param, int index, TBlobStreamMode mode)
    : m_param(param), m_index(index), m_mode(mode)
{
    TOCIVariable &var = *param.m_var;
    const TOCIVarDataType type = var.DataType();
    if (OCIIsLobType(type)) {
        TOCIStatement *st = var.Statement();
        if (!st || !st->Service())
            layerError(msg::VarNoStatement);
        auto *handle = static_cast<OCILobLocator *>(var.GetHandleAt(index));
        if (!handle)
            layerError(msg::ParamBadFieldData);
        if (type == otCFile || type == otBFile)
            m_locator = std::make_unique<TOCIExtLocator>(st->Service(), handle);
        else
            m_locator = std::make_unique<TOCIIntLocator>(st->Service(), handle);
    }
    if (mode != bmWrite)
        load();
    QBuffer::open(mode == bmRead ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    m_stored = mode == bmRead;
}

TOciParamStream::~TOciParamStream()
{
    if (m_stored)
        return;
    m_stored = true;
    try {
        store();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    } catch (...) {
        OCIHandleException();
    }
}

void TOciParamStream::close()
{
    if (!m_stored) {
        m_stored = true;
        store();
    }
    QBuffer::close();
}

void TOciParamStream::load()
{
    TOCIVariable &var = *m_param.m_var;
    if (!m_locator) {
        const QVariant v = var.GetValue(m_index);
        if (!OCIIsNull(v))
            setData(v.metaType().id() == QMetaType::QByteArray ? v.toByteArray()
                                                               : v.toString().toUtf8());
        return;
    }
    if (var.IsNullAt(m_index))
        return;
    if (m_locator->IsFile())
        m_locator->Open(true);
    const qint64 bytes = m_locator->GetLength();
    QByteArray content(std::max<qint64>(bytes, 1), Qt::Uninitialized);
    ub4 amount = 0;
    if (bytes > 0) {
        // The amount asked counts characters of a CLOB: the byte count is
        // never fewer.
        amount = ub4(bytes);
        m_locator->Read(content.data(), ub4(content.size()), amount, 1);
    }
    if (m_locator->IsFile())
        m_locator->Close();
    content.truncate(amount);
    setData(content);
}

void TOciParamStream::store()
{
    if (m_mode == bmRead)
        return;
    const QByteArray content = data();
    TOCIVariable &var = *m_param.m_var;
    m_param.m_bound = true;
    if (!m_locator) {
        const TOCIVarDataType type = var.DataType();
        if (type == otRaw || type == otLongRaw)
            m_param.storeVariant(m_index, content);
        else
            m_param.storeVariant(m_index, QString::fromUtf8(content));
        return;
    }
    // Written first, then cut behind what was written: the amount written
    // back counts characters of a CLOB, which is what trimming takes.
    ub4 written = 0;
    if (!content.isEmpty()) {
        written = ub4(content.size());
        m_locator->Write(content.constData(), ub4(content.size()), written, 1);
    }
    m_locator->Trim(written);
}

void TOciParam::AssignStrings(const QStringList &lines)
{
    if (!IsPLSQLTable()) {
        QString text;
        for (const QString &line : lines)
            text += line + QStringLiteral("\r\n");
        SetAsMemo(text);
        return;
    }
    if (ArrayLen() < lines.size())
        SetArrayLen(int(lines.size()));
    for (int i = 0; i < ArrayLen(); ++i) {
        if (i < lines.size() && !lines.at(i).isEmpty())
            SetValueAt(i, lines.at(i));
        else if (ODataType() != otUnknown)
            m_var->SetData(i, nullptr, 0);
    }
}

QStringList TOciParam::ToStrings()
{
    QStringList out;
    if (IsPLSQLTable()) {
        int last = -1;
        for (int i = 0; i < ArrayLen(); ++i)
            if (!IsNullAt(i))
                last = i;
        for (int i = 0; i <= last; ++i)
            out << AsString(i);
        return out;
    }
    QString text = AsMemo();
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.isEmpty())
        return out;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------
// TOciParams

TOciParams::TOciParams(TOciParamsOwner *owner) : m_owner(owner) {}

TOciParams::~TOciParams() = default;

int TOciParams::IndexOf(const TOciParam *param) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == param)
            return int(i);
    return -1;
}

TOciParam *TOciParams::Add()
{
    m_items.push_back(std::make_unique<TOciParam>(this));
    return m_items.back().get();
}

void TOciParams::Clear()
{
    m_items.clear();
}

TOciParam *TOciParams::FindParam(const QString &name) const
{
    for (const auto &p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TOciParam *TOciParams::ParamByName(const QString &name) const
{
    if (TOciParam *p = FindParam(name))
        return p;
    QString text = QStringLiteral("パラメータ '%1' が見つかりません").arg(name);
    if (m_owner && !m_owner->ownerName().isEmpty())
        text = m_owner->ownerName() + QStringLiteral(": ") + text;
    throw EDatabaseError(text);
}

TOciParam *TOciParams::AddParam(TOCIVarDataType dataType, int size, const QString &oracleName,
                                TOCIVarType direction, bool isPLSQLTable, bool isCaseSensitive)
{
    TOciParam *p = Add();
    p->SetOParamType(direction);
    p->SetOName(oracleName);
    p->SetODataType(dataType);
    // After the type, whose own default size would otherwise replace it; 0
    // keeps that default.
    if (size > 0)
        p->SetODataSize(size);
    p->SetIsPLSQLTable(isPLSQLTable);
    p->SetIsCaseSensitive(isCaseSensitive);
    return p;
}

void TOciParams::AssignValues(TOciParams &other)
{
    for (int i = 0; i < other.Count(); ++i) {
        TOciParam *source = other.Items(i);
        if (TOciParam *mine = FindParam(source->Name()))
            mine->Assign(*source);
    }
}

void TOciParams::Bind(TOCIStatement *statement, bool bind)
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        TOCIVariable &v = m_items[i]->Variable();
        if (bind) {
            v.Position = ParamBindMode == pbByNumber ? int(i) + 1 : 0;
            v.BindTo(statement);
        } else {
            v.Unbind();
        }
    }
}

} // namespace vn::access
