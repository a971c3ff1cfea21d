/*
 * Wraps the rtl file layer for names written with '\' and adds the text, percentage, date and
 * message pump helpers of the archive reader. The file wrappers convert a name just before the rtl
 * call. UFileOpen and UFileClose share a table of open handles guarded by a mutex, while the pump
 * depth is counted per thread. The functions that split names work on the text alone and see only
 * '\' and ':' as folder ends, so a name with '/' has to be converted first.
 */
#include "archive/zip_support.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "rtl/codepage.h"
#include "rtl/current_dir.h"
#include "rtl/dos_date.h"
#include "rtl/exception.h"
#include "rtl/file_handle.h"
#include "rtl/files.h"
#include "rtl/ui_services.h"

namespace archive {

namespace {

// The characters that end a folder part of the reader's names: '\' and a drive's ':'.
constexpr char kNameSeparators[] = "\\:";
bool IsNameSeparator(char c) { return c == kNameSeparators[0] || c == kNameSeparators[1]; }

// Index of the last '\' or ':', or npos.
size_t LastSeparator(const std::string& s) { return s.find_last_of(kNameSeparators); }

// Handles handed out by UFileOpen, so the wrapper stays on rtl's file layer.
std::mutex g_open_mutex;
// Owns the open handles, keyed by descriptor. The map is built on first use, and callers hold
// g_open_mutex for as long as they touch it.
std::map<int, rtl::FileHandle>& OpenFiles() {
  static std::map<int, rtl::FileHandle> files;
  return files;
}

}  // namespace

std::string ToSystemPath(const std::string& Name) {
#ifdef _WIN32
  return FromSystemPath(Name);  // the system's separator is the reader's own
#else
  // Every '\' counts as a separator here, so a POSIX file with a backslash in its own name can't
  // be named through these wrappers.
  std::string s = Name;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
#endif
}

std::string FromSystemPath(const std::string& Path) {
  std::string s = Path;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

int UFileOpen(const std::string& Name, int Mode) {
  try {
    // Only the two low bits choose the access: 1 writes, 2 reads and writes, 0 and 3 read. A Mode
    // of 0x42 gives 2; the higher bits are ignored.
    const int access = Mode & 3;
    rtl::FileHandle h = rtl::FileHandle::Open(ToSystemPath(Name), access == 1   ? rtl::OpenMode::Write
                                                                  : access == 2 ? rtl::OpenMode::ReadWrite
                                                                                : rtl::OpenMode::Read);
    // The descriptor is taken before the move empties h. The table then keeps the handle alive
    // after this function returns.
    const int fd = h.Descriptor();
    std::lock_guard lock(g_open_mutex);
    OpenFiles()[fd] = std::move(h);
    return fd;
  } catch (const rtl::Exception&) {
    return -1;
  }
}

void UFileClose(int Handle) {
  std::lock_guard lock(g_open_mutex);
  // A number that isn't in the table, such as the -1 of a failed open, is ignored.
  OpenFiles().erase(Handle);
}

bool UDirectoryExists(const std::string& Name) { return rtl::DirectoryExists(ToSystemPath(Name)); }

bool UForceDirectories(const std::string& Dir) {
  if (Dir.empty()) throw rtl::EInOutError("Unable to create directory", 3);
  return rtl::ForceDirectories(ToSystemPath(Dir));
}

bool UFileExists(const std::string& Name) { return rtl::FileExists(ToSystemPath(Name)); }
bool UDeleteFile(const std::string& Name) { return rtl::DeleteFile(ToSystemPath(Name)); }
int UFileGetAttr(const std::string& Name) { return rtl::FileGetAttr(ToSystemPath(Name)); }

int UFileSetAttr(const std::string& Name, int Attr) {
  return rtl::FileSetAttr(ToSystemPath(Name), Attr) ? 0 : rtl::LastFileError();
}

int64_t UFileAge(const std::string& Name) {
  const std::string path = ToSystemPath(Name);
  if (!rtl::FileExists(path)) return -1;
  const std::time_t t = rtl::FileModTime(path);
  // A negative time, which on the Unix clock lies before 1970, gives the same -1 as a missing
  // file.
  if (t < 0) return -1;
  return rtl::UnixToDosDateTime(t);
}

const char* UStrScan(const char* P, char C) { return std::strchr(P, C); }

// Bytes compare as unsigned, so UTF-8 bytes above 0x7F sort after ASCII. When one text begins the
// other, the lengths decide: "abc" against "AB" gives 1. Only the sign of the result has a
// meaning.
int UCompareText(const std::string& S1, const std::string& S2) {
  const size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    int a = static_cast<unsigned char>(S1[i]);
    int b = static_cast<unsigned char>(S2[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return a - b;
  }
  return static_cast<int>(S1.size()) - static_cast<int>(S2.size());
}

// The separator is dropped unless the folder would lose its meaning without it: "C:\a\b.txt" gives
// "C:\a", but "C:\b.txt" gives "C:\", "C:b.txt" gives "C:" and "\b.txt" gives "\".
std::string UExtractFileDir(const std::string& Name) {
  const size_t i = LastSeparator(Name);
  if (i == std::string::npos) return {};
  if (Name[i] == ':') return Name.substr(0, i + 1);
  if (i == 0 || IsNameSeparator(Name[i - 1])) return Name.substr(0, i + 1);
  return Name.substr(0, i);
}

std::string UExtractFilePath(const std::string& Name) {
  std::string dir = UExtractFileDir(Name);
  if (!dir.empty()) dir += '\\';
  return dir;
}

std::string UExtractFileExt(const std::string& Name) {
  // Separators are searched along with the dot so that a dot in a folder name isn't taken for an
  // extension: in "a.b\c" the last hit is '\' and the result is empty.
  const size_t dot = Name.find_last_of(".\\:");
  if (dot == std::string::npos || Name[dot] != '.') return {};
  return Name.substr(dot);
}

std::string UExtractFileName(const std::string& Name) {
  const size_t i = LastSeparator(Name);
  return i == std::string::npos ? Name : Name.substr(i + 1);
}

// Ext brings its own dot. With ".zfc", "a.zip" becomes "a.zfc" and "a.b\c", which has no
// extension, becomes "a.b\c.zfc".
std::string UChangeFileExt(const std::string& Name, const std::string& Ext) {
  const size_t dot = Name.find_last_of(".\\:");
  if (dot == std::string::npos || Name[dot] != '.') return Name + Ext;
  return Name.substr(0, dot) + Ext;
}

std::string UAnsiLowerCase(const std::string& S) {
  std::string r = S;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string Utf8ToAnsiString(const std::string& S) {
  if (S.empty()) return {};
  // Cutting at the NUL comes before the check, so invalid bytes behind it don't cause the text to
  // be rejected.
  const std::string text = S.substr(0, S.find('\0'));
  // The program's own text is UTF-8: valid input passes as it is.
  return rtl::IsValidUtf8(text) ? text : std::string();
}

int64_t Min64(int64_t A, int64_t B) { return A < B ? A : B; }
int64_t Max64(int64_t A, int64_t B) { return A > B ? A : B; }

// Halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38.
int32_t Percent(int64_t Total, int64_t Part) {
  if (Total <= 0) return 0;
  // long double keeps 64 bits of mantissa; nearbyint rounds halves to even.
  const long double r =
      std::nearbyint(static_cast<long double>(Part) * 100.0L / static_cast<long double>(Total));
  if (r >= 100.0L) return 100;
  // A negative Part yields a negative percentage. The limit is needed because converting a value
  // outside the int32_t range is undefined.
  if (r <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Changes the caller's buffer in place and returns the same pointer, so P must be writable and end
// in NUL. The std::string overload works on its own copy.
char* ForwardToBackslash(char* P) {
  for (char* q = P; *q != '\0'; ++q)
    if (*q == '/') *q = '\\';
  return P;
}

std::string ForwardToBackslash(std::string S) {
  for (char& c : S)
    if (c == '/') c = '\\';
  return S;
}

std::string RightStr(const std::string& S, int32_t N) {
  if (N <= 0) return {};
  // Without this test the start position below would wrap around for an N larger than the text. N
  // counts bytes, so the cut may fall inside a multi-byte character.
  if (static_cast<size_t>(N) >= S.size()) return S;
  return S.substr(S.size() - static_cast<size_t>(N));
}

std::string LeftStr(const std::string& S, int32_t N) {
  if (N <= 0) return {};
  return S.substr(0, static_cast<size_t>(N));
}

// Unpacks the date from the high 16 bits and the time from the low 16, then forces each field into
// its range. Value 0 has month 0 and day 0; both become 1, and the result is 0x00210000, 1 January
// 1980. The day limit is 31 whatever the month.
uint32_t FixDosDateTime(uint32_t Value) {
  const uint32_t time = Value & 0xFFFF;
  const uint32_t date = Value >> 16;
  uint32_t hour = time >> 11, minute = (time >> 5) & 0x3F, seconds = (time & 0x1F) * 2;
  uint32_t year = 1980 + (date >> 9), month = (date >> 5) & 0x0F, day = date & 0x1F;
  bool changed = false;
  const auto clamp_max = [&](uint32_t& v, uint32_t hi) {
    if (v > hi) {
      v = hi;
      changed = true;
    }
  };
  const auto clamp_min = [&](uint32_t& v, uint32_t lo) {
    if (v < lo) {
      v = lo;
      changed = true;
    }
  };
  clamp_max(hour, 23);
  clamp_max(minute, 59);
  // The field counts steps of two seconds and can reach 62. A stored 30 means 60, is lowered to 59
  // and packs again as 29, which reads as 58.
  clamp_max(seconds, 59);
  clamp_max(year, 2099);
  clamp_max(month, 12);
  clamp_min(month, 1);
  clamp_max(day, 31);
  clamp_min(day, 1);
  if (!changed) return Value;
  const uint32_t new_date = day + month * 32 + (year - 1980) * 512;
  const uint32_t new_time = seconds / 2 + minute * 32 + hour * 2048;
  return (new_date << 16) | new_time;
}

std::string GetDirectory(uint8_t) { return FromSystemPath(rtl::GetCurrentDir()); }

// Linux paths carry no drive letters and the archive's folder has no drive
// type: an archive is never taken for a set of spanned disks by its drive.
bool IsRemovableDrive(const std::string&) { return false; }

// No volume labels either; a host that sets spanned-disk mode itself clears
// CheckVolumeLabels or answers the prompt with the right part.
std::string GetVolumeLabel(const std::string&) { return {}; }

// The pointer is valid only while S lives unchanged; one taken from a temporary dangles once the
// full expression ends.
const char* StringAsPChar(const std::string& S) { return S.c_str(); }

// The folder is entered as a test of access, without changing the process's
// current folder (which other code may rely on).
bool FolderExists(const std::string& Path) { return rtl::CanEnterDirectory(ToSystemPath(Path)); }

namespace {
// Per thread, so pumping on one thread doesn't raise the depth seen on another.
thread_local int g_pump_depth = 0;
}

bool PumpMessages() {
  ++g_pump_depth;
  // The destructor lowers the depth even when a handler run by the pump throws. It runs after
  // ProcessMessages has returned, so handlers see a depth of at least 1, and 2 if one of them
  // pumps again.
  struct Leave {
    ~Leave() { --g_pump_depth; }
  } leave;
  return rtl::Ui().ProcessMessages();
}

int PumpDepth() { return g_pump_depth; }

}  // namespace archive
