/*
 * Passes the arguments after the program name to runPlayer().
 */
#include <string>
#include <vector>

#include "platform/desktop/player.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return player::runPlayer(args);
}
