// zipextract [--password P] [--overwrite always|never|prompt-no] [--recreate-dirs]
//            ARCHIVE DEST [MASK...]
//
// Runs the archive reader the way the conversion does (ZipName, Password,
// LoadDirectory, masks, DestDir, UnZip) and prints, for each selected entry,
//   path  method  compressed  uncompressed  crc  verdict
// separated by tabs (path as UTF-8 with '/', method the inner one for AES
// entries, verdict "extracted", "skipped:<reason>" or "badcrc"), then
// "count<TAB>N" with UnZip's result. Exit status 0; 1 after "error<TAB>message"
// when the run raised. Without --overwrite the reader's own mode (Prompt)
// stands, answered by the headless screen's first button (Yes).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "archive/zip_strings.h"
#include "rtl/ui_services.h"

namespace {

const char* SkipReasonName(archive::TSkipReason r) {
  switch (r) {
    case archive::srBadPassword: return "srBadPassword";
    case archive::srNoOverwrite: return "srNoOverwrite";
    case archive::srFileOpenError: return "srFileOpenError";
    case archive::srCreateError: return "srCreateError";
    case archive::srExcludeList: return "srExcludeList";
    case archive::srArchiveBitNotSet: return "srArchiveBitNotSet";
    case archive::srNoFileToFreshen: return "srNoFileToFreshen";
    case archive::srSkippedInStartZip: return "srSkippedInStartZip";
  }
  return "unknown";
}

int Usage() {
  std::fprintf(stderr,
               "usage: zipextract [--password P] [--overwrite always|never|prompt-no] [--recreate-dirs] "
               "ARCHIVE DEST [MASK...]\n");
  return 2;
}

std::string Slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string password, overwrite;
  bool recreate = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--password" && i + 1 < argc) {
      password = argv[++i];
    } else if (a == "--overwrite" && i + 1 < argc) {
      overwrite = argv[++i];
    } else if (a == "--recreate-dirs") {
      recreate = true;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.size() < 2) return Usage();
  if (!overwrite.empty() && overwrite != "always" && overwrite != "never" && overwrite != "prompt-no")
    return Usage();

  archive::TZipReader zip;
  std::map<int, std::string> verdicts;  // by index in the sorted view
  zip.OnEndUnZip = [&](archive::TObject*, int index, const std::string&) { verdicts[index] = "extracted"; };
  zip.OnSkippingFile = [&](archive::TObject*, archive::TSkipReason reason, const std::string&, int index,
                           bool&) { verdicts[index] = std::string("skipped:") + SkipReasonName(reason); };
  zip.OnBadCRC = [&](archive::TObject*, int, int, int index) { verdicts[index] = "badcrc"; };
  if (overwrite == "always") zip.OverwriteMode = archive::Always;
  if (overwrite == "never") zip.OverwriteMode = archive::Never;
  if (overwrite == "prompt-no") {
    zip.OnHandleMessage = [&zip](archive::TObject*, int id, const std::string& m1, const std::string& m2,
                                 uint32_t flags, int& ret) {
      ret = id == archive::sFileExistsAlert ? rtl::IDNO : zip.DefaultMessageBox(id, m1, m2, flags);
    };
  }
  zip.RecreateDirs = recreate;

  int status = 0;
  int count = 0;
  std::string error;
  try {
    zip.SetZipName(args[0]);
    zip.Password = password;
    zip.LoadDirectory();
    if (args.size() == 2)
      zip.FilesList().Add("*.*");
    else
      for (size_t i = 2; i < args.size(); ++i) zip.FilesList().Add(args[i]);
    zip.SetDestDir(args[1]);
    count = zip.UnZip();
  } catch (const std::exception& e) {
    status = 1;
    error = e.what();
  }
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const archive::TZipHeaderInfo* e = zip.SortedView->Entry(i);
    if (!e->Selected) continue;
    auto v = verdicts.find(i);
    std::string verdict;
    if (v != verdicts.end())
      verdict = v->second;
    else if (e->FileName().empty() && status == 0)
      verdict = "extracted";  // a folder made (directory entries fire no event)
    else
      continue;  // not reached before the run ended
    std::printf("%s\t%u\t%lld\t%lld\t%08x\t%s\n", Slashes(e->Directory() + e->FileName()).c_str(),
                static_cast<unsigned>(e->ActualMethod()), static_cast<long long>(e->CompressedSize()),
                static_cast<long long>(e->UncompressedSize()), e->CRC32, verdict.c_str());
  }
  if (status == 0)
    std::printf("count\t%d\n", count);
  else
    std::printf("error\t%s\n", error.c_str());
  return status;
}
