#include "cli/upload_command.h"

int main(int argc, char** argv) { return upload_command_main(argc, argv); }
