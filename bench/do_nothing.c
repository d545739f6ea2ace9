/* The smallest program: what a process start costs before any work, with
 * each C library's start-up. Built by run.sh twice, statically against
 * glibc and against musl. */
int main(void) { return 0; }
