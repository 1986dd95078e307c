#pragma once

// Lets pending window events run for `ms` milliseconds, then returns.
void wait_with_messages(int ms);
// Lets pending window events run once.
void process_messages();
