/* Declares a function without parameters; void makes C reject calls with arguments. */
int driver(void);
