/*
 * Wraps an OCI LOB locator lent by a service and runs each LOB call through the service's Poll,
 * handing the status to Check. Open, Close and GetIsOpen depend on the client version: from 8.1
 * any LOB is handled, while below it only file locators are, and other LOBs skip the call.
 * GetLength and Read loop over OCI_NEED_DATA pieces, abandon the call when a piece stalls, and add
 * up the bytes each piece delivers.
 */
#include "access/odoraStatement.h"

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

// Size of the scratch buffer GetLength reads through. It changes only the number of pieces, not
// the total: 200000 bytes take four pieces (3 × 65536 + 3392).
constexpr ub4 kLobChunk = 65536;

} // namespace

// ---------------------------------------------------------------------------
// TOCILobLocator

TOCILobLocator::TOCILobLocator(TOCIService *service, OCILobLocator *locator, ub4 descriptorType)
    : m_service(service)
{
    setOwner(service);
    // The locator is borrowed. OwnHandle false marks the descriptor as not owned by this object.
    Handle = locator;
    HandleType = descriptorType;
    OwnHandle = false;
}

void TOCILobLocator::Open(bool readOnly)
{
    // From 8.1 the mode follows readOnly. Older clients can open only a file, always read-only,
    // and any other LOB returns without a call.
    ub1 mode;
    if (api().clientVersion >= OCIVersion81)
        mode = readOnly ? OCI_LOB_READONLY : OCI_LOB_READWRITE;
    else if (IsFile())
        mode = OCI_FILE_READONLY; // below 8.1 the slot holds the file-only call
    else
        return;
    auto open = OCIEntry(api().OCILobOpen);
    Check(m_service->Poll(
        [&] { return open(m_service->svcHandle(), errorHandle(), locator(), mode); }));
}

void TOCILobLocator::Close()
{
    // Same version rule as Open. On an older client an internal LOB is left untouched, just as
    // Open did nothing for it.
    if (api().clientVersion >= OCIVersion81 || IsFile()) {
        auto close = OCIEntry(api().OCILobClose);
        Check(m_service->Poll(
            [&] { return close(m_service->svcHandle(), errorHandle(), locator()); }));
    }
}

bool TOCILobLocator::GetIsOpen()
{
    // On an older client an internal LOB reports open, matching Open, which made no call for it.
    if (api().clientVersion < OCIVersion81 && !IsFile())
        return true;
    boolean flag = 0;
    auto isOpen = OCIEntry(api().OCILobIsOpen);
    Check(m_service->Poll(
        [&] { return isOpen(m_service->svcHandle(), errorHandle(), locator(), &flag); }));
    return flag != 0;
}

bool TOCILobLocator::GetIsInit()
{
    boolean flag = 0;
    // This call is not polled because it takes the environment handle rather than the service
    // context.
    Check(OCIEntry(api().OCILobLocatorIsInit)(m_service->Environment()->envHandle(), errorHandle(),
                                              locator(), &flag));
    return flag != 0;
}

qint64 TOCILobLocator::GetLength()
{
    ub4 length = 0;
    auto getLength = OCIEntry(api().OCILobGetLength);
    Check(m_service->Poll(
        [&] { return getLength(m_service->svcHandle(), errorHandle(), locator(), &length); }));
    // An empty LOB returns 0 at once and skips the read loop.
    if (length == 0)
        return 0;
    // The reported length counts characters for a CLOB; what the layer needs
    // is the bytes a read delivers, so read it through in fixed chunks.
    std::vector<char> chunk(kLobChunk);
    qint64 total = 0;
    auto read = OCIEntry(api().OCILobRead);
    ub4 amount = length;
    for (;;) {
        ub4 got = 0;
        const sword status = m_service->Poll([&] {
            got = amount;
            // Offset 1 is the first position of the LOB. Each piece overwrites the same chunk, and
            // only its byte count is kept.
            return read(m_service->svcHandle(), errorHandle(), locator(), &got, 1, chunk.data(),
                        kLobChunk, nullptr, nullptr, 0, SQLCS_IMPLICIT);
        });
        total += got;
        // More pieces follow. A piece of zero bytes would loop for ever, so the call is abandoned
        // and an error thrown.
        if (status == OCI_NEED_DATA) {
            if (got == 0) {
                m_service->Abandon();
                throw EOCISystemError(OCI_NEED_DATA);
            }
            continue;
        }
        if (status != OCI_SUCCESS)
            Check(status);
        return total;
    }
}

void TOCILobLocator::Read(void *buffer, ub4 bufferSize, ub4 &amount, ub4 offset)
{
    auto read = OCIEntry(api().OCILobRead);
    // Set inside the lambda so that every call Poll makes starts from the amount the caller asked
    // for.
    const ub4 requested = amount;
    ub4 delivered = 0;
    char *out = static_cast<char *>(buffer);
    for (;;) {
        ub4 got = 0;
        const sword status = m_service->Poll([&] {
            got = requested;
            // Each piece lands after the bytes already delivered, into the space still free in the
            // buffer.
            return read(m_service->svcHandle(), errorHandle(), locator(), &got, offset,
                        out + delivered, bufferSize - delivered, nullptr, nullptr, 0,
                        SQLCS_IMPLICIT);
        });
        delivered += got;
        if (status == OCI_NEED_DATA) {
            // A server that neither delivers nor ends would loop for ever.
            if (got == 0) {
                m_service->Abandon();
                throw EOCISystemError(OCI_NEED_DATA);
            }
            // The buffer is full before the amount asked: the caller gets
            // what fits, and the rest of the stream is dropped so that the
            // next read on this locator starts afresh where it says.
            if (delivered >= bufferSize) {
                m_service->Abandon();
                break;
            }
            continue;
        }
        if (status != OCI_SUCCESS)
            Check(status);
        break;
    }
    // On return, amount holds the bytes actually delivered. It can be fewer than asked when the
    // buffer filled first.
    amount = delivered;
}

void TOCILobLocator::Write(const void *buffer, ub4 size, ub4 &amount, ub4 offset)
{
    auto write = OCIEntry(api().OCILobWrite);
    const ub4 asked = amount;
    // A single-piece write. The lambda resets amount to the asked value, and afterwards amount
    // holds what OCI reports written.
    Check(m_service->Poll([&] {
        amount = asked;
        return write(m_service->svcHandle(), errorHandle(), locator(), &amount, offset,
                     const_cast<void *>(buffer), size, OCI_ONE_PIECE, nullptr, nullptr, 0,
                     SQLCS_IMPLICIT);
    }));
}

void TOCILobLocator::Trim(ub4 length)
{
    auto trim = OCIEntry(api().OCILobTrim);
    Check(m_service->Poll(
        [&] { return trim(m_service->svcHandle(), errorHandle(), locator(), length); }));
}

void TOCILobLocator::Assign(const TOCILobLocator &source)
{
    // OCILobAssign writes through a pointer to the destination locator, so Handle takes whatever
    // locator comes back.
    OCILobLocator *dst = locator();
    Check(OCIEntry(api().OCILobAssign)(m_service->Environment()->envHandle(), errorHandle(),
                                       source.locator(), &dst));
    Handle = dst;
}

} // namespace vn::access
