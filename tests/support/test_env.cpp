// Shared set-up for every test binary lives in tests/support; this file keeps the
// library non-empty.
namespace orvanel_test {
int g_supportLinked = 1;
}
