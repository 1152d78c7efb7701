/* Test-side function with the fixed result 7, independent of its siblings. */
int fixture(void) { return 7; }
