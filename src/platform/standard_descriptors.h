// The three standard descriptors of a program started with some of them
// closed (`prog >&- 2>&-`, a daemon, a careless parent): the next descriptor
// the program opens would take a closed one's number, and a socket or a file
// of its own would then receive what is meant for standard output or error,
// or be read as standard input. Each closed one is opened on the null device
// first.
//
// A Windows build has no numbered descriptors to reuse: a missing standard
// handle stays missing (GetStdHandle gives NULL) and nothing else takes it.
#pragma once

// At the very start of main(), before anything opens a descriptor: each of
// descriptors 0, 1 and 2 that is closed is opened on /dev/null (0 for
// reading, 1 and 2 for writing).
void open_closed_standard_descriptors();
