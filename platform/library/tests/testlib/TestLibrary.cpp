// A tiny shared library for the loader's tests. Its counter lives in the
// library, so a count back at zero after a reload shows it was unloaded.
extern "C" {

static int g_calls = 0;

__attribute__((visibility("default"))) int nuv_testlib_answer() { return 42; }

__attribute__((visibility("default"))) int nuv_testlib_count() { return ++g_calls; }

}
