#include "crosspost/id_text.h"

namespace corvane {

namespace {

unsigned char FoldAsciiByte(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32)
                                    : byte;
}

}  // namespace

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char left = FoldAsciiByte(static_cast<unsigned char>(*a));
    unsigned char right = FoldAsciiByte(static_cast<unsigned char>(*b));
    if (left != right) return false;
    if (left == '\0') return true;
  }
}

std::string FoldAsciiCase(std::string text) {
  for (char& byte : text) {
    byte = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(byte)));
  }
  return text;
}

}  // namespace corvane
