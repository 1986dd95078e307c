/*
 * Settles the standard descriptors before app_main runs, whose result becomes the exit status.
 */
#include "app/app_main.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  return app_main(argc, argv);
}
