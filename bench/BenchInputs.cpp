#include "BenchInputs.h"

#include <random>
#include <string_view>

namespace Velmo::Version6::Bench {

std::vector<std::uint8_t> GermanText(std::size_t size) {
  // Code page 850: \x84 ä, \x94 ö, \x81 ü, \xE1 ß, \x8E Ä, \x99 Ö, \x9A Ü.
  static constexpr std::string_view kWords[] = {
      "der", "die", "und", "in", "den", "von", "zu", "das", "mit", "sich", "des", "auf", "f\x81r", "ist", "im",
      "dem", "nicht", "ein", "eine", "als", "auch", "es", "an", "werden", "aus", "er", "hat", "da\xE1", "sie",
      "nach", "wird", "bei", "einer", "um", "noch", "wie", "\x81" "ber", "so", "zum", "kann", "Stra\xE1" "e",
      "Gr\x94\xE1" "e", "M\x81nchen", "K\x94ln", "Kunde", "Rechnung", "Bestellung", "Lieferung", "Menge", "Preis",
      "Ma\xE1nahme", "\x8Enderung", "\x9A" "bersicht", "\x99" "ffnung", "Gesch\x84" "ft", "W\x84hrung",
      "Gr\x81\xE1" "e", "sch\x94n", "h\x84ufig", "m\x94glich", "Gem\x81se", "Auftrag", "Betrag", "Datum",
      "Anschrift", "Zahlung", "Konto", "bitte", "heute", "morgen", "schnell", "gro\xE1", "klein", "Jahr",
      "2024", "17", "Nr.", "\xD5"};
  std::mt19937 random(850);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> sentenceLength(5, 14);
  std::vector<std::uint8_t> text;
  text.reserve(size + 32);
  std::size_t lineLength = 0;
  while (text.size() < size) {
    const int words = sentenceLength(random);
    for (int w = 0; w < words; ++w) {
      const std::string_view next = kWords[word(random)];
      text.insert(text.end(), next.begin(), next.end());
      lineLength += next.size() + 1;
      text.push_back(w + 1 == words ? '.' : (w % 6 == 5 ? ',' : ' '));
    }
    if (lineLength > 70) {
      text.push_back('\n');
      lineLength = 0;
    } else {
      text.push_back(' ');
    }
  }
  text.resize(size);
  return text;
}

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::mt19937_64 random(1252);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

}  // namespace Velmo::Version6::Bench
