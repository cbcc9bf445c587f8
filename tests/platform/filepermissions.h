#pragma once

// Lets a test that runs as the superuser see file permissions as any other
// user does.

#ifndef _WIN32
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vn::test
{

// While it lives, the calling thread does without the powers that let the
// superuser pass over file permissions, so that a read-only file is read-only
// for root as well. For any other user it changes nothing. Dropping
// capabilities from the effective set needs no privilege, and the permitted
// set keeps them for the way back.
class FilePermissionsBind
{
public:
    FilePermissionsBind()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct bound[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            bound[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        m_bound = syscall(SYS_capset, &m_header, bound) == 0;
    }
    ~FilePermissionsBind()
    {
        if (m_bound)
            syscall(SYS_capset, &m_header, m_saved);
    }
    FilePermissionsBind(const FilePermissionsBind &) = delete;
    FilePermissionsBind &operator=(const FilePermissionsBind &) = delete;

    bool bound() const { return m_bound; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_bound = false;
};

} // namespace vn::test
#endif
