/* noop.c - a process that does nothing: the floor of a whole privlog run. */
int main(void) { return 0; }
