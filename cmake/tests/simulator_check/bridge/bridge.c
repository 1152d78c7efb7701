/* Yields 4 on every call, without reading any input. */
int bridge(void) { return 4; }
