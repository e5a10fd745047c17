// PlatformWrapper: passes every call to another platform. Tests derive from
// it to watch or change a few calls of the real platform.

#ifndef CORVANE_TESTS_PLATFORM_WRAPPER_H_
#define CORVANE_TESTS_PLATFORM_WRAPPER_H_

#include "platform/platform.h"

namespace corvane {
namespace test {

// Each override calls the same method on target with the same arguments and returns its result
// unchanged, so a derived test platform that overrides one call and otherwise leans on this class
// changes only that call and keeps everything else as target does it.
class PlatformWrapper : public Platform {
 public:
  // `target` must outlive the wrapper.
  explicit PlatformWrapper(Platform& target) : target(target) {}

  void* MainProgram() override { return target.MainProgram(); }
  ExportedFunction FindExport(void* program, const char* name) override {
    return target.FindExport(program, name);
  }
  int CompareText(const char* a, const char* b) override {
    return target.CompareText(a, b);
  }
  UserKey UserRoot() override { return target.UserRoot(); }
  UserKey OpenUserKey(UserKey parent, const char* name) override {
    return target.OpenUserKey(parent, name);
  }
  // The size pointer reaches target as it came, so whatever target writes into it is what the
  // caller sees.
  bool ReadUserValue(UserKey key, const char* name, void* data,
                     uint32_t* size) override {
    return target.ReadUserValue(key, name, data, size);
  }
  void CloseUserKey(UserKey key) override { target.CloseUserKey(key); }
  // Handles come straight from target and every file call below hands them back to target, so a
  // handle opened through an override can still be closed through the plain forwarder, and the
  // other way round.
  FileHandle OpenFileForReading(const char* path) override {
    return target.OpenFileForReading(path);
  }
  bool GetFileLength(FileHandle file, uint64_t* length) override {
    return target.GetFileLength(file, length);
  }
  int64_t ReadFileAt(FileHandle file, uint64_t offset, void* buffer,
                     uint32_t size) override {
    return target.ReadFileAt(file, offset, buffer, size);
  }
  void CloseFile(FileHandle file) override { target.CloseFile(file); }
  bool QueryFileStatus(const char* path, int64_t* modified,
                       uint64_t* length) override {
    return target.QueryFileStatus(path, modified, length);
  }
  FileHandle OpenFileForWriting(const char* path) override {
    return target.OpenFileForWriting(path);
  }
  bool WriteToFile(FileHandle file, const void* bytes, uint32_t size) override {
    return target.WriteToFile(file, bytes, size);
  }
  bool FlushFile(FileHandle file) override { return target.FlushFile(file); }
  bool CloseWrittenFile(FileHandle file) override {
    return target.CloseWrittenFile(file);
  }
  bool PutFileInPlace(const char* from, const char* to) override {
    return target.PutFileInPlace(from, to);
  }
  bool RemoveFile(const char* path) override { return target.RemoveFile(path); }
  bool PathExists(const char* path) override { return target.PathExists(path); }
  int64_t CurrentTime() override { return target.CurrentTime(); }
  void WriteDebugText(const char* text) override {
    target.WriteDebugText(text);
  }
  // The array parameter is a plain pointer, so target writes into the caller's array directly.
  bool ReadLibraryVersion(void* instance, uint16_t parts[4]) override {
    return target.ReadLibraryVersion(instance, parts);
  }
  bool IsLeadByte(unsigned char byte) override {
    return target.IsLeadByte(byte);
  }

 private:
  // A reference that the wrapper does not own and never deletes; a reference member also leaves
  // the class without copy assignment.
  Platform& target;
};

}  // namespace test
}  // namespace corvane

#endif  // CORVANE_TESTS_PLATFORM_WRAPPER_H_
