#pragma once
// Where tests and benchmarks find the source and build trees. The trees'
// places are known only once a tree is configured, so they are compiled into
// one small library of their own (vn_test_paths.cpp.in) and never into the
// tests' objects: those stay the same in every clone of the repository, and
// the compiler cache serves one clone what another compiled.
#ifdef __cplusplus
namespace vn::testpaths {

// <relative> below the source or the build tree as an absolute path ("" is
// the tree itself). The text lives as long as the process.
const char *InSource(const char *relative);
const char *InBuild(const char *relative);

} // namespace vn::testpaths

#ifndef TEST_DATA_DIR
#define TEST_DATA_DIR (::vn::testpaths::InSource("tests/data"))
#endif
#ifndef VN_BUILD_DIR
#define VN_BUILD_DIR (::vn::testpaths::InBuild(""))
#endif
#ifndef SIM_HOME_DIR
#define SIM_HOME_DIR (::vn::testpaths::InBuild("sim"))
#endif
#ifndef SIM_LIB_DIR
#define SIM_LIB_DIR (::vn::testpaths::InBuild("sim/lib"))
#endif
// TEST_BINARY_DIR, the build folder of the test's own CMakeLists.txt, comes
// from the command line (vn_test_paths in vn.cmake).
#endif
