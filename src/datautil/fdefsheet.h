#pragma once

// The definition sheets of the table and view editors: what an editor shows
// gathered for the sheet writer, and the report entries' run (the target
// asked for, the workbook written, the user told). Installed into the
// editors by RegisterDefinitionSheets.

#include "datautil/vndefsheet.h"

#include <QString>

namespace vn
{

class TfrmTable;
class TfrmView;
class TvnObjectEditor;

// The values of a loaded editor, the user's unsaved edits included. The
// dependency trees are loaded only when the document asks for them.
TvnDocSource TableDocSource(TfrmTable &table, const TvnDefDocument &doc);
TvnDocSource ViewDocSource(TfrmView &view, const TvnDefDocument &doc);

// A report entry's click: asks for the workbook (the setting "ExcelDir" +
// the object's name + the workbook extension proposed, made unique), writes
// it, tells the user and keeps the folder as "ExcelDir". An unparsable or
// unusable document is shown and ends with the silent abort.
void WriteDocReport(TvnObjectEditor &editor, const QString &definition,
                    const std::function<TvnDocSource(const TvnDefDocument &)> &source);

// Installs the definition sheets into the table and view editors (their
// report entries and the connection window's report output).
void RegisterDefinitionSheets();

} // namespace vn
