/* The benchmark device where OpenSSL's development files were not at hand: no HTTPS. */
#include <stdio.h>

#include "device_tls.h"

int device_tls_start(char pin[kKeyPinSize]) {
  (void)pin;
  fprintf(stderr, "bench_device: built without OpenSSL, no tls\n");
  return -1;
}

void *device_tls_accept(int fd) {
  (void)fd;
  return NULL;
}

int device_tls_send(void *session, const char *p, size_t n) {
  (void)session, (void)p, (void)n;
  return -1;
}

ssize_t device_tls_receive(void *session, char *p, size_t n) {
  (void)session, (void)p, (void)n;
  return 0;
}

void device_tls_end(void *session) { (void)session; }
