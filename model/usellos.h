// Side files that vouch for a file whose own layout must stay as it is (a binary cache, a cached
// object): a small text beside it records the file's size and checksum, and those of the file it
// was made from when that matters. The first line names the kind of seal; then two lines per
// recorded file, "<prefix>bytes= N" and "<prefix>fnv1a64= H" (16 lower-case hexadecimal digits).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Size and FNV-1a (64 bits) of some bytes.
struct THuellaArchivo {
  uint64_t bytes = 0;
  uint64_t fnv1a64 = 0;
  bool operator==(const THuellaArchivo&) const = default;
};

THuellaArchivo HuellaDeBytes(std::string_view b);
// A fingerprint of no bytes, and one grown by more bytes, for files read in pieces.
THuellaArchivo HuellaInicial();
void AcumularHuella(THuellaArchivo& h, std::string_view b);
// The text of a fingerprint for messages: "N bytes, suma H".
std::string TextoHuella(const THuellaArchivo& h);
// 16 lower-case hexadecimal digits.
std::string Hexadecimal64(uint64_t v);

struct TSelloArchivo {
  std::string marca;
  // Prefix of the recorded file's two lines and its fingerprint, in file order.
  std::vector<std::pair<std::string, THuellaArchivo>> huellas;
};

// The seal's text: the mark line and the two lines of every fingerprint, each ending in LF.
std::string TextoDeSello(const TSelloArchivo& s);
// The fingerprints of a seal's text with this mark and these prefixes, in order. Anything else (a
// missing or extra line, another mark, a number that does not read, blanks) raises
// std::runtime_error saying what was found.
TSelloArchivo LeerTextoDeSello(std::string_view texto, const std::string& marca, const std::vector<std::string>& prefijos);
