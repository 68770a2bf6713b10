#pragma once
// The vesk program: what main() does, kept in the command layer so that the
// program's own file needs no other library's headers.

namespace vesk::cmd {

/// Runs the program with its command line (the program's name first) on the
/// standard streams; returns the exit status.
int runProgram(int argc, char** argv);

}  // namespace vesk::cmd
