#pragma once

#include <QString>

#include <optional>

namespace vn::platform {

// The version a shared-library file name carries after its ".so." (or
// ".dylib.") part: "libclntsh.so.19.1" gives "19.1". Only the last path
// component counts, and the version must be dot-separated decimal numbers;
// anything else ("libclntsh.so", "libclntsh.so.bak", "libclntsh.so.19.1~")
// carries none.
std::optional<QString> versionFromFileName(const QString &fileName);

// The version of a library file: the one carried by the first name in the
// chain from the name itself through its symbolic links, followed one link
// at a time, that carries one ("libclntsh.so" -> "libclntsh.so.19.1" gives
// "19.1"; a link "libclntsh.so.8.0.6" gives "8.0.6" whatever it points to).
// None when no name in the chain carries one, and when the chain loops or is
// too long to be followed.
std::optional<QString> fileVersion(const QString &path);

} // namespace vn::platform
