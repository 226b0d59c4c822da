/* What both floor clients share: the loopback connection, the request ioswitch sends, and
 * the copying of the reply's body to standard output. */
#pragma once

#include <stddef.h>
#include <sys/types.h>

/* Reads up to `size` bytes of the reply into `buffer`: their number, 0 at the end, -1 on a failure. */
typedef ssize_t (*floor_receive)(void *connection, char *buffer, size_t size);

/* A connected socket to 127.0.0.1:PORT, or -1. */
int floor_connect(int port);

/* The request for `target` in `request`: its length, or -1 when it does not fit. */
int floor_request(char *request, size_t capacity, int port, const char *target);

/* Writes all `n` bytes to `fd`: 0, or -1 on a failure. */
int floor_write_all(int fd, const char *p, size_t n);

/* Skips the reply's head and copies its body (Content-Length bytes, or up to the close) to
 * standard output; `holding`: keeps the whole body in memory (one block backed by huge pages,
 * grown with mremap) and writes it out only at the end. 0, or 1 on a failure. */
int floor_copy_body(floor_receive receive, void *connection, int holding);
