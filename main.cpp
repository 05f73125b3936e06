// tessal: class numbers of positive definite binary quadratic forms of discriminant -D.
// This file only wires the real streams, console and clock into the dialogue.
#include <iostream>

#include "dialogue/clock.h"
#include "dialogue/main_loop.h"
#include "dialogue/stream_console.h"

int main() {
  std::ios::sync_with_stdio(false);
  tessal::StreamDisplay display(std::cout);
  tessal::StreamKeys keys(std::cin);
  tessal::Console console{display, keys};
  const tessal::SystemClock clock;
  const int status = tessal::run_dialogue(console, clock);
  std::cout.flush();
  return status;
}
