/* HTTPS for the benchmark device: one TLS session at a time over an accepted connection. */
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "key_pin.h"

/* Makes a fresh P-256 key and a self-signed certificate for 127.0.0.1 and writes the pin of
 * its key to `pin`: 0, or -1 with a message on standard error. */
int device_tls_start(char pin[kKeyPinSize]);

/* The TLS session over the accepted connection `fd` once its handshake is done, or NULL. */
void *device_tls_accept(int fd);

/* Sends all `n` bytes: 0, or -1 once the client has gone. */
int device_tls_send(void *session, const char *p, size_t n);

/* Receives up to `n` bytes: their number, or 0 at the end or on a failure. */
ssize_t device_tls_receive(void *session, char *p, size_t n);

/* Sends TLS's closing message and ends the session (the caller closes the connection). */
void device_tls_end(void *session);
