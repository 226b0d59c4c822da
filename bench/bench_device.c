/* A device on loopback for the benchmarks. It answers every request in turn, one
 * connection at a time, and prints its port on the first line of standard output.
 * Usage: bench_device [PORT [tls]]   (0 or nothing: any free port)
 * With "tls" it answers HTTPS with a fresh self-signed key for 127.0.0.1, and prints the pin
 * of that key (sha256//BASE64) on the second line.
 *
 * The output number in the request target chooses the reply:
 *   /outputaccess<digits>...   the device's status page, a few hundred bytes of HTML
 *   /outputaccessc<bytes>...   an ASCII HTML body of <bytes> bytes with Content-Length
 *   /outputaccessk<bytes>...   the same body in chunks of 64 KiB
 *   /outputaccessu<bytes>...   UTF-8 text in German, Greek, Russian and Japanese (text/plain; charset=utf-8)
 *   /outputaccessb<bytes>...   random bytes (application/octet-stream: decoded byte per character)
 *   /outputaccessw<bytes>...   the multilingual text in UTF-16LE (text/plain; charset=utf-16le)
 *   /outputaccesss<bytes>...   Japanese, Greek and Russian text in Shift_JIS (text/plain; charset=Shift_JIS)
 *   /outputaccessku<bytes>..., kb, kw, ks   the kinds u, b, w, s in chunks of 64 KiB
 * (the letters are lower case, as ioswitch sends the output number in lower case). The kinds
 * without k come with Content-Length. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "device_tls.h"

enum { kSlice = 1 << 20, kChunk = 1 << 16 };
static char slice[kSlice];
/* One MiB of each other kind, repeated to make up a body. */
static char utf8_slice[kSlice], random_slice[kSlice], utf16_slice[kSlice], sjis_slice[kSlice];

/* The TLS session of the connection being served, in tls mode. */
static void *session = NULL;

static int send_all(int fd, const char *p, size_t n) {
  if (session != NULL) return device_tls_send(session, p, n);
  while (n > 0) {
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

/* Fills the body pattern: an HTML page whose lines repeat, ASCII only. */
static void fill_slice(void) {
  const char *line = "<p>Output 1 ON, output 2 OFF, output 3 ON, output 4 OFF: status line</p>\n";
  const size_t length = strlen(line);
  for (size_t i = 0; i < kSlice; ++i) slice[i] = line[i % length];
}

/* Fills `out` with whole copies of `line` converted from UTF-8 to `charset`, then pads with
 * blanks (in that charset's form), so that no character is cut inside a slice. */
static void fill_text(char *out, const char *line, const char *charset, size_t pad_unit) {
  char converted[4096];
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == (iconv_t)-1) {
    perror("iconv_open");
    exit(1);
  }
  char *in = (char *)line;
  size_t in_left = strlen(line);
  char *o = converted;
  size_t o_left = sizeof converted;
  if (iconv(cd, &in, &in_left, &o, &o_left) == (size_t)-1) {
    perror("iconv");
    exit(1);
  }
  iconv_close(cd);
  const size_t length = sizeof converted - o_left;
  size_t used = 0;
  while (used + length <= kSlice) {
    memcpy(out + used, converted, length);
    used += length;
  }
  for (; used < kSlice; used += pad_unit) {
    out[used] = ' ';
    if (pad_unit == 2) out[used + 1] = '\0';
  }
}

static void fill_slices(void) {
  const char *multilingual =
      "Gr\u00fc\u00dfe aus K\u00f6ln: \u00e4\u00f6\u00fc \u00df. "
      "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5. "
      "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! "
      "\u3053\u3093\u306b\u3061\u306f\u4e16\u754c\u3001\u51fa\u529b\u3092\u5207\u308a\u66ff\u3048\u307e\u3059\u3002\n";
  const char *japanese =
      "\u51fa\u529b 1 \u3092\u30aa\u30f3\u306b\u3057\u307e\u3057\u305f\u3002"
      "\u039a\u03b1\u03bb\u03b7\u03bc\u03b5\u03c1\u03b1. \u041f\u0440\u0438\u0432\u0435\u0442! "
      "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\n";
  fill_text(utf8_slice, multilingual, "UTF-8", 1);
  fill_text(utf16_slice, multilingual, "UTF-16LE", 2);
  fill_text(sjis_slice, japanese, "SHIFT_JIS", 1);
  unsigned long long state = 0x9E3779B97F4A7C15ULL;
  for (size_t i = 0; i < kSlice; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    random_slice[i] = (char)(state >> 32);
  }
}

static const char kHtmlHead[] = "<html><head><title>Log</title></head><body>\n";

/* Sends `n` bytes of a body from its byte `at` on: the body is `opening`, then `source`
 * over and over. */
static int send_body_part(int fd, const char *opening, const char *source, unsigned long long at,
                          unsigned long long n) {
  const size_t opening_length = strlen(opening);
  while (n > 0) {
    const char *from;
    size_t room;
    if (at < opening_length) {
      from = opening + at;
      room = opening_length - (size_t)at;
    } else {
      const size_t offset = (size_t)((at - opening_length) % kSlice);
      from = source + offset;
      room = kSlice - offset;
    }
    const size_t count = n < room ? (size_t)n : room;
    if (send_all(fd, from, count) != 0) return -1;
    at += count;
    n -= count;
  }
  return 0;
}

/* A 200 reply with a body of `size` bytes, counted (Content-Length) or in chunks of 64 KiB. */
static void send_reply(int fd, const char *type, unsigned long long size, int chunked, const char *opening,
                       const char *source) {
  char head[256];
  const int head_length = chunked ? snprintf(head, sizeof head,
                                             "HTTP/1.1 200 OK\r\nContent-Type: %s\r\n"
                                             "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
                                             type)
                                  : snprintf(head, sizeof head,
                                             "HTTP/1.1 200 OK\r\nContent-Type: %s\r\n"
                                             "Content-Length: %llu\r\nConnection: close\r\n\r\n",
                                             type, size);
  if (send_all(fd, head, (size_t)head_length) != 0) return;
  unsigned long long sent = 0;
  while (sent < size) {
    const unsigned long long n = !chunked || size - sent < kChunk ? size - sent : kChunk;
    char line[32];
    const int line_length = snprintf(line, sizeof line, "%llx\r\n", n);
    if (chunked && send_all(fd, line, (size_t)line_length) != 0) return;
    if (send_body_part(fd, opening, source, sent, n) != 0) return;
    if (chunked && send_all(fd, "\r\n", 2) != 0) return;
    sent += n;
  }
  if (chunked) send_all(fd, "0\r\n\r\n", 5);
}

static void send_status_page(int fd, const char *output) {
  char body[512];
  const int body_length = snprintf(body, sizeof body,
                                   "<html><head><title>IO device</title></head>\r\n"
                                   "<body><h1>Output access</h1>\r\n"
                                   "<p>Output %s: ON</p>\r\n"
                                   "<table><tr><td>1</td><td>ON</td></tr><tr><td>2</td><td>OFF</td></tr>"
                                   "<tr><td>3</td><td>OFF</td></tr><tr><td>4</td><td>ON</td></tr></table>\r\n"
                                   "</body></html>",
                                   output);
  char head[256];
  const int head_length = snprintf(head, sizeof head,
                                   "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                   "Content-Length: %d\r\nConnection: close\r\n\r\n",
                                   body_length);
  if (send_all(fd, head, (size_t)head_length) == 0) send_all(fd, body, (size_t)body_length);
}

/* A large body of the kind that `letter` names (see the top of this file). */
static void send_large(int fd, unsigned long long size, char letter, int chunked) {
  switch (letter) {
    case 'u': send_reply(fd, "text/plain; charset=utf-8", size, chunked, "", utf8_slice); break;
    case 'b': send_reply(fd, "application/octet-stream", size, chunked, "", random_slice); break;
    case 'w': send_reply(fd, "text/plain; charset=utf-16le", size, chunked, "", utf16_slice); break;
    case 's': send_reply(fd, "text/plain; charset=Shift_JIS", size, chunked, "", sjis_slice); break;
    default: send_reply(fd, "text/html", size, chunked, kHtmlHead, slice); break;
  }
}

/* Reads the request head; false when the client went away first. */
static int read_head(int fd, char *buffer, size_t capacity) {
  size_t held = 0;
  while (held + 1 < capacity) {
    const ssize_t n = session != NULL ? device_tls_receive(session, buffer + held, capacity - 1 - held)
                                      : recv(fd, buffer + held, capacity - 1 - held, 0);
    if (n <= 0) return 0;
    held += (size_t)n;
    buffer[held] = '\0';
    if (strstr(buffer, "\r\n\r\n") != NULL) return 1;
  }
  return 0;
}

static void serve(int fd) {
  char request[8192];
  if (!read_head(fd, request, sizeof request)) return;
  const char *mark = strstr(request, "/outputaccess");
  if (mark == NULL) return;
  const char *output = mark + strlen("/outputaccess");
  /* k alone, or before a kind's letter, asks for chunks; k alone is the HTML page. */
  const int chunked = *output == 'k';
  const char *rest = output + chunked;
  const int page = chunked && *rest >= '0' && *rest <= '9';
  const char kind = page ? 'c' : *rest;
  if (kind != '\0' && strchr("cubws", kind) != NULL) {
    send_large(fd, strtoull(page ? rest : rest + 1, NULL, 10), kind, chunked);
  } else {
    char number[16];
    size_t n = 0;
    while (n + 1 < sizeof number && output[n] >= '0' && output[n] <= '9') number[n] = output[n], ++n;
    number[n] = '\0';
    send_status_page(fd, number);
  }
}

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  fill_slice();
  fill_slices();
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)(argc > 1 ? atoi(argv[1]) : 0));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 64) != 0 ||
      getsockname(listener, (struct sockaddr *)&address, &length) != 0) {
    perror("bench_device");
    return 1;
  }
  const int tls = argc > 2 && strcmp(argv[2], "tls") == 0;
  char pin[kKeyPinSize];
  if (tls && device_tls_start(pin) != 0) return 1;
  printf("%d\n", ntohs(address.sin_port));
  if (tls) printf("%s\n", pin);
  fflush(stdout);
  for (;;) {
    const int fd = accept(listener, NULL, NULL);
    if (fd < 0) continue;
    if (tls) session = device_tls_accept(fd);
    if (!tls || session != NULL) serve(fd);
    if (session != NULL) device_tls_end(session);
    session = NULL;
    shutdown(fd, SHUT_WR);
    close(fd);
  }
}
