#pragma once
// The names of the programs running on the machine, for profiles that follow a game.
#include <string>
#include <vector>

namespace zorvan {

// Linux: each process's short name and the last part of its command's first word, from /proc;
// Windows: each process's file name, from a process snapshot. Empty when nothing can be read.
std::vector<std::string> RunningProgramNames();

} // namespace zorvan
