// The vesk program; src/cmd/program.cpp holds what it does.

#include "cmd/program.h"

int main(int argc, char** argv) { return vesk::cmd::runProgram(argc, argv); }
