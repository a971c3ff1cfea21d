// Archives built by hand to look sound to a quick glance but not to a careful
// reader: entries whose flags, sizes or data cannot be what they claim, and
// directories whose end records say something else than their records. A bad
// entry fails on its own with a clear verdict (or the archive as a whole is
// refused), nothing is written for it, no temporary file stays and nothing
// crashes; a directory is read as it really is, or refused, never shortened.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/zip_aes.h"
#include "archive/zip_reader.h"
#include "rtl/files.h"
#include "support/fixtures.h"
#include "zip_builder.h"

namespace archive {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

const std::string kPassword = "pw";

// One entry: its local header (name, extra and data included) and its central record.
struct Member {
  zipbuild::Local local;
  zipbuild::Central central;
};

// Member with both records agreeing on everything but where the local header lies.
Member Entry(const std::string& name, uint16_t method, uint16_t flags, const std::string& data,
             uint32_t usize, uint32_t crc, const std::string& extra = "") {
  Member m;
  m.local.name = m.central.name = name;
  m.local.method = m.central.method = method;
  m.local.flags = m.central.flags = flags;
  m.local.crc = m.central.crc = crc;
  m.local.csize = m.central.csize = static_cast<uint32_t>(data.size());
  m.local.usize = m.central.usize = usize;
  m.local.extra = m.central.extra = extra;
  m.local.data = data;
  return m;
}

uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The AES extra field: AE-2, strength 3 (256 bits), the inner method.
std::string AesExtra(uint16_t method) {
  return zipbuild::Field(0x9901, zipbuild::U16(2) + "AE" + std::string(1, '\x03') + zipbuild::U16(method));
}

// A sound stored AE-2 entry holding Text under kPassword.
Member AesEntry(const std::string& name, const std::string& text) {
  const std::string salt(16, 'S');
  TAESContext ctx;
  uint8_t verifier[ZIP_AES_VERIFIER_LENGTH];
  ZipAesBegin(3, reinterpret_cast<const uint8_t*>(kPassword.data()), kPassword.size(),
              reinterpret_cast<const uint8_t*>(salt.data()), verifier, ctx);
  std::string data = text;
  ZipAesEncrypt(reinterpret_cast<uint8_t*>(data.data()), data.size(), ctx);
  uint8_t code[ZIP_AES_MAC_LENGTH];
  ZipAesEnd(code, ctx);
  const std::string body = salt + std::string(reinterpret_cast<char*>(verifier), sizeof verifier) + data +
                           std::string(reinterpret_cast<char*>(code), sizeof code);
  return Entry(name, 99, 0x0001, body, static_cast<uint32_t>(text.size()), 0, AesExtra(0));
}

// The local headers and the central records of Members, each local header
// right after the one before.
struct Parts {
  std::string locals, centrals;
};
Parts Records(std::vector<Member> members) {
  Parts p;
  for (Member& m : members) {
    m.central.offset = static_cast<uint32_t>(p.locals.size());
    p.locals += m.local.Bytes();
  }
  for (const Member& m : members) p.centrals += m.central.Bytes();
  return p;
}

// The archive of Members; its end record counts them in 16 bits, as it has room for.
std::string Archive(const std::vector<Member>& members) {
  const Parts p = Records(members);
  const auto n = static_cast<uint16_t>(members.size());
  return p.locals + p.centrals +
         zipbuild::End(0, 0, n, n, static_cast<uint32_t>(p.centrals.size()),
                       static_cast<uint32_t>(p.locals.size()));
}

// The same with a Zip64 end record (stating Total entries), its locator and an
// end record whose fields all defer to it.
std::string Archive64(const std::vector<Member>& members, uint64_t total) {
  const Parts p = Records(members);
  const std::string z64 = zipbuild::Zip64End(total, p.centrals.size(), p.locals.size());
  return p.locals + p.centrals + z64 + zipbuild::Locator(p.locals.size() + p.centrals.size()) +
         zipbuild::End(0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
}

struct Outcome {
  int count = -1;
  std::string error;
  int bad_crc = 0, create_skips = 0, other_skips = 0;
};

Outcome ExtractAll(const std::string& zip, const std::string& dest, TIncompleteZipMode mode = izAssumeMulti) {
  Outcome r;
  TZipReader z;
  z.DoProcessMessages = false;
  z.OverwriteMode = Always;
  z.IncompleteZipMode = mode;
  z.OnBadCRC = [&r](TObject*, int, int, int) { ++r.bad_crc; };
  z.OnSkippingFile = [&r](TObject*, TSkipReason why, const std::string&, int, bool&) {
    ++(why == srCreateError ? r.create_skips : r.other_skips);
  };
  try {
    z.SetZipName(zip);
    z.Password = kPassword;
    z.LoadDirectory();
    z.FilesList().Add("*");
    z.SetDestDir(dest);
    r.count = z.UnZip();
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(DamagedEntries, AesBlockWithoutTheEncryptionFlagFailsAlone) {
  // Method 99 with an AES block but flag bit 0 clear, alone and after a sound
  // AES entry that has already set up the decryption state.
  const Member flagless = Entry("bad.txt", 99, 0, std::string(48, 'x'), 10, 0x11111111, AesExtra(0));
  for (const bool earlier_aes : {false, true}) {
    TempDir tmp;
    std::vector<Member> members;
    if (earlier_aes) members.push_back(AesEntry("good.txt", "decrypted text"));
    members.push_back(flagless);
    WriteFileBytes(tmp / "a.zip", Archive(members));
    fs::create_directories(tmp / "out");
    const Outcome r = ExtractAll(tmp / "a.zip", tmp / "out");
    EXPECT_EQ(r.error, "") << earlier_aes;
    EXPECT_EQ(r.count, earlier_aes ? 1 : 0);
    EXPECT_EQ(r.bad_crc, 1);
    EXPECT_EQ(FilesIn(tmp / "out"),
              earlier_aes ? std::vector<std::string>{"good.txt"} : std::vector<std::string>{});
  }
}

TEST(DamagedEntries, SizesTheDataCannotHaveWriteNothing) {
  const std::string text = "some text that is stored as it is";
  const std::string deflated = zipbuild::RawDeflate(text, 9);
  const auto len = static_cast<uint32_t>(text.size());
  struct Case {
    const char* what;
    Member entry;
    bool damaged;
  };
  const Case cases[] = {
      {"sound stored", Entry("e.txt", 0, 0, text, len, Crc(text)), false},
      {"sound deflated", Entry("e.txt", 8, 0, deflated, len, Crc(text)), false},
      {"stored, declared larger", Entry("e.txt", 0, 0, text, len + 1, Crc(text)), true},
      {"stored, declared smaller", Entry("e.txt", 0, 0, text, len - 1, Crc(text)), true},
      {"stored, declared 4 GB", Entry("e.txt", 0, 0, text, 0xFFFFFFF0u, Crc(text)), true},
      {"deflated, more than 1032 per byte",
       Entry("e.txt", 8, 0, deflated, static_cast<uint32_t>(deflated.size() * 1032 + 1), Crc(text)), true},
      {"imploded, 4 GB from a few bytes", Entry("e.txt", 6, 0, deflated, 0xFFFFFFF0u, Crc(text)), true},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    WriteFileBytes(tmp / "a.zip", Archive({c.entry}));
    fs::create_directories(tmp / "out");
    // No file may be created for a damaged entry: a creation would fail here
    // and show as a skip instead of the verdict.
    rtl::testing::InjectFault(rtl::FileOp::Create, "*", 28 /* ENOSPC */);
    const Outcome r = ExtractAll(tmp / "a.zip", tmp / "out");
    rtl::testing::ClearFaults();
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.count, 0) << c.what;
    EXPECT_EQ(r.bad_crc, c.damaged ? 1 : 0) << c.what;
    EXPECT_EQ(r.create_skips, c.damaged ? 0 : 1) << c.what;
    EXPECT_TRUE(FilesIn(tmp / "out").empty()) << c.what;
    // Without the fault the sound ones extract.
    if (!c.damaged) {
      EXPECT_EQ(ExtractAll(tmp / "a.zip", tmp / "out").count, 1) << c.what;
    }
  }
}

TEST(DamagedEntries, ADiskThatFillsWhileWritingEndsTheRunCleanly) {
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  const auto size = static_cast<uint32_t>(big.size());
  TempDir tmp;
  WriteFileBytes(tmp / "a.zip", Archive({Entry("big.bin", 0, 0, big, size, Crc(big))}));
  WriteFileBytes(tmp / "big.bin", "old");
  // The room is there when the output is sized (the first rule lets that one
  // check pass); the disk is full once 40000 bytes are written.
  rtl::testing::InjectFault(rtl::FileOp::Write, ".big.bin*", 0, 1);
  rtl::testing::InjectFault(rtl::FileOp::Write, ".big.bin*", 28 /* ENOSPC */, -1, 40000);
  const Outcome r = ExtractAll(tmp / "a.zip", tmp.path());
  rtl::testing::ClearFaults();
  EXPECT_EQ(r.error, "Cant write uncompressed file");
  EXPECT_EQ(testsupport::ReadFileBytes(tmp / "big.bin"), "old");
  EXPECT_EQ(FilesIn(tmp.path()).size(), 2u);  // the archive and the old file, no temporary file
}

TEST(DamagedDirectory, TheRecordsTheDirectoryHoldsAreRead) {
  std::vector<Member> many;
  for (int i = 0; i < 65537; ++i) many.push_back(Entry("f" + std::to_string(i), 0, 0, "", 0, 0));
  const std::string text = "the only entry";
  const Member one = Entry("one.txt", 0, 0, text, static_cast<uint32_t>(text.size()), Crc(text));
  // Three records; the count says 1 and the stated size 2.
  std::string contradicting = Archive({one, one, one});
  const size_t end = contradicting.size() - 22;
  contradicting.replace(end + 8, 4, zipbuild::U16(1) + zipbuild::U16(1));
  contradicting.replace(end + 12, 4, zipbuild::U32(2 * static_cast<uint32_t>(one.central.Bytes().size())));
  struct Case {
    const char* what;
    std::string zip;
    int entries;  // -1: refused as damaged
  };
  const Case cases[] = {
      {"65537 entries, count wrapped to 1", Archive(many), 65537},
      {"Zip64 count 2^64-1", Archive64({one}, ~uint64_t{0}), 1},
      {"count, size and records disagree", contradicting, -1},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    WriteFileBytes(tmp / "a.zip", c.zip);
    TZipReader z;
    z.DoProcessMessages = false;
    std::string error;
    try {
      z.SetZipName(tmp / "a.zip");
      z.LoadDirectory();
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.entries < 0 ? "Not a valid zip file!" : "") << c.what;
    EXPECT_EQ(z.EntryCount(), std::max(c.entries, 0)) << c.what;
  }
  // The lone entry behind the unusable count extracts.
  TempDir tmp;
  WriteFileBytes(tmp / "a.zip", Archive64({one}, ~uint64_t{0}));
  fs::create_directories(tmp / "out");
  EXPECT_EQ(ExtractAll(tmp / "a.zip", tmp / "out").count, 1);
  EXPECT_EQ(testsupport::ReadFileBytes(tmp / "out/one.txt"), text);
}

TEST(DamagedDirectory, AnUnusableZip64TailIsAnIncompleteArchive) {
  const std::string text = "behind a damaged tail";
  const std::vector<Member> members = {
      Entry("t.txt", 0, 0, text, static_cast<uint32_t>(text.size()), Crc(text))};
  const std::string sound = Archive64(members, 1);
  const size_t locator = sound.size() - 22 - 20;
  std::string no_locator = sound;
  no_locator.erase(locator, 20);
  std::string bad_record = sound;
  bad_record[locator - 56] = 'X';  // the Zip64 end record's signature
  struct Case {
    const char* what;
    const std::string& zip;
    TIncompleteZipMode mode;
    int count;
    const char* error;
  };
  const Case cases[] = {
      {"sound", sound, izAssumeMulti, 1, ""},
      {"no locator, rebuilt", no_locator, izAssumeBad, 1, ""},
      {"bad Zip64 record, rebuilt", bad_record, izAssumeBad, 1, ""},
      {"no locator, taken for a part", no_locator, izAssumeMulti, -1, "Incomplete Zip File"},
      {"no locator, taken for no archive", no_locator, izAssumeNotAZip, -1, "Not a valid zip file!"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    WriteFileBytes(tmp / "a.zip", c.zip);
    fs::create_directories(tmp / "out");
    const Outcome r = ExtractAll(tmp / "a.zip", tmp / "out", c.mode);
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.count, c.count) << c.what;
    if (c.count == 1) {
      EXPECT_EQ(testsupport::ReadFileBytes(tmp / "out/t.txt"), text) << c.what;
    }
  }
}

TEST(HostileArchive, AnEntryNamedLikeTheArchiveNeverReplacesIt) {
  // Extracted into its own folder, the entry would land on the open archive.
  TempDir tmp;
  const std::string inner = "not the archive";
  const std::string zip =
      Archive({Entry("a.zip", 0, 0, inner, static_cast<uint32_t>(inner.size()), Crc(inner))});
  WriteFileBytes(tmp / "a.zip", zip);
  const Outcome r = ExtractAll(tmp / "a.zip", tmp.path());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.create_skips, 1);
  EXPECT_EQ(testsupport::ReadFileBytes(tmp / "a.zip"), zip);
  EXPECT_EQ(FilesIn(tmp.path()), std::vector<std::string>{"a.zip"});
  // Once the reader has closed it, the archive is an ordinary file again.
  EXPECT_FALSE(rtl::IsFileHeld(tmp / "a.zip"));
}

// Extracts every entry of Zip over an existing "old" file of each name,
// answering yes to every overwrite question; counts the questions.
struct OverlapOutcome {
  std::string error;
  int count = -1, questions = 0, bad_crc = 0;
};
OverlapOutcome ExtractOverOldFiles(const std::string& zip, const TempDir& tmp,
                                   const std::vector<std::string>& names) {
  WriteFileBytes(tmp / "a.zip", zip);
  for (const std::string& n : names) WriteFileBytes(tmp / n, "old");
  OverlapOutcome r;
  TZipReader z;
  z.DoProcessMessages = false;
  z.OnPromptForOverwrite = [&r](TObject*, bool& replace, int, std::string&) {
    ++r.questions;
    replace = true;
  };
  z.OnBadCRC = [&r](TObject*, int, int, int) { ++r.bad_crc; };
  try {
    z.SetZipName(tmp / "a.zip");
    z.LoadDirectory();
    z.FilesList().Add("*");
    z.SetDestDir(tmp.path());
    r.count = z.UnZip();
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

TEST(OverlappingEntries, EntriesThatShareBytesAreRefused) {
  const std::string block(4000, 'D');
  const auto size = static_cast<uint32_t>(block.size());
  // 300 entries "info.dll": their local headers follow one another, and each
  // one's extra field runs over the headers after it to where the one data
  // block begins.
  std::string shared, centrals;
  const uint32_t n = 300, header = 30 + 8 + 4, data_at = n * header;
  for (uint32_t k = 0; k < n; ++k) {
    Member m = Entry("info.dll", 0, 0, "", size, Crc(block));
    m.local.csize = m.central.csize = size;
    const uint32_t extra = data_at - k * header - (30 + 8);
    m.local.extra = zipbuild::U16(0xCAFE) + zipbuild::U16(extra - 4);
    std::string local = m.local.Bytes();
    local.replace(28, 2, zipbuild::U16(extra));
    m.central.offset = k * header;
    shared += local;
    centrals += m.central.Bytes();
  }
  shared += block;
  shared += centrals + zipbuild::End(0, 0, n, n, static_cast<uint32_t>(centrals.size()), data_at + size);
  // Three entries back to back; the first one's directory record claims the
  // other two as part of its data.
  const std::vector<Member> three = {Entry("q0", 0, 0, block, size, Crc(block)),
                                     Entry("q1", 0, 0, block, size, Crc(block)),
                                     Entry("q2", 0, 0, block, size, Crc(block))};
  std::string quoting = Archive(three);
  const size_t q0 = quoting.find(std::string("PK\x01\x02", 4));
  const auto rest = static_cast<uint32_t>(q0 - 32);  // all local data after q0's header
  quoting.replace(q0 + 20, 8, zipbuild::U32(rest) + zipbuild::U32(rest));
  for (const auto& [what, zip] : {std::pair<const char*, std::string>{"one shared data block", shared},
                                  std::pair<const char*, std::string>{"data over later entries", quoting}}) {
    TempDir tmp;
    const OverlapOutcome r = ExtractOverOldFiles(zip, tmp, {"info.dll", "q0", "q1", "q2"});
    EXPECT_EQ(r.error, "Not a valid zip file!") << what;
    EXPECT_EQ(r.questions, 0) << what;
    for (const char* name : {"info.dll", "q0", "q1", "q2"})
      EXPECT_EQ(testsupport::ReadFileBytes(tmp / name), "old") << what << " " << name;
  }
}

TEST(OverlappingEntries, AHeaderReachingIntoTheNextEntryFailsThatEntry) {
  // a's extra field holds b's whole local entry, so a's data begins after b's
  // header: a is damaged, b is sound.
  const Member b = Entry("b", 0, 0, "bbbb", 4, Crc("bbbb"));
  const std::string b_local = b.local.Bytes();
  Member a = Entry("a", 0, 0, "aaaa", 4, Crc("aaaa"));
  a.local.extra = zipbuild::U16(0xCAFE) + zipbuild::U16(static_cast<uint32_t>(b_local.size())) + b_local;
  const std::string a_local = a.local.Bytes();
  zipbuild::Central b_central = b.central;
  b_central.offset = 30 + 1 + 4;
  const std::string centrals = a.central.Bytes() + b_central.Bytes();
  const std::string zip = a_local + centrals +
                          zipbuild::End(0, 0, 2, 2, static_cast<uint32_t>(centrals.size()),
                                        static_cast<uint32_t>(a_local.size()));
  TempDir tmp;
  const OverlapOutcome r = ExtractOverOldFiles(zip, tmp, {"a", "b"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.bad_crc, 1);
  EXPECT_EQ(r.questions, 1);  // b's only
  EXPECT_EQ(testsupport::ReadFileBytes(tmp / "a"), "old");
  EXPECT_EQ(testsupport::ReadFileBytes(tmp / "b"), "bbbb");
}

TEST(OverlappingEntries, BackToBackEntriesWithDataDescriptorsExtract) {
  std::vector<Member> members;
  for (const std::string text : {"first entry", "second entry", "third"}) {
    Member m = Entry(text.substr(0, 5), 0, 0x0008, text, static_cast<uint32_t>(text.size()), Crc(text));
    m.local.crc = m.local.csize = m.local.usize = 0;
    m.local.data += zipbuild::U32(0x08074B50) + zipbuild::U32(Crc(text)) +
                    zipbuild::U32(static_cast<uint32_t>(text.size())) +
                    zipbuild::U32(static_cast<uint32_t>(text.size()));
    members.push_back(m);
  }
  TempDir tmp;
  const OverlapOutcome r = ExtractOverOldFiles(Archive(members), tmp, {});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(testsupport::ReadFileBytes(tmp / "secon"), "second entry");
}

}  // namespace
}  // namespace archive
