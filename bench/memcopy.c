/* wrapit: MIT License, see LICENSE.
 * The machine's memory copy speed, for the benchmark's report: the best of
 * five memcpy calls of SIZE MiB (default 256) between two buffers already
 * mapped in, as GB/s.
 *
 *   memcopy [SIZE]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
    size_t size = (size_t)(argc > 1 ? atoi(argv[1]) : 256) << 20;
    unsigned char *from = malloc(size), *to = malloc(size);
    if (from == NULL || to == NULL) return 1;
    memset(from, 'x', size);
    memset(to, 0, size);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        double t = now();
        memcpy(to, from, size);
        t = now() - t;
        if (t < best) best = t;
        from[i] = to[size - 1 - (size_t)i];  /* keeps the copies from being folded away */
    }
    printf("%.1f\n", (double)size / best / 1e9);
    return 0;
}
