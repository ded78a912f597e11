#pragma once
// Times of the records' way through the program, for the load runner. When the
// environment variable ORVO_TIME_LOG names a file, the program notes there when it read
// bytes from the host and when it sent each poke, one line each:
//     read <ns> <number of bytes read at once>
//     poke <ns> <poked data up to its first TAB>
// where ns is the steady clock (CLOCK_MONOTONIC) in nanoseconds. Each note is one write
// (a few microseconds), after the poke it tells of was sent. Without the variable
// nothing is noted, and a note costs the test of one flag.

#include <cstddef>
#include <string_view>

namespace orvo::platform::time_log {

// Whether notes are taken; the environment is read once.
bool on();
void noteRead(std::size_t bytes);
void notePoke(std::string_view data);

}  // namespace orvo::platform::time_log
