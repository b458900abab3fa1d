/* wrapit: MIT License, see LICENSE.
 * The practical limit for wrapit's copy of a large text: the least a filter
 * must do, in plain C. Reads 256 KiB at a time, drops every LF, writes the
 * rest to a new file and, when asked, flushes it to stable storage.
 *
 *   limit IN OUT [fsync]
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define BLOCK (256 * 1024)

/* Page-aligned, so that the kernel's copies into and out of them run at
 * their best. */
static unsigned char in[BLOCK] __attribute__((aligned(4096)));
static unsigned char out[BLOCK] __attribute__((aligned(4096)));

static int write_all(int fd, const unsigned char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) return -1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: limit IN OUT [fsync]\n");
        return 2;
    }
    int ifd = open(argv[1], O_RDONLY);
    int ofd = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (ifd < 0 || ofd < 0) {
        perror("limit");
        return 1;
    }
    ssize_t n;
    while ((n = read(ifd, in, BLOCK)) > 0) {
        const unsigned char *p = in, *end = in + n;
        unsigned char *o = out;
        while (p < end) {
            const unsigned char *lf = memchr(p, '\n', (size_t)(end - p));
            size_t run = (size_t)((lf != NULL ? lf : end) - p);
            memcpy(o, p, run);
            o += run;
            p += run + (lf != NULL);
        }
        if (write_all(ofd, out, (size_t)(o - out)) != 0) {
            perror("limit: write");
            return 1;
        }
    }
    if (n < 0 || (argc > 3 && fsync(ofd) != 0) || close(ofd) != 0) {
        perror("limit");
        return 1;
    }
    return 0;
}
