#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velmo::Version6::Bench {

// German-like text in code page 850: common words, umlauts and sharp s, capitalised nouns,
// punctuation, line breaks and now and then a euro sign (byte 213 in the German mapping file).
std::vector<std::uint8_t> GermanText(std::size_t size);

// Uniformly random bytes.
std::vector<std::uint8_t> RandomBytes(std::size_t size);

}  // namespace Velmo::Version6::Bench
