// Every other entry point the access layer binds, present by name only: the
// loader tests look names up and never call these.
// NOLINTBEGIN

extern "C" {

// Each entry here has C linkage, so its exported symbol is the bare name with no parameter types
// in it, and the empty parameter list of the definition carries no signature of its own.
int name()
{
    // Every stub returns -1 without reading arguments or any state, so one called by mistake
    // reports a nonzero status instead of success.
    return -1;
}
int OCIAttrSet()
{
    return -1;
}
int OCIAttrGet()
{
    return -1;
}
int OCIDescriptorAlloc()
{
    return -1;
}
int OCIDescriptorFree()
{
    return -1;
}
int OCIServerAttach()
{
    return -1;
}
int OCIServerDetach()
{
    return -1;
}
int OCIServerVersion()
{
    return -1;
}
int OCIBreak()
{
    return -1;
}
int OCIReset()
{
    return -1;
}
// Session, transaction, statement and LOB entries alike share this body, so no sequence of calls
// through these stubs can change anything.
int OCISessionBegin()
{
    return -1;
}
int OCISessionEnd()
{
    return -1;
}
int OCIPasswordChange()
{
    return -1;
}
int OCITransStart()
{
    return -1;
}
int OCITransCommit()
{
    return -1;
}
int OCITransRollback()
{
    return -1;
}
int OCITransDetach()
{
    return -1;
}
int OCITransPrepare()
{
    return -1;
}
int OCITransForget()
{
    return -1;
}
int OCIStmtPrepare()
{
    return -1;
}
int OCIStmtExecute()
{
    return -1;
}
int OCIStmtFetch()
{
    return -1;
}
int OCIStmtGetPieceInfo()
{
    return -1;
}
int OCIStmtSetPieceInfo()
{
    return -1;
}
int OCIParamGet()
{
    return -1;
}
int OCIResultSetToStmt()
{
    return -1;
}
int OCIDefineByPos()
{
    return -1;
}
int OCIDefineArrayOfStruct()
{
    return -1;
}
int OCIBindByPos()
{
    return -1;
}
int OCIBindByName()
{
    return -1;
}
int OCIBindDynamic()
{
    return -1;
}
int OCILobAppend()
{
    return -1;
}
int OCILobAssign()
{
    return -1;
}
int OCILobCopy()
{
    return -1;
}
int OCILobEnableBuffering()
{
    return -1;
}
int OCILobDisableBuffering()
{
    return -1;
}
#ifndef VN_FAKE_LACKS_LOBERASE
// Defining VN_FAKE_LACKS_LOBERASE at build time leaves this one name out, giving a library that
// lacks exactly OCILobErase while keeping every other entry.
int OCILobErase()
{
    return -1;
}
#endif
int OCILobFileExists()
{
    return -1;
}
int OCILobFileGetName()
{
    return -1;
}
int OCILobFileSetName()
{
    return -1;
}
int OCILobFlushBuffer()
{
    return -1;
}
int OCILobGetLength()
{
    return -1;
}
int OCILobLoadFromFile()
{
    return -1;
}
int OCILobLocatorIsInit()
{
    return -1;
}
int OCILobRead()
{
    return -1;
}
int OCILobTrim()
{
    return -1;
}
int OCILobWrite()
{
    return -1;
}
int OCILobClose()
{
    return -1;
}
int OCILobIsOpen()
{
    return -1;
}
int OCILobOpen()
{
    return -1;
}
int OCIDescribeAny()
{
    return -1;
}
int OCIDirPathAbort()
{
    return -1;
}
int OCIDirPathDataSave()
{
    return -1;
}
int OCIDirPathFinish()
{
    return -1;
}
int OCIDirPathFlushRow()
{
    return -1;
}
int OCIDirPathPrepare()
{
    return -1;
}
int OCIDirPathLoadStream()
{
    return -1;
}
int OCIDirPathColArrayEntryGet()
{
    return -1;
}
int OCIDirPathColArrayEntrySet()
{
    return -1;
}
int OCIDirPathColArrayRowGet()
{
    return -1;
}
int OCIDirPathColArrayReset()
{
    return -1;
}
int OCIDirPathColArrayToStream()
{
    return -1;
}
int OCIDirPathStreamReset()
{
    return -1;
}
int OCIDirPathStreamToStream()
{
    return -1;
}
// The file-LOB open, close and is-open entries sit apart from the other OCILobFile names; order in
// the file has no effect, since each is a separate symbol.
int OCILobFileOpen()
{
    return -1;
}
int OCILobFileClose()
{
    return -1;
}
int OCILobFileIsOpen()
{
    return -1;
}

} // extern "C"
// NOLINTEND
