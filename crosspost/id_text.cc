/*
 * Case rules for the host's ids: plain ASCII folding, and a folder-id comparison and fold that
 * leave the byte after a code-page lead byte as it is. The comparison and the fold treat lead
 * bytes alike, so they agree on which ids are equal.
 */
#include "crosspost/id_text.h"

#include "platform/platform.h"

namespace corvane {

namespace {

// Adding 32 takes only 'A'-'Z' to 'a'-'z'; bytes 0x80 and above are never changed.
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

bool EqualFolderIds(const char* a, const char* b) {
  Platform& platform = Platform::Current();
  bool secondByte = false;
  for (;; ++a, ++b) {
    unsigned char left = static_cast<unsigned char>(*a);
    unsigned char right = static_cast<unsigned char>(*b);
    // A second byte is compared raw: it may have the value of an ASCII letter without being one.
    if (!secondByte) {
      left = FoldAsciiByte(left);
      right = FoldAsciiByte(right);
    }
    if (left != right) return false;
    if (left == '\0') return true;
    // Equal so far, so both texts are at the same place in a character.
    secondByte = !secondByte && platform.IsLeadByte(left);
  }
}

std::string FoldFolderId(std::string path) {
  Platform& platform = Platform::Current();
  bool secondByte = false;
  for (char& byte : path) {
    unsigned char value = static_cast<unsigned char>(byte);
    // A second byte is kept and never starts a character, even when it is itself a lead byte, just
    // as `!secondByte &&` does in EqualFolderIds.
    if (secondByte) {
      secondByte = false;
      continue;
    }
    byte = static_cast<char>(FoldAsciiByte(value));
    secondByte = platform.IsLeadByte(value);
  }
  return path;
}

std::string FoldAsciiCase(std::string text) {
  for (char& byte : text) {
    byte = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(byte)));
  }
  return text;
}

}  // namespace corvane
