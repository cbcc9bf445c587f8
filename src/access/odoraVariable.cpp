#include "access/odoraStatement.h"

#include "access/odoraRowStore_p.h"
#include "access/odoramsg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vn::access
{

namespace
{

std::size_t align8(std::size_t n)
{
    return (n + 7) & ~std::size_t(7);
}

// A section's offset in the block, or none when it is left out.
constexpr std::size_t kNoSection = ~std::size_t(0);

struct Layout {
    std::size_t indicators, lengths, returnCodes, ownFlags, data, total;
};

// The sections in block order: indicators, lengths, return codes, ownership
// flags, data. A block without its indicators keeps them elsewhere.
Layout layoutFor(std::size_t elementSize, std::size_t count, bool lengths, bool returnCodes,
                 bool ownFlags, bool indicators = true)
{
    Layout l{kNoSection, kNoSection, kNoSection, kNoSection, 0, 0};
    std::size_t off = 0;
    auto section = [&](bool present, std::size_t &at, std::size_t bytes) {
        if (present) {
            at = off;
            off += align8(bytes);
        }
    };
    section(indicators, l.indicators, 2 * count);
    section(lengths, l.lengths, 2 * count);
    section(returnCodes, l.returnCodes, 2 * count);
    section(ownFlags, l.ownFlags, count);
    l.data = off;
    off += elementSize * count;
    l.total = align8(off);
    return l;
}

// Values whose length their type fixes: a compact block, which keeps rows
// for long, does without their lengths.
bool fixedLength(TOCIVarDataType type)
{
    return type == otSmallInt || type == otInteger || type == otFloat || type == otBCD ||
           type == otDateTime;
}

Layout layoutOf(const TOCIVariable &v, std::size_t elementSize, bool indicators = true)
{
    const bool compact = v.CompactBlock();
    return layoutFor(elementSize, std::size_t(v.ArrayLen()),
                     !compact || v.Dynamic() || !fixedLength(v.DataType()), !compact,
                     !compact || OCIIsHandleType(v.DataType()), indicators);
}

Layout layoutOf(const TOCIVariable &v)
{
    return layoutOf(v, std::size_t(v.elementSize()));
}

bool isTrimmed(char c)
{
    return c == 7 || c == 10 || c == 13 || c == 32;
}

int trimmedLength(const char *p, int length)
{
    while (length > 0 && isTrimmed(p[length - 1]))
        --length;
    return length;
}

} // namespace

// ---------------------------------------------------------------------------
// TOCIVariable

TOCIVariable::TOCIVariable(TOCIStatement *statement) : m_statement(statement)
{
    if (statement)
        setOwner(statement);
}

TOCIVariable::~TOCIVariable()
{
    if (m_statement) {
        m_statement->removePiecewise(this);
        m_statement->removeBound(this);
    }
    releaseBlock();
    // The bind or define handle belongs to OCI.
    Handle = nullptr;
}

void TOCIVariable::changed()
{
    releaseBlock();
    m_dynamic = OCIIsDynamic(m_dataType, m_dataSize, m_inrecDataSize);
}

void TOCIVariable::SetDataType(TOCIVarDataType type)
{
    if (type == m_dataType)
        return;
    m_dataType = type;
    m_ociType = OCITypeCode(type);
    int size = OCIDefaultSize(type);
    if (size == 255 && m_longStrings)
        size = OCILongStringSize;
    m_dataSize = size;
    changed();
}

void TOCIVariable::SetOCIType(ub2 code)
{
    if (code == m_ociType)
        return;
    m_ociType = code;
    changed();
}

void TOCIVariable::SetDataSize(int size)
{
    if (size == m_dataSize)
        return;
    m_dataSize = std::max(0, size);
    changed();
}

void TOCIVariable::SetArrayLen(int len)
{
    if (len == m_arrayLen)
        return;
    m_arrayLen = std::max(0, len);
    CurLen = ub4(m_arrayLen);
    changed();
}

void TOCIVariable::SetVarType(TOCIVarType type)
{
    if (type == m_varType)
        return;
    m_varType = type;
    changed();
}

void TOCIVariable::SetInrecDataSize(int size)
{
    if (size == m_inrecDataSize)
        return;
    m_inrecDataSize = size;
    changed();
}

void TOCIVariable::SetLongStrings(bool value)
{
    m_longStrings = value;
}

int TOCIVariable::elementSize() const
{
    if (m_dynamic)
        return int(sizeof(PieceValue));
    if (OCIIsHandleType(m_dataType))
        return int(sizeof(void *));
    return m_dataSize;
}

void TOCIVariable::SetCompactBlock(bool value)
{
    if (value == m_compact)
        return;
    m_compact = value;
    changed();
}

std::size_t TOCIVariable::GetBufferSize() const
{
    return layoutOf(*this).total;
}

std::size_t TOCIVariable::GetBufferSize(int elementSize, bool withIndicators) const
{
    return layoutOf(*this, std::size_t(elementSize), withIndicators).total;
}

TOCIVariable::AreaSections TOCIVariable::SectionsIn(char *block,
                                                    const sb2 *sharedIndicators) const
{
    const Layout l = layoutOf(*this, std::size_t(elementSize()), !sharedIndicators);
    auto at = [block](std::size_t offset) {
        return offset == kNoSection ? nullptr : block + offset;
    };
    // Read only through a row store's blocks that no write reaches.
    sb2 *indicators = sharedIndicators ? const_cast<sb2 *>(sharedIndicators)
                                       : reinterpret_cast<sb2 *>(block + l.indicators);
    return {indicators, reinterpret_cast<ub2 *>(at(l.lengths)),
            reinterpret_cast<ub2 *>(at(l.returnCodes)), reinterpret_cast<ub1 *>(at(l.ownFlags)),
            block + l.data};
}

void TOCIVariable::layOut(char *block, int elementSize, const sb2 *sharedIndicators)
{
    const AreaSections a = SectionsIn(block, sharedIndicators);
    m_sharedIndicators = sharedIndicators != nullptr;
    // Kept for the element accessors, which the row store calls per value.
    m_sections = {a.indicators, a.lengths, a.returnCodes, a.ownFlags, a.data,
                  std::size_t(elementSize > 0 ? elementSize : this->elementSize())};
}

sb2 *TOCIVariable::indicators()
{
    return m_sections.indicators;
}

ub2 *TOCIVariable::lengths()
{
    return m_sections.lengths;
}

ub2 *TOCIVariable::returnCodes()
{
    return m_sections.returnCodes;
}

char *TOCIVariable::dataArea()
{
    return m_sections.data;
}

char *TOCIVariable::element(int index)
{
    return m_sections.data + std::size_t(index) * m_sections.elementSize;
}

void TOCIVariable::SetExternalBuffer(char *block, bool allocate, int elementSize,
                                     const sb2 *sharedIndicators)
{
    releaseBlock();
    m_block = block;
    layOut(block, elementSize, sharedIndicators);
    m_mode = allocate ? BlockMode::ExternalPending : BlockMode::ExternalReady;
}

TOCIStatement *TOCIVariable::requireStatement() const
{
    if (!m_statement)
        layerError(msg::VarNoStatement);
    return m_statement;
}

void TOCIVariable::checkIndex(int index) const
{
    if (index < 0 || index >= m_arrayLen)
        layerError(msg::VarIndexOutOfRange);
}

void TOCIVariable::checkWritable() const
{
    // A row store widens a block before it writes there; a write that came
    // here would change the indicators of every block that shares them.
    if (m_sharedIndicators)
        rowstore::storeError(rowstore::kBadRow);
}

void TOCIVariable::ensureBlock(int index)
{
    checkIndex(index);
    if (m_mode == BlockMode::None)
        AllocElements(-1, true);
    else if (m_mode == BlockMode::ExternalPending)
        AllocElements(-1, true);
}

void TOCIVariable::AllocElements(int index, bool allocate)
{
    checkWritable();
    if (m_ociType == 0)
        OCIDBErrorFmt(QString::fromUtf8(msg::VarBadType), {Name, 0});
    if (m_dataSize == 0 && m_dataType != otNumber && m_dataType != otString &&
        m_dataType != otChar && !OCIIsLongType(m_dataType))
        layerError(msg::VarBadColumnSize);
    if (m_arrayLen == 0)
        layerError(msg::VarNoArray);
    if (index >= 0)
        checkIndex(index);
    if (m_mode == BlockMode::None) {
        const std::size_t words = (GetBufferSize() + 7) / 8;
        m_ownBlock.reset(new std::uint64_t[words]());
        m_block = reinterpret_cast<char *>(m_ownBlock.get());
        layOut(m_block);
        m_mode = BlockMode::Own;
        if (index >= 0) {
            // A fresh block: every element starts prepared.
            AllocElements(-1, allocate);
            return;
        }
    } else if (m_mode == BlockMode::ExternalPending) {
        m_mode = BlockMode::ExternalReady;
    }

    const int first = index < 0 ? 0 : index;
    const int last = index < 0 ? m_arrayLen - 1 : index;
    ub1 *own = m_sections.ownFlags;
    for (int i = first; i <= last; ++i) {
        indicators()[i] = -1;
        if (ub2 *len = lengths())
            len[i] = ub2(m_dataSize & 0xFFFF);
        if (ub2 *rc = returnCodes())
            rc[i] = 0;
        if (own)
            own[i] = allocate ? 1 : 0;
        char *e = element(i);
        if (m_dynamic) {
            const PieceValue empty;
            std::memcpy(e, &empty, sizeof empty);
            continue;
        }
        if (!OCIIsHandleType(m_dataType))
            continue;
        void *resource = nullptr;
        std::memcpy(e, &resource, sizeof resource);
        if (!allocate)
            continue;
        TOCIStatement *st = requireStatement();
        TOCIEnvironment *env = st->Environment();
        if (m_dataType == otCursor || m_dataType == otNestedDataSet) {
            Check(
                OCIEntry(api().OCIHandleAlloc)(env->Handle, &resource, OCI_HTYPE_STMT, 0, nullptr));
            indicators()[i] = 0;
        } else {
            const ub4 type =
                (m_dataType == otCLOB || m_dataType == otBLOB) ? OCI_DTYPE_LOB : OCI_DTYPE_FILE;
            Check(OCIEntry(api().OCIDescriptorAlloc)(env->Handle, &resource, type, 0, nullptr));
        }
        std::memcpy(e, &resource, sizeof resource);
    }
}

void TOCIVariable::freeElement(int i)
{
    char *e = element(i);
    if (m_dynamic) {
        PieceValue pv;
        std::memcpy(&pv, e, sizeof pv);
        std::free(pv.data);
        pv = PieceValue();
        std::memcpy(e, &pv, sizeof pv);
        return;
    }
    if (!OCIIsHandleType(m_dataType))
        return;
    ub1 *own = m_sections.ownFlags;
    void *resource = nullptr;
    std::memcpy(&resource, e, sizeof resource);
    if (!own[i] || !resource)
        return;
    requireStatement();
    void *none = nullptr;
    std::memcpy(e, &none, sizeof none);
    own[i] = 0;
    if (m_dataType == otCursor || m_dataType == otNestedDataSet) {
        Check(OCIEntry(api().OCIHandleFree)(resource, OCI_HTYPE_STMT));
    } else {
        const ub4 type =
            (m_dataType == otCLOB || m_dataType == otBLOB) ? OCI_DTYPE_LOB : OCI_DTYPE_FILE;
        Check(OCIEntry(api().OCIDescriptorFree)(resource, type));
    }
}

void TOCIVariable::FreeElements(int index)
{
    // Only piece values and handles hold anything to free; a row store moves
    // its variables between blocks for every value it touches.
    const bool holds = m_dynamic || OCIIsHandleType(m_dataType);
    if (holds && m_block && m_mode != BlockMode::ExternalPending) {
        const int first = index < 0 ? 0 : index;
        const int last = index < 0 ? m_arrayLen - 1 : index;
        for (int i = first; i <= last && i < m_arrayLen; ++i)
            freeElement(i);
    }
    // Only when all elements go: a variable that renews one element is still
    // the target of the pieces of its other rows.
    if (m_statement && index < 0)
        m_statement->removePiecewise(this);
}

void TOCIVariable::ResetElement(int index)
{
    checkIndex(index);
    FreeElements(index);
    AllocElements(index, true);
}

void TOCIVariable::releaseBlock() noexcept
{
    try {
        if (m_block && m_mode != BlockMode::ExternalPending)
            FreeElements(-1);
    } catch (...) {
        OCIHandleException();
    }
    m_ownBlock.reset();
    m_block = nullptr;
    m_sections = Sections();
    m_mode = BlockMode::None;
    m_lastBoundData = nullptr;
}

void TOCIVariable::Bind()
{
    checkWritable();
    TOCIStatement *st = requireStatement();
    ensureBlock(0);
    sb4 size = sb4(elementSize());
    ub2 type = m_ociType;
    if (m_dynamic)
        size = sb4(m_dataSize);
    if (OCIIsLongType(m_dataType)) {
        if (m_dataSize == 0) {
            size = INT_MAX;
        } else {
            type = m_dataType == otLong ? SQLT_CHR : SQLT_BIN;
            size = sb4(m_dataSize);
        }
    }
    char *data = dataArea();

    if (m_varType == odDefine) {
        OCIDefine *define = static_cast<OCIDefine *>(Handle);
        if (m_dynamic) {
            Check(OCIEntry(api().OCIDefineByPos)(st->stmtHandle(), &define, errorHandle(),
                                                 ub4(Position), nullptr, size, type, nullptr,
                                                 nullptr, nullptr, OCI_DYNAMIC_FETCH));
            st->addPiecewise(this);
        } else {
            Check(OCIEntry(api().OCIDefineByPos)(st->stmtHandle(), &define, errorHandle(),
                                                 ub4(Position), data, size, type, indicators(),
                                                 lengths(), returnCodes(), OCI_DEFAULT));
        }
        Handle = define;
        HandleType = OCI_HTYPE_DEFINE;
    } else {
        if (m_varType > odRet)
            layerError(msg::VarBadDirection);
        if (!Handle || data != m_lastBoundData) {
            ub4 maxArray = 0;
            ub4 *curLen = nullptr;
            if (IsPLSQLTable) {
                const ub2 st_type = st->StmtType();
                if (st_type == OCI_STMT_BEGIN || st_type == OCI_STMT_DECLARE) {
                    maxArray = ub4(m_arrayLen);
                    curLen = &CurLen;
                }
            }
            OCIBind *bind = static_cast<OCIBind *>(Handle);
            void *value = m_dynamic ? nullptr : data;
            void *ind = m_dynamic ? nullptr : indicators();
            ub2 *len = m_dynamic ? nullptr : lengths();
            ub2 *rc = m_dynamic ? nullptr : returnCodes();
            const ub4 mode = m_dynamic ? OCI_DATA_AT_EXEC : OCI_DEFAULT;
            if (Position > 0) {
                Check(OCIEntry(api().OCIBindByPos)(st->stmtHandle(), &bind, errorHandle(),
                                                   ub4(Position), value, size, type, ind, len, rc,
                                                   maxArray, curLen, mode));
            } else {
                QString name = Name;
                if (IsCaseSensitive && api().clientVersion >= OCIVersion816)
                    name = QStringLiteral(":\"") + Name.mid(1) + QLatin1Char('"');
                const QByteArray n = name.toUtf8();
                Check(OCIEntry(api().OCIBindByName)(
                    st->stmtHandle(), &bind, errorHandle(),
                    reinterpret_cast<const OraText *>(n.constData()), sb4(n.size()), value, size,
                    type, ind, len, rc, maxArray, curLen, mode));
            }
            if (m_dynamic)
                st->addPiecewise(this);
            Handle = bind;
            HandleType = OCI_HTYPE_BIND;
            m_lastBoundData = data;
        }
    }
    st->addBound(this);
}

void TOCIVariable::BindTo(TOCIStatement *statement)
{
    if (statement != m_statement) {
        if (m_statement)
            Unbind();
        m_statement = statement;
        m_error = nullptr;
        setOwner(statement);
    }
    Bind();
}

void TOCIVariable::Unbind()
{
    if (!m_statement)
        return;
    try {
        FreeElements(-1);
    } catch (...) {
        OCIHandleException();
    }
    m_statement->removePiecewise(this);
    m_statement->removeBound(this);
    m_statement = nullptr;
    Owner = nullptr;
    Handle = nullptr;
    m_error = nullptr;
    m_lastBoundData = nullptr;
}

void TOCIVariable::SetIsNull(int index, bool isNull)
{
    ensureBlock(index);
    checkWritable();
    indicators()[index] = isNull ? -1 : 0;
}

bool TOCIVariable::IsNullAt(int index)
{
    int length = 0;
    return !GetData(index, nullptr, length);
}

void TOCIVariable::recomputeLobIndicator(int index)
{
    void *locator = nullptr;
    std::memcpy(&locator, element(index), sizeof locator);
    if (!locator) {
        indicators()[index] = -1;
        return;
    }
    if (!m_statement)
        return;
    boolean init = 0;
    Check(OCIEntry(api().OCILobLocatorIsInit)(m_statement->Environment()->envHandle(),
                                              errorHandle(), static_cast<OCILobLocator *>(locator),
                                              &init));
    indicators()[index] = init ? 0 : -1;
}

bool TOCIVariable::trimsTrailing() const
{
    return m_dataType == otNumber ||
           (StrsTrim && (m_dataType == otString || m_dataType == otChar || m_dataType == otLong));
}

void TOCIVariable::CompletePieces(int index)
{
    if (!m_dynamic)
        return;
    ensureBlock(index);
    if (indicators()[index] == -1)
        return;
    char *e = element(index);
    PieceValue pv;
    std::memcpy(&pv, e, sizeof pv);
    const int length = int(pv.length);
    const int trimmed = trimsTrailing() ? trimmedLength(pv.data, length) : length;
    if (trimmed == 0 && StrsEmpty2Null) {
        freeElement(index);
        indicators()[index] = -1;
        return;
    }
    if (m_dataType != otChar) {
        pv.length = ub4(trimmed);
        std::memcpy(e, &pv, sizeof pv);
    }
}

void TOCIVariable::DropYearSignBlanks(int rows)
{
    if (YearSignAt < 0 || m_dynamic || m_dataType != otString)
        return;
    const std::size_t at = std::size_t(YearSignAt);
    for (int i = 0; i < rows; ++i) {
        if (indicators()[i] == -1)
            continue;
        char *e = element(i);
        const std::size_t length = lengths()[i];
        // The blank stands before the year's four digits; anything else there
        // is not a year this mask wrote, and stays as it came.
        if (length < at + 5 || e[at] != ' ')
            continue;
        if (!std::all_of(e + at + 1, e + at + 5, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::memmove(e + at, e + at + 1, length - at - 1);
        lengths()[i] = ub2(length - 1);
    }
}

void TOCIVariable::PointNumberTexts(int rows)
{
    if (m_dataType != otNumber || m_dynamic)
        return;
    for (int i = 0; i < rows; ++i) {
        if (indicators()[i] == -1)
            continue;
        PointNumberText(element(i), lengths()[i]);
    }
}

bool TOCIVariable::GetDataAddress(int index, const void *&pointer, int &length)
{
    ensureBlock(index);
    pointer = nullptr;
    length = 0;
    // Handle types are the last ones but the ROWID.
    static_assert(otNestedDataSet == otCursor + 1 && otCLOB == otCursor + 2 &&
                  otBLOB == otCursor + 3 && otCFile == otCursor + 4 && otBFile == otCursor + 5);
    const bool handle = m_dataType >= otCursor && m_dataType <= otBFile;
    if (m_sections.indicators[index] == -1 && !handle)
        return false;
    char *e = element(index);
    switch (m_dataType) {
    case otSmallInt:
    case otInteger:
        length = 4;
        break;
    case otFloat:
    case otBCD:
        length = 8;
        break;
    case otDateTime:
        length = 7;
        break;
    case otROWID:
        length = lengths()[index];
        break;
    case otNumber:
    case otString:
    case otChar:
    case otRaw:
    case otLong:
    case otLongRaw:
        if (m_dynamic) {
            PieceValue pv;
            std::memcpy(&pv, e, sizeof pv);
            pointer = pv.data;
            length = int(pv.length);
            return true;
        }
        length = m_dataType == otChar ? m_dataSize : lengths()[index];
        break;
    case otCursor:
    case otNestedDataSet:
    case otCLOB:
    case otBLOB:
    case otCFile:
    case otBFile:
        if (OCIIsLobType(m_dataType))
            recomputeLobIndicator(index);
        pointer = e;
        length = int(sizeof(void *));
        return indicators()[index] != -1;
    default:
        layerError(msg::VarUnsupportedType);
    }
    pointer = e;
    return true;
}

bool TOCIVariable::GetData(int index, void *buffer, int &length)
{
    const void *p = nullptr;
    int len = 0;
    const bool has = GetDataAddress(index, p, len);
    length = len;
    if (!has && !OCIIsHandleType(m_dataType))
        return false;
    if (OCIIsTextLikeType(m_dataType)) {
        const char *bytes = static_cast<const char *>(p);
        const int trimmed = trimsTrailing() ? trimmedLength(bytes, len) : len;
        if (m_dataType != otChar)
            len = trimmed;
        if (trimmed == 0 && StrsEmpty2Null)
            return false;
        length = m_dataType == otChar ? std::max(len, m_dataSize) : len;
        if (buffer) {
            if (len > 0)
                std::memcpy(buffer, bytes, std::size_t(len));
            if (m_dataType == otChar && len < m_dataSize)
                std::memset(static_cast<char *>(buffer) + len, ' ', std::size_t(m_dataSize - len));
        }
        return true;
    }
    if (buffer && len > 0)
        std::memcpy(buffer, p, std::size_t(len));
    return has;
}

QVariant TOCIVariable::GetValue(int index, TOCIValueForm form)
{
    if (form == vfRecord) {
        QVariant v = GetValue(index, vfValue);
        if (OCIIsNull(v))
            return v;
        switch (m_dataType) {
        case otSmallInt:
        case otInteger:
            return QVariant::fromValue(qint64(v.toInt()));
        case otBCD:
            // The record keeps currency as a double of four decimals.
            return QVariant::fromValue(v.value<TCurrency>().toDouble());
        default:
            return v;
        }
    }
    int length = 0;
    if (OCIIsTextLikeType(m_dataType)) {
        const void *p = nullptr;
        int raw = 0;
        if (!GetDataAddress(index, p, raw))
            return OCINullVariant();
        QByteArray bytes(std::max(raw, m_dataSize) + 1, Qt::Uninitialized);
        if (!GetData(index, bytes.data(), length))
            return OCINullVariant();
        bytes.truncate(length);
        if (m_dataType == otRaw || m_dataType == otLongRaw)
            return bytes;
        return QString::fromUtf8(bytes);
    }
    if (OCIIsHandleType(m_dataType)) {
        void *h = nullptr;
        if (!GetData(index, &h, length))
            return OCINullVariant();
        return QVariant::fromValue(h);
    }
    unsigned char buffer[8] = {};
    if (!GetData(index, buffer, length))
        return OCINullVariant();
    switch (m_dataType) {
    case otSmallInt: {
        qint32 v;
        std::memcpy(&v, buffer, 4);
        return QVariant::fromValue(short(v));
    }
    case otInteger: {
        qint32 v;
        std::memcpy(&v, buffer, 4);
        return QVariant::fromValue(int(v));
    }
    case otFloat: {
        double d;
        std::memcpy(&d, buffer, 8);
        return d;
    }
    case otBCD: {
        double d;
        std::memcpy(&d, buffer, 8);
        return QVariant::fromValue(TCurrency::fromDouble(d));
    }
    case otDateTime: {
        // A stored date that makes no calendar date reads as null rather than
        // failing in the middle of a fetch.
        const QDateTime dt = OraDateToDateTime(buffer);
        return dt.isValid() ? QVariant(dt) : OCINullVariant();
    }
    default:
        layerError(msg::VarUnsupportedType);
    }
}

void TOCIVariable::SetData(int index, const void *value, int length)
{
    checkWritable();
    ensureBlock(index);
    char *e = element(index);
    if (m_dynamic)
        freeElement(index);
    if (!value) {
        indicators()[index] = -1;
        return;
    }
    indicators()[index] = 0;
    switch (m_dataType) {
    case otCursor:
    case otNestedDataSet:
    case otCLOB:
    case otBLOB:
    case otCFile:
    case otBFile: {
        void *h = nullptr;
        std::memcpy(&h, value, sizeof h);
        if (h) {
            std::memcpy(e, &h, sizeof h);
            lengths()[index] = ub2(sizeof h);
        }
        if (OCIIsLobType(m_dataType))
            recomputeLobIndicator(index);
        return;
    }
    case otSmallInt:
    case otInteger:
        std::memcpy(e, value, 4);
        if (ub2 *len = lengths())
            len[index] = 4;
        return;
    case otFloat:
    case otBCD:
        std::memcpy(e, value, 8);
        if (ub2 *len = lengths())
            len[index] = 8;
        return;
    case otDateTime:
        std::memcpy(e, value, 7);
        if (ub2 *len = lengths())
            len[index] = 7;
        // Bytes that make no calendar date (the zero date of a null
        // date-time above all) are no value: the server would refuse them,
        // and a null keeps IsNull and the value in agreement.
        if (!OraDateToDateTime(static_cast<const ub1 *>(value)).isValid())
            indicators()[index] = -1;
        return;
    default:
        if (!OCIIsTextLikeType(m_dataType))
            layerError(msg::VarUnsupportedType);
    }

    const char *bytes = static_cast<const char *>(value);
    if (length < 0)
        length = int(std::strlen(bytes));
    const int trimmed = trimsTrailing() ? trimmedLength(bytes, length) : length;
    if (m_dataType != otChar)
        length = trimmed;
    if (StrsEmpty2Null && trimmed == 0) {
        indicators()[index] = -1;
        return;
    }
    const bool sized = !OCIIsLongType(m_dataType) || m_dataSize != 0;
    if (sized && !m_dynamic && length > m_dataSize)
        layerError(msg::VarValueTooLong);
    if (m_dynamic) {
        PieceValue pv;
        pv.length = ub4(length);
        pv.data = static_cast<char *>(std::malloc(std::size_t(std::max(length, 1))));
        if (!pv.data)
            throw std::bad_alloc();
        if (length > 0)
            std::memcpy(pv.data, bytes, std::size_t(length));
        std::memcpy(e, &pv, sizeof pv);
        lengths()[index] = ub2(sizeof pv);
        return;
    }
    if (length > 0)
        std::memcpy(e, bytes, std::size_t(length));
    if (m_dataType == otChar) {
        if (length < m_dataSize)
            std::memset(e + length, ' ', std::size_t(m_dataSize - length));
        lengths()[index] = ub2(m_dataSize);
    } else {
        lengths()[index] = ub2(length);
    }
}

void TOCIVariable::SetDataOwned(int index, char *value, int length)
{
    checkWritable();
    if (!m_dynamic) {
        // Only a piecewise element can take a value over; copy it otherwise.
        SetData(index, value, length);
        std::free(value);
        return;
    }
    ensureBlock(index);
    freeElement(index);
    if (!value) {
        indicators()[index] = -1;
        return;
    }
    PieceValue pv;
    pv.length = ub4(length);
    pv.data = value;
    std::memcpy(element(index), &pv, sizeof pv);
    indicators()[index] = 0;
    lengths()[index] = ub2(sizeof pv);
}

void TOCIVariable::SetValue(int index, const QVariant &value)
{
    if (OCIIsEmpty(value) || OCIIsNull(value)) {
        SetData(index, nullptr, 0);
        return;
    }
    if (OCIIsHandleType(m_dataType)) {
        void *h = value.value<void *>();
        SetData(index, &h, int(sizeof h));
        return;
    }
    const QVariant v = OCIVarAsType(value, m_dataType);
    switch (m_dataType) {
    case otSmallInt:
    case otInteger: {
        const qint32 n = v.toInt();
        SetData(index, &n, 4);
        return;
    }
    case otFloat: {
        const double d = v.toDouble();
        SetData(index, &d, 8);
        return;
    }
    case otBCD: {
        const double d = v.value<TCurrency>().toDouble();
        SetData(index, &d, 8);
        return;
    }
    case otDateTime: {
        const OraDate b = DateTimeToOraDate(v.toDateTime());
        SetData(index, b.data(), 7);
        return;
    }
    case otRaw:
    case otLongRaw: {
        const QByteArray bytes = v.toByteArray();
        SetData(index, bytes.constData(), int(bytes.size()));
        return;
    }
    case otNumber:
    case otString:
    case otChar:
    case otLong:
    case otROWID: {
        const QByteArray bytes = v.toString().toUtf8();
        SetData(index, bytes.constData(), int(bytes.size()));
        return;
    }
    default:
        layerError(msg::VarUnsupportedType);
    }
}

bool TOCIVariable::IsTruncated(int index)
{
    ensureBlock(index);
    return !m_dynamic && returnCodes() && returnCodes()[index] == 1406;
}

void TOCIVariable::AppendPiece(int index, const void *data, int length)
{
    checkWritable();
    if (!m_dynamic)
        layerError(msg::VarUnsupportedType);
    ensureBlock(index);
    char *e = element(index);
    PieceValue pv;
    std::memcpy(&pv, e, sizeof pv);
    const std::size_t total = std::size_t(pv.length) + std::size_t(std::max(length, 0));
    char *grown = static_cast<char *>(std::realloc(pv.data, std::max<std::size_t>(total, 1)));
    if (!grown)
        throw std::bad_alloc();
    if (length > 0)
        std::memcpy(grown + pv.length, data, std::size_t(length));
    pv.data = grown;
    pv.length = ub4(total);
    std::memcpy(e, &pv, sizeof pv);
    indicators()[index] = 0;
    lengths()[index] = ub2(sizeof pv);
}

void TOCIVariable::SetDataExternal(int index, void *handle)
{
    checkWritable();
    ensureBlock(index);
    freeElement(index);
    SetData(index, &handle, int(sizeof handle));
    m_sections.ownFlags[index] = 0;
}

void *TOCIVariable::GetHandleAt(int index)
{
    if (!OCIIsHandleType(m_dataType))
        layerError(msg::VarUnsupportedType);
    ensureBlock(index);
    void *h = nullptr;
    std::memcpy(&h, element(index), sizeof h);
    return h;
}

// ---------------------------------------------------------------------------
// TOCISelectItem

TOCISelectItem::TOCISelectItem(TOCIStatement *statement, int position)
    : Position(position), m_statement(statement)
{
    setOwner(statement);
}

void TOCISelectItem::Describe()
{
    void *param = nullptr;
    Check(OCIEntry(api().OCIParamGet)(m_statement->Handle, OCI_HTYPE_STMT, errorHandle(), &param,
                                      ub4(Position)));
    Handle = param;
    HandleType = OCI_DTYPE_PARAM;
    OwnHandle = true;
}

TOCIColumnInfo TOCISelectItem::Info()
{
    TOCIColumnInfo c;
    GetAttrRaw(OCI_ATTR_DATA_TYPE, &c.dataType);
    GetAttrRaw(OCI_ATTR_DATA_SIZE, &c.dataSize);
    GetAttrRaw(OCI_ATTR_DISP_SIZE, &c.dispSize);
    GetAttrRaw(OCI_ATTR_PRECISION, &c.precision);
    GetAttrRaw(OCI_ATTR_SCALE, &c.scale);
    GetAttrRaw(OCI_ATTR_IS_NULL, &c.isNull);
    // Servers that do not know the attribute refuse it: that is no error here,
    // and it must not reach the connection's error hook.
    ub1 used = 0;
    if (api().OCIAttrGet && api().OCIAttrGet(Handle, HandleType, &used, nullptr, OCI_ATTR_CHAR_USED,
                                             errorHandle()) == OCI_SUCCESS)
        c.charUsed = used;
    ub2 chars = 0;
    if (api().OCIAttrGet && api().OCIAttrGet(Handle, HandleType, &chars, nullptr, OCI_ATTR_CHAR_SIZE,
                                             errorHandle()) == OCI_SUCCESS)
        c.charSize = chars;
    ub1 form = 0;
    if (api().OCIAttrGet && api().OCIAttrGet(Handle, HandleType, &form, nullptr,
                                             OCI_ATTR_CHARSET_FORM, errorHandle()) == OCI_SUCCESS)
        c.charsetForm = form;
    return c;
}

QString TOCISelectItem::Name()
{
    return GetAttrStr(OCI_ATTR_NAME);
}

TOCIVarDataType TOCISelectItem::GetDataType()
{
    return OCIMapDataType(Info(), Switches);
}

int TOCISelectItem::GetDataSize()
{
    const TOCIColumnInfo c = Info();
    return OCIMapDataSize(OCIMapDataType(c, Switches), c);
}

bool TOCISelectItem::GetIsNull()
{
    return OCIMapIsNull(Info(), Switches);
}

} // namespace vn::access
