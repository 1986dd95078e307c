/*
 * Readies the standard descriptors, then returns the upload command's result as exit code.
 */
#include "cli/upload_command.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  return upload_command_main(argc, argv);
}
