#pragma once

#include "velmo/version6/RequiresCpp20.h"

#include <cstddef>

namespace Velmo::Version6 {

// What a conversion from UTF-16 back to Version 6 bytes could not keep.
//
// A code unit is unrepresentable when the byte the table gives for it does not convert back to
// it: the code page has no byte for it (the table holds the default character), or the mapping
// file gave that byte another code unit. Such a unit becomes the code page's default character.
struct ReverseStats {
  std::size_t unrepresentable = 0;       // how many code units were unrepresentable
  std::size_t firstUnrepresentable = 0;  // index of the first of them; meaningful when unrepresentable > 0
};

}  // namespace Velmo::Version6
