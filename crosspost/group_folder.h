// The folder that the host makes for a newsgroup when no incoming-filter
// rule files it elsewhere: one level per dotted part of the group's name,
// below the mailbox.
//
// Shared by the controller, which marks the copy there, and by
// corvane-explain, which shows the user where the copy was looked for.

#ifndef CORVANE_CROSSPOST_GROUP_FOLDER_H_
#define CORVANE_CROSSPOST_GROUP_FOLDER_H_

#include <string>

namespace corvane {

// Appends the folder named after `group` to the mailbox id in `*path`: each
// of the group's first 64 dotted parts, each followed by a backslash. An
// empty group gives one empty part. Cuts `group` in place. False when the
// result would not fit the host's path buffer; `*path` is then unspecified.
// REQUIRES: group is not null.
bool AppendGroupFolder(char* group, std::string* path);

}  // namespace corvane

#endif  // CORVANE_CROSSPOST_GROUP_FOLDER_H_
