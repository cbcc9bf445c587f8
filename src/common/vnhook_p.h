#pragma once

// Private to the common helpers: a process-wide stand-in that tests put in
// place of the normal behaviour (message box answers, settings readers).

#include <mutex>
#include <utility>

namespace vn::internal {

// Read as a copy and replaced as a whole under one lock, so that a thread
// never sees half of a replacement and a caller never runs under the lock.
template <class T> class LockedHook
{
public:
    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // One member, copied under the lock.
    template <class M> M get(M T::*member) const
    {
        std::lock_guard lock(m_mutex);
        return m_value.*member;
    }

    // Puts `value` in place; returns the one it replaces.
    T exchange(T value)
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_value, std::move(value));
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

} // namespace vn::internal
