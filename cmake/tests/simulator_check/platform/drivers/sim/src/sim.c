/* Returns 2 and has external linkage, so other C files can call it. */
int sim(void) { return 2; }
