/* The floor: the least a client can do for one switch. It connects to 127.0.0.1:PORT,
 * sends the request ioswitch sends and copies the reply body to standard output.
 * Usage: floor PORT TARGET [hold]   (TARGET such as /outputaccess1?PW=&State=ON&)
 * With "hold" it keeps the whole body in memory and writes it out only at the end: the least
 * a client must do that prints a body only once all of it has arrived. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_reply.h"

static ssize_t receive_plain(void *connection, char *buffer, size_t size) {
  return read(*(int *)connection, buffer, size);
}

int main(int argc, char **argv) {
  const int holding = argc == 4 && strcmp(argv[3], "hold") == 0;
  if (argc != 3 && !holding) {
    static const char usage[] = "usage: floor PORT TARGET [hold]\n";
    floor_write_all(STDERR_FILENO, usage, sizeof usage - 1);
    return 2;
  }
  const int port = atoi(argv[1]);
  char request[2048];
  const int length = floor_request(request, sizeof request, port, argv[2]);
  if (length < 0) return 2;
  int fd = floor_connect(port);
  if (fd < 0 || floor_write_all(fd, request, (size_t)length) != 0) return 1;
  const int result = floor_copy_body(receive_plain, &fd, holding);
  close(fd);
  return result;
}
