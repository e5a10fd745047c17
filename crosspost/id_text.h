// Small rules about the host's ids that several steps share.

#ifndef CORVANE_CROSSPOST_ID_TEXT_H_
#define CORVANE_CROSSPOST_ID_TEXT_H_

#include <cstddef>
#include <string>

namespace corvane {

// The host builds ids and paths in buffers of this many bytes, terminator
// included; a longer one cannot name anything the host keeps.
constexpr size_t kPathBufferSize = 260;
constexpr size_t kLongestPath = kPathBufferSize - 1;

// True when `a` and `b` are the same text, taking the ASCII letters A-Z as
// equal to a-z and comparing every other byte as it is.
bool EqualIgnoringAsciiCase(const char* a, const char* b);

// `text` with the ASCII letters A-Z made small and every other byte kept:
// two texts fold alike exactly when EqualIgnoringAsciiCase holds.
std::string FoldAsciiCase(std::string text);

// Folder ids and paths compare as the host's file system names them: the
// letters A-Z equal to a-z in single-byte characters only. The byte after a
// lead byte of the ANSI code page (Platform::IsLeadByte) is the second half
// of a double-byte character and is compared as it is: on code page 932,
// 0x83 0x41 and 0x83 0x61 are two different characters.
bool EqualFolderIds(const char* a, const char* b);

// `path` folded so that two paths fold alike exactly when EqualFolderIds
// holds; for keys of maps of folders and paths.
std::string FoldFolderId(std::string path);

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_ID_TEXT_H_
