/* Returns the constant 5, needing no header and calling nothing else. */
int app(void) { return 5; }
