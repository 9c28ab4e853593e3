// What "Mathematics" keeps between commands: its pseudo-random generator
// (seeded by operation 13, advanced by operation 15).
#pragma once

#include <cstdint>

namespace kestrawl::script {

struct MathState {
  int32_t random_multiplier = 0;
  int32_t random_increment = 0;
  int32_t random_state = 0;
};

}  // namespace kestrawl::script
