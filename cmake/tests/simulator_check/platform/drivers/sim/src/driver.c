/* Defines the function declared in driver.h, with the constant result 1. */
int driver(void) { return 1; }
