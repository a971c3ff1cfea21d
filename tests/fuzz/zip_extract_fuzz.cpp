// The whole extraction run on arbitrary archive bytes: whatever the archive
// says, the run ends normally or with an exception of the program's tree,
// writes nothing outside its destination and leaves no temporary file.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive/zip_reader.h"
#include "rtl/exception.h"
#include "rtl/files.h"

namespace fs = std::filesystem;
using namespace archive;

namespace {

// The run's scratch folder, removed when the process ends.
struct Scratch {
  fs::path path;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "zip-extract-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& Root() {
  static const Scratch scratch;
  return scratch.path;
}

// The shape of a file being written: ".<name>.<8 hex digits>.part". An entry
// may well be called "x.part" itself.
bool IsTemporaryName(const std::string& name) {
  constexpr size_t kTail = 1 + 8 + 5;  // ".xxxxxxxx.part"
  if (name.size() < 1 + kTail || name.front() != '.' || name.compare(name.size() - 5, 5, ".part") != 0)
    return false;
  const size_t dot = name.size() - kTail;
  if (name[dot] != '.') return false;
  for (size_t i = dot + 1; i < dot + 9; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = Root();
  std::error_code ec;
  fs::remove_all(root / "out", ec);
  fs::create_directories(root / "out" / "a");
  const std::string archive = (root / "in.zip").string();
  {
    FILE* f = std::fopen(archive.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (bool recreate : {true, false}) {
    TZipReader z;
    z.DoProcessMessages = false;
    z.RecreateDirs = recreate;
    z.OverwriteMode = Always;
    z.IncompleteZipMode = size % 2 == 0 ? izAssumeBad : izAssumeMulti;
    try {
      z.SetZipName(archive);
      z.Password = "41260375";
      z.LoadDirectory();
      z.FilesList().Add("*");
      z.SetDestDir((root / "out" / "a").string());
      z.UnZip();
    } catch (const rtl::Exception&) {
    }
  }
  // Only the destination may have changed; no file there is a temporary one.
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename() != "out" && e.path().filename() != "in.zip") std::abort();
  for (const auto& e : fs::directory_iterator(root / "out"))
    if (e.path().filename() != "a") std::abort();
  for (const auto& e : fs::recursive_directory_iterator(root / "out", ec)) {
    if (e.is_symlink()) std::abort();
    if (IsTemporaryName(e.path().filename().string())) std::abort();
  }
  return 0;
}
