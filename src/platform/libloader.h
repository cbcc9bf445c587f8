#pragma once

#include <QString>

namespace vn::platform {

// A shared library loaded at run time and bound by name: dlopen on Linux,
// LoadLibrary on Windows. Failures leave the system's own text in
// errorString(), which callers show inside their own messages.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;
    DynamicLibrary(DynamicLibrary &&other) noexcept;
    DynamicLibrary &operator=(DynamicLibrary &&other) noexcept;

    // Loads a library by path, or by bare name through the system's search.
    // All its symbols are bound at once and kept private to this handle.
    // A library already loaded by this object is unloaded first. False on
    // failure, with the system's text in errorString().
    bool load(const QString &fileName);
    // False when nothing was loaded or the system refused to unload.
    bool unload();
    bool isLoaded() const { return m_handle != nullptr; }

    // The address of an exported symbol; null when it is missing (with the
    // system's text in errorString()) or nothing is loaded.
    void *symbol(const char *name);
    // The symbol as a function pointer: library.function<decltype(&OCIEnvCreate)>("OCIEnvCreate").
    template <class F> F function(const char *name) { return reinterpret_cast<F>(symbol(name)); }

    // The name given to load().
    QString fileName() const { return m_fileName; }
    // The file the system actually loaded (the search result for a bare
    // name); empty when not loaded or unknown.
    QString loadedPath() const;
    // The text of the last failure; empty after a success.
    QString errorString() const { return m_error; }

private:
    void *m_handle = nullptr;
    QString m_fileName;
    QString m_error;
};

} // namespace vn::platform
