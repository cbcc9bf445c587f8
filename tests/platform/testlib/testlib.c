/* A tiny shared library that the loader tests load by path. */
#if defined(_WIN32)
#define VN_EXPORT __declspec(dllexport)
#else
#define VN_EXPORT __attribute__((visibility("default")))
#endif

VN_EXPORT int vn_testlib_value = 7;

VN_EXPORT int vn_testlib_answer(void)
{
    return 42;
}

VN_EXPORT int vn_testlib_add(int a, int b)
{
    return a + b;
}
