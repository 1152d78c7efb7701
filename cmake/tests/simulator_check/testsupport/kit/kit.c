/* Supplies the constant 3 from a function without parameters or side effects. */
int kit(void) { return 3; }
