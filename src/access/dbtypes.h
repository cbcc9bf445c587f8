/*
 * Declares the classes the access layer refers to across headers and the enumerations they share:
 * dataset states, field types and kinds, data events, and flag sets whose values are single bits
 * combined in an unsigned alias. IsEditState groups the two states in which the current record is
 * being changed.
 */
#pragma once

#include <QByteArray>

namespace vn::db {

class TDataSet;
class TField;
class TFields;
class TFieldDef;
class TFieldDefs;
class TDataSource;
class TDataLink;

// Dataset states, in this order: checks such as "from dsEdit to dsNewValue"
// compare the values.
enum TDataSetState {
    // dsInactive is 0; a source that is disabled or has no dataset reports it.
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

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
    ftGuid
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

enum TDataEvent {
    // Events carry a qintptr: a TField pointer for deFieldChange and deRecordChange, and an offset
    // added to a link's window start for deDataSetChange, deDataSetScroll and deLayoutChange.
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll
};

enum TResyncModeFlag { rmExact = 1, rmCenter = 2 };
using TResyncMode = unsigned;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TProviderFlag { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
using TProviderFlags = unsigned;

enum TAutoRefreshFlag { arNone, arAutoInc, arDefault };

// Which columns the WHERE clause of a generated update compares.
enum TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };

// Each attribute is its own bit, so one TFieldAttributes value can hold several: faReadonly |
// faRequired is 6.
enum TFieldAttribute { faHiddenCol = 1, faReadonly = 2, faRequired = 4, faLink = 8, faUnNamed = 16,
                       faFixed = 32 };
using TFieldAttributes = unsigned;

enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// An opaque bookmark; empty means none.
using TBookmark = QByteArray;

inline bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }

} // namespace vn::db
