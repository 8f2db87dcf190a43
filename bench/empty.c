/* An empty mingw C program: the start-up the native executables are held to. */
int main(void) { return 0; }
