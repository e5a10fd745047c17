// Host ids as file system paths, one implementation per platform
// (host_paths_windows.cc, host_paths_posix.cc).
//
// The host names its files in the ANSI code page, with backslashes between
// the levels, and hands those bytes to the system's ...A functions, as the
// plug-in does. std::filesystem takes narrow text otherwise on Windows
// (MinGW's library makes each byte one character, and a backslash that is
// the second byte of a double-byte character a separator), so a folder
// named in code page 932 would be made or looked for under another name
// than the plug-in opens. Whatever of the stand-in host or its tests writes
// the host's files turns the host's ids into paths here.

#ifndef CORVANE_TOOLS_STANDIN_HOST_HOST_PATHS_H_
#define CORVANE_TOOLS_STANDIN_HOST_HOST_PATHS_H_

#include <filesystem>
#include <string>

namespace corvane {
namespace standin {

// `id`, a relative path of the host's in the ANSI code page of the process
// ("Mailbox1\fj\test\"), as a relative path of the file system: one level
// for each name between backslashes, named as the plug-in's platform layer
// names it to the system. On Windows that is the text converted from the
// code page, its separators the backslashes that are characters of their
// own; elsewhere the bytes as they are, every byte 0x5C a separator, as the
// POSIX platform layer takes them. Empty for an id without a name.
std::filesystem::path PathFromHostId(const std::string& id);

}  // namespace standin
}  // namespace corvane

#endif  // CORVANE_TOOLS_STANDIN_HOST_HOST_PATHS_H_
