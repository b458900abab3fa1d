/* wrapit: MIT License, see LICENSE.
 * The durable floor of one run, in plain C: what any program must do to
 * leave one packet safely in an output directory that other runs share, and
 * nothing more. wrapit's short runs are measured against it.
 *
 *   floor IN OUTDIR
 *
 * Writes 58 header bytes and then IN's bytes, so that given the body of a
 * packet wrapit wrote (all but its first 58 bytes) it writes as many bytes
 * as wrapit did.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define HEADER 58

static int fail(const char *what) {
    perror(what);
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor IN OUTDIR\n");
        return 2;
    }
    /* The whole packet is in memory before the lock is taken, as wrapit has
     * its inputs read before it writes: the lock is held for the durable
     * steps alone. */
    int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) return fail(argv[1]);
    size_t size = HEADER + (size_t)st.st_size;
    unsigned char *packet = calloc(1, size);
    if (packet == NULL) return fail("floor");
    for (size_t got = HEADER; got < size;) {
        ssize_t n = read(in, packet + got, size - got);
        if (n <= 0) return fail(argv[1]);
        got += (size_t)n;
    }
    close(in);

    int dir = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail(argv[2]);
    if (flock(dir, LOCK_EX) != 0) return fail("flock");

    /* Unnamed until it is whole and on stable storage: a tosser never sees a
     * packet half written, and a crash leaves nothing behind. */
    int out = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (out < 0) return fail("O_TMPFILE");
    for (size_t done = 0; done < size;) {
        ssize_t n = write(out, packet + done, size - done);
        if (n <= 0) return fail("write");
        done += (size_t)n;
    }
    if (fsync(out) != 0) return fail("fsync");

    /* Eight hex digits from the clock and the process, the next one while
     * the name is taken: linkat never replaces a packet already there. */
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned serial = ((unsigned)now.tv_sec * 1000003u) ^ (unsigned)now.tv_nsec ^ ((unsigned)getpid() << 16);
    char proc_path[64], name[16];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", out);
    for (;; ++serial) {
        snprintf(name, sizeof name, "%08X.PKT", serial);
        if (linkat(AT_FDCWD, proc_path, dir, name, AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST) return fail("linkat");
    }
    if (close(out) != 0) return fail("close");
    /* The new name is durable only once the directory is. */
    if (fsync(dir) != 0) return fail("fsync of the directory");
    if (flock(dir, LOCK_UN) != 0 || close(dir) != 0) return fail("unlock");
    free(packet);
    return 0;
}
