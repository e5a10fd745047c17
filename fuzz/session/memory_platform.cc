/*
 * Implements Platform over an in-memory map from case-folded paths to shared nodes, so the fuzzer
 * can build a data folder, a settings key chain and an export table for the plug-in to run
 * against. Setup calls and the plug-in's file calls both pass every path through Fold before
 * touching `nodes`. Handles are heap objects holding a shared_ptr to their node: a later in-place
 * change shows through them, while removal only drops the map entry. openFiles and openKeys count
 * opens minus closes, and the optional hooks let the fuzzer fail or rewrite at chosen points.
 */
#include "fuzz/session/memory_platform.h"

#include <algorithm>
#include <cstring>

#include "host/host_names.h"

namespace corvane {
namespace fuzz {

namespace {

// The key that holds AlwaysRead, and every key above it.
std::vector<std::string> SettingKeyPaths() {
  // The paths are built unfolded and folded only on return, so mixed-case host names still match
  // the folded paths that OpenUserKey computes.
  std::string software = "software";
  std::string company = software + "\\" + kHostCompanyName;
  std::string application = company + "\\" + kHostApplicationName;
  return {MemoryPlatform::Fold(software), MemoryPlatform::Fold(company),
          MemoryPlatform::Fold(application),
          MemoryPlatform::Fold(application + "\\settings")};
}

}  // namespace

std::string MemoryPlatform::Fold(const std::string& path) {
  std::string folded = path;
  for (char& byte : folded) {
    // Adding 32 maps 'A'..'Z' onto 'a'..'z', and every other byte passes unchanged, e.g.
    // "Data\Inbox" becomes "data\inbox".
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte + 32);
  }
  return folded;
}

void MemoryPlatform::WriteFile(const std::string& path, std::string content,
                               int64_t modified) {
  auto node = std::make_shared<Node>();
  node->content = std::move(content);
  node->modified = modified;
  // Replacing the map entry leaves handles opened on the old node reading its old content.
  nodes[Fold(path)] = std::move(node);
}

void MemoryPlatform::MakeDirectory(const std::string& path) {
  auto node = std::make_shared<Node>();
  node->directory = true;
  nodes[Fold(path)] = std::move(node);
}

void MemoryPlatform::Remove(const std::string& path) {
  nodes.erase(Fold(path));
}

MemoryPlatform::Node* MemoryPlatform::FindFile(const std::string& path) {
  auto found = nodes.find(Fold(path));
  if (found == nodes.end() || found->second->directory) return nullptr;
  return found->second.get();
}

ExportedFunction MemoryPlatform::FindExport(void*, const char* name) {
  // The program handle is ignored: every lookup goes to the one table, and with no table set there
  // are no exports.
  if (exports == nullptr) return nullptr;
  auto found = exports->find(name);
  return found == exports->end() ? nullptr : found->second;
}

int MemoryPlatform::CompareText(const char* a, const char* b) {
  return std::strcmp(a, b);
}

UserKey MemoryPlatform::UserRoot() { return &root; }

UserKey MemoryPlatform::OpenUserKey(UserKey parent, const char* name) {
  const std::string& parentPath = static_cast<Key*>(parent)->path;
  // The root key has an empty path, so its child's path is just the name, e.g. "Software" gives
  // "software"; deeper keys join with a backslash.
  std::string path =
      Fold(parentPath.empty() ? std::string(name) : parentPath + "\\" + name);
  std::vector<std::string> existing = SettingKeyPaths();
  // Dropping the last path keeps every key above the settings key openable while the settings key
  // itself returns null.
  if (!settingsKeyExists) existing.pop_back();
  if (std::find(existing.begin(), existing.end(), path) == existing.end()) {
    return nullptr;
  }
  ++openKeys;
  return new Key{path};
}

bool MemoryPlatform::ReadUserValue(UserKey key, const char* name, void* data,
                                   uint32_t* size) {
  // Only AlwaysRead under the settings key can be read, with the name compared folded. A buffer
  // smaller than the stored bytes fails and leaves *size untouched, e.g. 4 stored bytes into a
  // 3-byte buffer return false.
  if (static_cast<Key*>(key)->path != SettingKeyPaths().back() ||
      Fold(name) != "alwaysread" || !alwaysRead || alwaysRead->size() > *size) {
    return false;
  }
  std::memcpy(data, alwaysRead->data(), alwaysRead->size());
  *size = static_cast<uint32_t>(alwaysRead->size());
  return true;
}

void MemoryPlatform::CloseUserKey(UserKey key) {
  // The root is a member handed out by UserRoot, not allocated, so closing it neither deletes nor
  // counts.
  if (key == &root) return;
  --openKeys;
  delete static_cast<Key*>(key);
}

FileHandle MemoryPlatform::OpenFileForReading(const char* path) {
  auto found = nodes.find(Fold(path));
  if (found == nodes.end() || found->second->directory) return nullptr;
  if (openFails && openFails(found->first)) return nullptr;
  ++openFiles;
  // The handle shares ownership of the node, so a later Remove or PutFileInPlace leaves this
  // reader on the node it opened.
  return new OpenFile{found->first, found->second};
}

bool MemoryPlatform::GetFileLength(FileHandle file, uint64_t* length) {
  *length = static_cast<OpenFile*>(file)->node->content.size();
  return true;
}

int64_t MemoryPlatform::ReadFileAt(FileHandle file, uint64_t offset,
                                   void* buffer, uint32_t size) {
  OpenFile* open = static_cast<OpenFile*>(file);
  // The size is recorded before any early return, so even a read past the end counts toward the
  // oracle's bound.
  largestRead = std::max(largestRead, size);
  // content is taken only after the hook runs, so the hook's in-place change to this node shows in
  // this read.
  if (beforeRead) beforeRead(open->foldedPath);
  const std::string& content = open->node->content;
  if (offset >= content.size()) return 0;
  // E.g. 10 bytes of content, offset 8, size 100: count is 2.
  size_t count = std::min<size_t>(size, content.size() - offset);
  if (readResult) {
    int64_t given = readResult(open->foldedPath, static_cast<int64_t>(count));
    if (given < 0) return -1;
    // The hook can only shorten a read: answering 5 for a count of 2 still copies 2.
    count = std::min(count, static_cast<size_t>(given));
  }
  std::memcpy(buffer, content.data() + offset, count);
  return static_cast<int64_t>(count);
}

void MemoryPlatform::CloseFile(FileHandle file) {
  --openFiles;
  delete static_cast<OpenFile*>(file);
}

bool MemoryPlatform::QueryFileStatus(const char* path, int64_t* modified,
                                     uint64_t* length) {
  Node* node = FindFile(path);
  if (node == nullptr) return false;
  if (modified != nullptr) *modified = node->modified;
  if (length != nullptr) *length = node->content.size();
  return true;
}

FileHandle MemoryPlatform::OpenFileForWriting(const char* path) {
  if (WriteFails()) return nullptr;
  std::shared_ptr<Node>& node = nodes[Fold(path)];
  if (node == nullptr) node = std::make_shared<Node>();
  if (node->directory) return nullptr;
  // Truncating the shared node in place makes the content vanish for a reader already holding it.
  node->content.clear();
  node->modified = now;
  ++openFiles;
  return new OpenFile{Fold(path), node};
}

bool MemoryPlatform::WriteToFile(FileHandle file, const void* bytes,
                                 uint32_t size) {
  if (WriteFails()) return false;
  Node& node = *static_cast<OpenFile*>(file)->node;
  node.content.append(static_cast<const char*>(bytes), size);
  node.modified = now;
  return true;
}

bool MemoryPlatform::FlushFile(FileHandle) { return !WriteFails(); }

bool MemoryPlatform::CloseWrittenFile(FileHandle file) {
  --openFiles;
  delete static_cast<OpenFile*>(file);
  return !WriteFails();
}

bool MemoryPlatform::PutFileInPlace(const char* from, const char* to) {
  if (WriteFails()) return false;
  auto source = nodes.find(Fold(from));
  auto target = nodes.find(Fold(to));
  if (source == nodes.end() || source->second->directory ||
      (target != nodes.end() && target->second->directory)) {
    return false;
  }
  // When both paths fold to the same entry there is nothing to move, and erasing first would lose
  // the node.
  if (source == target) return true;
  std::shared_ptr<Node> moved = source->second;
  nodes.erase(source);
  nodes[Fold(to)] = std::move(moved);
  return true;
}

bool MemoryPlatform::RemoveFile(const char* path) {
  if (WriteFails() || FindFile(path) == nullptr) return false;
  nodes.erase(Fold(path));
  return true;
}

bool MemoryPlatform::PathExists(const char* path) {
  return nodes.count(Fold(path)) != 0;
}

void MemoryPlatform::WriteDebugText(const char* text) {
  if (onDebugWrite) onDebugWrite(text);
}

bool MemoryPlatform::IsLeadByte(unsigned char byte) {
  // True for 0x81..0x9F and 0xE0..0xFC; every other byte, 0x80 and 0xA0..0xDF included, counts as
  // a single byte.
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace fuzz
}  // namespace corvane
