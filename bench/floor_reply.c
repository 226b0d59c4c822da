/*
 * Connects over loopback, builds the request and copies the reply's body out. The copy loop
 * gathers the head in a fixed buffer until its blank line, then passes each piece of body straight
 * to standard output or into a growing mapping written at the end. Bytes arrive through the
 * caller's receive function, so plain and TLS connections share one loop.
 */
#define _GNU_SOURCE
#include "floor_reply.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

int floor_connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0) return -1;
  return fd;
}

int floor_request(char *request, size_t capacity, int port, const char *target) {
  const int length = snprintf(request, capacity,
                              "GET %s HTTP/1.1\r\n"
                              "Host: 127.0.0.1:%d\r\n"
                              "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                              "\r\n",
                              target, port);
  /* snprintf returns the length the whole text needs, so a result equal to capacity already means
     a cut text. */
  return length < 0 || (size_t)length >= capacity ? -1 : length;
}

int floor_write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

/* The held body: a mapping grown by doubling with mremap, advised to use huge pages. */
static char *held_body = NULL;
static size_t held_size = 0, held_capacity = 0;

static int hold(const char *p, size_t n) {
  if (held_size + n > held_capacity) {
    /* Starts at 8 MiB and doubles: with 8 MiB full, 64 KiB more makes it 16 MiB. */
    size_t capacity = held_capacity ? held_capacity : (size_t)8 << 20;
    while (capacity < held_size + n) capacity *= 2;
    /* Growing may move the block, so held_body is set anew; on failure the old mapping stays as it
       was. */
    void *block = held_body ? mremap(held_body, held_capacity, capacity, MREMAP_MAYMOVE)
                            : mmap(NULL, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return -1;
    madvise(block, capacity, MADV_HUGEPAGE);
    held_body = block;
    held_capacity = capacity;
  }
  memcpy(held_body + held_size, p, n);
  held_size += n;
  return 0;
}

int floor_copy_body(floor_receive receive, void *connection, int holding) {
  static char buffer[65536];
  size_t held = 0;
  /* -1 stands for no known length: the body then runs until receive returns 0. */
  long long remaining = -1;
  int in_body = 0;
  for (;;) {
    /* Tested before receiving, so a counted body, even an empty one, ends without waiting for the
       server to close. */
    if (remaining == 0) break;
    const ssize_t n = receive(connection, buffer + held, sizeof buffer - held);
    if (n < 0) return 1;
    if (n == 0) break;
    held += (size_t)n;
    size_t start = 0;
    if (!in_body) {
      char *end = memmem(buffer, held, "\r\n\r\n", 4);
      if (end == NULL) {
        if (held == sizeof buffer) return 1;
        continue;
      }
      *end = '\0';
      /* The zero just written over the blank line keeps this search inside the head. */
      char *field = strcasestr(buffer, "\r\nContent-Length:");
      /* 17 skips the CRLF, the name and the colon; atoll passes over the blank that follows. */
      if (field != NULL) remaining = atoll(field + 17);
      start = (size_t)(end - buffer) + 4;
      in_body = 1;
    }
    size_t count = held - start;
    /* With 10 bytes remaining and 14 received, only 10 are copied. */
    if (remaining >= 0 && (long long)count > remaining) count = (size_t)remaining;
    if ((holding ? hold(buffer + start, count) : floor_write_all(STDOUT_FILENO, buffer + start, count)) != 0) return 1;
    if (remaining > 0) remaining -= (long long)count;
    held = 0;
  }
  if (holding && held_size > 0 && floor_write_all(STDOUT_FILENO, held_body, held_size) != 0) return 1;
  return 0;
}
