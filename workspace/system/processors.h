#pragma once

namespace fenmora {

// How many processors this program may run on (its CPU affinity, which a container or `taskset` narrows),
// at least 1.
unsigned ProcessorCount();

}  // namespace fenmora
