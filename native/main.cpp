/*
 * Starts the program and exits with the status run() returns.
 */
#include "native/run.h"

int main() {
  return kovra::native::run();
}
