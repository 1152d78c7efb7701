/* Gives 6 to any caller and keeps no state between calls. */
int middle(void) { return 6; }
